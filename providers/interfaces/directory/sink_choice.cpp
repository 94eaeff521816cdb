// Choosing the current sink.
#include "providers/interfaces/directory/sink_choice.h"

#include "common/option_provider.h"
#include "providers/interfaces/directory/record_text.h"

namespace zv::directory {

std::string_view LocatorScheme(std::string_view locator) { return locator.substr(0, locator.find("://")); }

std::string CurrentProtocol(const DirectoryThreadContext& context) {
  std::string value = context.protocol;
  if (value.empty()) {
    std::string account(FieldText(context.filter.Account));
    if (account.empty()) account = FieldText(context.working.Account);
    if (!account.empty()) {
      char option[zv::options::kValueSize];
      zv::options::GetOption(zv::options::Scope::Postoffice, account, "DefaultDirectorySink", option);
      value = option;
    }
  }
  return SameName(value, "LDAP") ? "LDAP" : "VCF";
}

DirectorySink* CurrentSink(const DirectoryThreadContext& context, std::string_view protocol) {
  if (!context.currentLocator.empty()) return FindDirectorySink(LocatorScheme(context.currentLocator));
  if (!protocol.empty()) return FindDirectorySink(protocol);
  return FindDirectorySink(CurrentProtocol(context));
}

const SinkEntryPoints* CurrentSinkEntryPoints(const DirectoryThreadContext& context, std::string_view protocol) {
  DirectorySink* sink = CurrentSink(context, protocol);
  return sink != nullptr ? sink->entryPoints() : nullptr;
}

}  // namespace zv::directory

// ZVAOPC.POPRetreiver: the POP retrieval accounts, with the properties as
// the record (find, get, add, remove and edit). The area has no front: the
// class binds the backend that Connectors\POP\Providers\Configuration names
// (Current Provider, then that provider's Provider DLL in the application
// directory) at the first call that needs it, and that backend serves every
// object of the process from then on, as a front would. It works on this
// machine only ("", "LOCALHOST" in any case or "127.0.0.1"): on an object
// bound to any other host every call returns 0 unmade, so another server's
// accounts are never mistaken for these. A text that does not fit its field
// makes a call return 0 unmade. EditPOPRetreiver takes the twelve values
// of an account (not the download history's name, which the backend keeps).
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "automation/component_exports.h"
#include "automation/host_binding.h"
#include "platform/automation/automation_object.h"
#include "providers/tab/pop_retrieval/pop_retriever_records.h"

namespace zv::automation::outside {
namespace {

using Type = Variant::Type;

constexpr const char* kProgIds[] = {"ZVAOPC.POPRetreiver"};
constexpr char kSource[] = "ZVAOPC.POPRetreiver";
constexpr char kAreaKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\POP\\Providers\\Configuration";

#define ZV_PC_TEXT(member) \
  RecordField { #member, FieldKind::Text, offsetof(POPRetrieverRecord, member), sizeof POPRetrieverRecord::member }
#define ZV_PC_INTEGER(member) \
  RecordField { #member, FieldKind::Integer, offsetof(POPRetrieverRecord, member), 4 }

const RecordLayout& accountLayout() {
  static const RecordLayout layout{
      sizeof(POPRetrieverRecord),
      {ZV_PC_TEXT(LocalPostoffice), ZV_PC_TEXT(LocalMailbox), ZV_PC_TEXT(MailServer), ZV_PC_INTEGER(Port),
       ZV_PC_INTEGER(Status), ZV_PC_INTEGER(LeaveOnServer), ZV_PC_INTEGER(APOP), ZV_PC_TEXT(UserName),
       ZV_PC_TEXT(Password), ZV_PC_INTEGER(DownloadNewOnly), ZV_PC_INTEGER(CheckEvery), ZV_PC_INTEGER(LastUsed),
       ZV_PC_TEXT(DownloadedMessagesFile)}};
  return layout;
}

// The backend's file, found once per process; a lookup that finds none is
// made again at the next call.
std::string backendLibrary() {
  static std::mutex lock;
  static std::string library;
  std::lock_guard<std::mutex> hold(lock);
  if (library.empty()) {
    std::string provider = localRegistryString(kAreaKey, "Current Provider");
    std::string file = provider.empty() ? "" : localRegistryString(std::string(kAreaKey) + "\\" + provider, "Provider DLL");
    std::string folder = applicationDirectory();
    // The backend comes from the application directory only.
    if (!file.empty() && !folder.empty() && file.find_first_of("/\\") == std::string::npos)
      library = folder + "/" + file;
  }
  if (library.empty()) raise(kDllLoadFailed, kSource);
  return library;
}

bool isThisMachine(const std::string& host) {
  return host.empty() || strcasecmp(host.c_str(), "LOCALHOST") == 0 || host == "127.0.0.1";
}

// The fields EditPOPRetreiver takes, in its argument order.
constexpr size_t kEditedFields = 12;

class AccountObject : public AutomationObject {
 public:
  explicit AccountObject(const MemberTable& table)
      : AutomationObject(kSource, table), values(emptyValues(accountLayout())) {}

  int32_t recordCall(const char* exportName) {
    if (!isThisMachine(host)) return 0;
    auto function = reinterpret_cast<int (*)(void*)>(frontExport(backendLibrary().c_str(), exportName, source()));
    if (!textsFit(accountLayout(), values)) return 0;
    std::vector<char> record = buildRecord(accountLayout(), values);
    int32_t result = function(record.data());
    copyBack(accountLayout(), record, values);
    return result;
  }

  int32_t edit(const std::vector<Variant>& newValues) {
    auto function =
        reinterpret_cast<int (*)(void*, void*)>(frontExport(backendLibrary().c_str(), "POPRetreiverEdit", source()));
    if (!isThisMachine(host)) return 0;
    FieldValues updated = values;
    std::copy_n(newValues.begin(), std::min(newValues.size(), kEditedFields), updated.begin());
    if (!textsFit(accountLayout(), values) || !textsFit(accountLayout(), updated)) return 0;
    std::vector<char> match = buildRecord(accountLayout(), values);
    std::vector<char> replacement = buildRecord(accountLayout(), updated);
    int32_t result = function(match.data(), replacement.data());
    if (result == 1) copyBack(accountLayout(), replacement, values);
    return result;
  }

  FieldValues values;
  std::string host;
};

AccountObject& self(AutomationObject& o) { return static_cast<AccountObject&>(o); }

const MemberTable& accountMembers() {
  static const MemberTable table = [] {
    MemberTable t;
    const auto& fields = accountLayout().fields;
    std::vector<Parameter> editParameters;
    for (size_t i = 0; i < fields.size(); ++i) {
      Type type = fields[i].kind == FieldKind::Text ? Type::String : Type::Long;
      t.property(
          fields[i].property, type, [i](AutomationObject& o) { return self(o).values[i]; },
          [i](AutomationObject& o, const Variant& v) { self(o).values[i] = v; });
      if (i < kEditedFields)
        editParameters.push_back({std::string("New") + fields[i].property, type, false, false, Variant()});
    }
    t.property(
        "Host", Type::String, [](AutomationObject& o) { return Variant::text(self(o).host); },
        [](AutomationObject& o, const Variant& v) { self(o).host = v.rawText(); });
    // Only this machine: the accounts have no front that could reach another.
    t.method("SetHost", {}, [](AutomationObject& o, std::vector<Variant>&) {
      const std::string& host = self(o).host;
      return Variant::longValue(isThisMachine(host) ? 1 : 0);
    });
    const std::pair<const char*, const char*> standard[] = {
        {"FindFirstPOPRetreiver", "POPRetreiverFindFirst"}, {"FindNextPOPRetreiver", "POPRetreiverFindNext"},
        {"GetPOPRetreiver", "POPRetreiverGet"},             {"AddPOPRetreiver", "POPRetreiverAdd"},
        {"RemovePOPRetreiver", "POPRetreiverRemove"},
    };
    for (const auto& [method, exportName] : standard) {
      const char* name = exportName;
      t.method(method, {}, [name](AutomationObject& o, std::vector<Variant>&) {
        return Variant::longValue(self(o).recordCall(name));
      });
    }
    t.method("EditPOPRetreiver", editParameters, [](AutomationObject& o, std::vector<Variant>& args) {
      return Variant::longValue(self(o).edit(args));
    });
    return t;
  }();
  return table;
}

Dispatch* createObject(const char* progId) {
  if (progId == nullptr || strcasecmp(progId, kProgIds[0]) != 0) return nullptr;
  return new AccountObject(accountMembers());
}

}  // namespace
}  // namespace zv::automation::outside

ZV_AUTOMATION_COMPONENT(zv::automation::outside::kProgIds, zv::automation::outside::createObject)

// ZVAOPC.POPRetreiver: the POP retrieval accounts, with the properties as
// the record (find, get, add, remove and edit). The area has no front: on
// this machine ("", "LOCALHOST" in any case or "127.0.0.1") the class binds
// the backend that Connectors\POP\Providers\Configuration names (Current
// Provider, then that provider's Provider DLL in the application directory)
// at the first call that needs it, and that backend serves every object of
// the process from then on, as a front would. Bound to another server, each
// call goes through the remote administration exchange as "ZVAIPC.DLL",
// which that server's zvradms serves with its own backend; a server without
// an entry in the host table is refused (0 unmade), and one that cannot be
// used raises an error in the host's own words. A text that does not fit
// its field makes a call return 0 unmade. EditPOPRetreiver takes the twelve
// values of an account (not the download history's name, which the backend
// keeps).
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "automation/component_exports.h"
#include "automation/host_binding.h"
#include "common/remote_admin.h"
#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/retrieval_backend.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/automation_object.h"
#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"
#include "providers/interfaces/remote_call.h"

namespace zv::automation::outside {
namespace {

using Type = Variant::Type;

constexpr const char* kProgIds[] = {"ZVAOPC.POPRetreiver"};
constexpr char kSource[] = "ZVAOPC.POPRetreiver";
// The retrieval front's configuration area (CONNECTORS\POP\Providers\Configuration).
constexpr std::string_view kArea = "Connectors\\POP";
// The name a remote server's zvradms knows the accounts' backend by.
constexpr char kRemoteLibrary[] = "ZVAIPC.DLL";
constexpr size_t kHostFieldWidth = 1024;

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
    std::string provider = localRegistryString(zv::settings::configuration_area::CurrentProvider, kArea);
    std::string file =
        provider.empty() ? "" : localRegistryString(zv::settings::retrieval_backend::ProviderDLL, provider);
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
    if (!textsFit(accountLayout(), values)) return 0;
    std::vector<char> record = buildRecord(accountLayout(), values);
    int32_t result = run(exportName, record, nullptr);
    copyBack(accountLayout(), record, values);
    return result;
  }

  int32_t edit(const std::vector<Variant>& newValues) {
    FieldValues updated = values;
    std::copy_n(newValues.begin(), std::min(newValues.size(), kEditedFields), updated.begin());
    if (!textsFit(accountLayout(), values) || !textsFit(accountLayout(), updated)) return 0;
    std::vector<char> match = buildRecord(accountLayout(), values);
    std::vector<char> replacement = buildRecord(accountLayout(), updated);
    int32_t result = run("POPRetreiverEdit", match, &replacement);
    if (result == 1) copyBack(accountLayout(), replacement, values);
    return result;
  }

  // A host this object may be bound to: this machine, or a server of the
  // host table by a name that fits.
  bool reachable() const {
    if (isThisMachine(host)) return true;
    const std::string name = toRecordText(host);
    return name.size() < kHostFieldWidth && hasHostEntry(name);
  }

  FieldValues values;
  std::string host;

 private:
  // Runs an export on one record (copied back) or on a match and its new
  // values (Edit), here or on the bound server.
  int32_t run(const char* exportName, std::vector<char>& first, std::vector<char>* second) {
    if (isThisMachine(host)) {
      void* function = frontExport(backendLibrary().c_str(), exportName, source());
      if (second) return reinterpret_cast<int (*)(void*, void*)>(function)(first.data(), second->data());
      return reinterpret_cast<int (*)(void*)>(function)(first.data());
    }
    if (!reachable()) return 0;
    RemoteAdmin_SetCurrentHost(toRecordText(host).c_str());
    zv::front::RouteDecision route(kRemoteLibrary);
    if (route.route() != REMOTE_ADMIN_REMOTE) raiseUnusable();
    std::vector<zv::front::RemoteArgument> arguments{zv::front::sentAndCopiedBackBytes(first.data(), first.size())};
    if (second) {
      arguments[0].copiedBack = false;
      arguments.push_back(zv::front::sentBytes(second->data(), second->size()));
    }
    int32_t result = 0;
    if (!zv::front::exchangeRemoteCall(exportName, arguments, result)) raiseUnusable();
    return result;
  }

  [[noreturn]] void raiseUnusable() const {
    char text[2048] = "";
    const int length = RemoteAdmin_LastFailure(text, sizeof text);
    const std::string failure = length > 0 ? fromRecordText(std::string(text, static_cast<size_t>(length)))
                                           : std::string("the exchange failed");
    const bool refused = failure.rfind("the host refused AUTH", 0) == 0;
    throw AutomationError(refused ? kRemotePermissionDenied : kRemoteUnavailable, source(),
                          "Remote host " + host + ": " + failure);
  }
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
    t.method("SetHost", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(self(o).reachable() ? 1 : 0);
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

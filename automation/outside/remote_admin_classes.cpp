// ZVAORA: the remote administration objects of the console's login.
//   Hosts    the current user's table of remote host entries
//            (common/remote_hosts.h): AddHost records HostName with its
//            Address, Port, UserName and Password (the credentials kept
//            scrambled), FindFirstHost and FindNextHost walk the entries,
//            RemoveHost drops one. A found entry gives its HostName,
//            Address, Port and UserName; the password is never handed out
//            (Password always reads empty).
//   Session  Authenticate tries the entry named by Address on its own
//            connection: 0 when the host cannot be reached, 1 when its
//            remote administration service accepts the credentials, 2 when
//            something answers that is not that service, 3 when the service
//            refuses the account. Address stays the entry's name, which the
//            fronts look up when it becomes their host.
// Nothing here writes a credential to a log or to standard output.
#include <strings.h>

#include <cstdint>
#include <string>

#include "automation/component_exports.h"
#include "common/remote_admin.h"
#include "common/remote_hosts.h"
#include "platform/automation/automation_object.h"

namespace zv::automation::outside {
namespace {

using Type = Variant::Type;
namespace ra = zv::remote_admin;

constexpr const char* kProgIds[] = {"ZVAORA.Hosts", "ZVAORA.Session"};
constexpr char kProtocol[] = "BASIC";

template <class Object>
void textProperty(MemberTable& t, const char* name, std::string Object::*member) {
  t.property(
      name, Type::String, [member](AutomationObject& o) { return Variant::text(static_cast<Object&>(o).*member); },
      [member](AutomationObject& o, const Variant& v) { static_cast<Object&>(o).*member = v.rawText(); });
}

// ---- Hosts ------------------------------------------------------------

class HostsObject : public AutomationObject {
 public:
  explicit HostsObject(const MemberTable& table) : AutomationObject(kProgIds[0], table) {}
  std::string hostName, address, userName, password, port;

  // The port as typed: empty is the default port, anything but a number
  // from 1 to 65535 is refused and nothing is recorded.
  int32_t addHost() {
    ra::HostEntry entry;
    entry.name = hostName;
    entry.address = address;
    entry.protocol = kProtocol;
    if (!port.empty()) {
      char* end = nullptr;
      long number = strtol(port.c_str(), &end, 10);
      if (end == port.c_str() || *end != '\0' || number < 1 || number > 65535) return 0;
      entry.port = static_cast<uint32_t>(number);
    }
    if (address.empty() || userName.find(':') != std::string::npos) return 0;
    entry.credentials = userName + ":" + password;
    return ra::writeHostEntry(entry) ? 1 : 0;
  }

  int32_t find(bool first) {
    std::vector<std::string> names = ra::hostEntryNames();
    size_t from = 0;
    if (!first) {
      // The entry after the one last found, so an entry added or removed in
      // between neither repeats nor hides the rest.
      from = names.size();
      for (size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), lastFound_.c_str()) == 0) from = i + 1;
      if (lastFound_.empty()) from = names.size();
    }
    for (size_t i = from; i < names.size(); ++i) {
      std::optional<ra::HostEntry> entry = ra::readHostEntry(names[i]);
      if (!entry) continue;
      lastFound_ = entry->name;
      hostName = entry->name;
      address = entry->address;
      port = entry->port != 0 ? std::to_string(entry->port) : std::string();
      userName = entry->credentials.substr(0, entry->credentials.find(':'));
      password.clear();
      return 1;
    }
    lastFound_.clear();
    return 0;
  }

  int32_t removeHost() { return ra::removeHostEntry(hostName) ? 1 : 0; }

 private:
  std::string lastFound_;
};

const MemberTable& hostsMembers() {
  static const MemberTable table = [] {
    using O = HostsObject;
    MemberTable t;
    textProperty<O>(t, "HostName", &O::hostName);
    textProperty<O>(t, "Address", &O::address);
    textProperty<O>(t, "UserName", &O::userName);
    textProperty<O>(t, "Port", &O::port);
    t.property(
        "Password", Type::String, [](AutomationObject&) { return Variant::text(""); },
        [](AutomationObject& o, const Variant& v) { static_cast<O&>(o).password = v.rawText(); });
    t.method("AddHost", {},
             [](AutomationObject& o, std::vector<Variant>&) { return Variant::longValue(static_cast<O&>(o).addHost()); });
    t.method("FindFirstHost", {},
             [](AutomationObject& o, std::vector<Variant>&) { return Variant::longValue(static_cast<O&>(o).find(true)); });
    t.method("FindNextHost", {},
             [](AutomationObject& o, std::vector<Variant>&) { return Variant::longValue(static_cast<O&>(o).find(false)); });
    t.method("RemoveHost", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(static_cast<O&>(o).removeHost());
    });
    return t;
  }();
  return table;
}

// ---- Session ----------------------------------------------------------

constexpr int32_t kNoContact = 0, kAccepted = 1, kNoService = 2, kRefused = 3;

class SessionObject : public AutomationObject {
 public:
  explicit SessionObject(const MemberTable& table) : AutomationObject(kProgIds[1], table) {}
  std::string address;

  // On this library's own connection, which no front shares.
  int32_t authenticate() {
    if (!ra::isHostEntryName(address)) return kNoContact;
    auto guard = ra::lockSession();
    RemoteAdmin_SetCurrentHost(address.c_str());
    if (!RemoteAdmin_Connect()) return kNoContact;
    ra::AuthAnswer answer = ra::authenticateConnection();
    RemoteAdmin_Quit();
    RemoteAdmin_SetCurrentHost("");
    switch (answer) {
      case ra::AuthAnswer::Accepted: return kAccepted;
      case ra::AuthAnswer::Refused: return kRefused;
      default: return kNoService;
    }
  }
};

const MemberTable& sessionMembers() {
  static const MemberTable table = [] {
    using O = SessionObject;
    MemberTable t;
    textProperty<O>(t, "Address", &O::address);
    t.method("Authenticate", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(static_cast<O&>(o).authenticate());
    });
    return t;
  }();
  return table;
}

Dispatch* createObject(const char* progId) {
  if (progId == nullptr) return nullptr;
  if (strcasecmp(progId, kProgIds[0]) == 0) return new HostsObject(hostsMembers());
  if (strcasecmp(progId, kProgIds[1]) == 0) return new SessionObject(sessionMembers());
  return nullptr;
}

}  // namespace
}  // namespace zv::automation::outside

ZV_AUTOMATION_COMPONENT(zv::automation::outside::kProgIds, zv::automation::outside::createObject)

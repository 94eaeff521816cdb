// ZVAOSO.Services: the suite's services on the selected host, over the
// service control exports of ZVAISO. ShortName, DisplayName and Status are
// the filter of a find (an empty text and -1 match anything) and the
// service found after it; StartService and StopService act on the service
// named by ShortName and do not wait for its new state. The front controls
// only the suite's own services, here and on a remote host.
#include <strings.h>

#include <cstring>
#include <string>

#include "automation/host_binding.h"
#include "automation/outside/fixed_text.h"
#include "automation/outside/system_classes.h"
#include "platform/automation/automation_object.h"
#include "providers/interfaces/system_options/service_control_record.h"

namespace zv::automation::options {
namespace {

using Type = Variant::Type;

constexpr char kFront[] = "ZVAISO.DLL";
constexpr char kSource[] = "ZVAOSO.Services";

using ServiceCall = int (*)(ServiceRecord*);

class ServicesObject : public AutomationObject {
 public:
  explicit ServicesObject(const MemberTable& table) : AutomationObject(kSource, table) {}
  std::string host, shortName, displayName;
  int32_t status = 0;

  ServiceCall exportOf(const char* name) const {
    return reinterpret_cast<ServiceCall>(frontExport(kFront, name, source()));
  }

  // The first (or next) service of the front's enumeration that matches the
  // filter the properties hold when the call starts.
  int32_t find(bool first) {
    ServiceCall findFirst = exportOf("ZVServiceFindFirst");
    ServiceCall findNext = exportOf("ZVServiceFindNext");
    const std::string wantedName = shortName, wantedDisplay = displayName;
    const int32_t wantedStatus = status;
    ServiceRecord record{};
    int32_t result = first ? findFirst(&record) : findNext(&record);
    while (result == 1 && !matches(record, wantedName, wantedDisplay, wantedStatus)) {
      record = ServiceRecord{};
      result = findNext(&record);
    }
    if (result == 1) take(record);
    return result;
  }

  // Start, stop or status of the service named by ShortName.
  int32_t control(const char* exportName, bool takesRecord) {
    ServiceCall function = exportOf(exportName);
    ServiceRecord record{};
    if (shortName.empty() || !outside::putFixedText(record.ServiceName, shortName)) return 0;
    int32_t result = function(&record);
    if (takesRecord && result == 1) take(record);
    return result;
  }

 private:
  static bool matches(const ServiceRecord& r, const std::string& name, const std::string& display, int32_t state) {
    auto sameText = [](const std::string& wanted, const std::string& found) {
      return wanted.empty() || strcasecmp(found.c_str(), wanted.c_str()) == 0;
    };
    return sameText(name, outside::fixedText(r.ServiceName)) &&
           sameText(display, outside::fixedText(r.DisplayName)) && (state == -1 || state == r.Status);
  }
  void take(const ServiceRecord& r) {
    shortName = outside::fixedText(r.ServiceName);
    displayName = outside::fixedText(r.DisplayName);
    status = r.Status;
  }
};

ServicesObject& self(AutomationObject& o) { return static_cast<ServicesObject&>(o); }

const MemberTable& servicesMembers() {
  static const MemberTable table = [] {
    MemberTable t;
    auto text = [&t](const char* name, std::string ServicesObject::*member) {
      t.property(
          name, Type::String, [member](AutomationObject& o) { return Variant::text(self(o).*member); },
          [member](AutomationObject& o, const Variant& v) { self(o).*member = v.rawText(); });
    };
    text("Host", &ServicesObject::host);
    text("ShortName", &ServicesObject::shortName);
    text("DisplayName", &ServicesObject::displayName);
    t.property(
        "Status", Type::Long, [](AutomationObject& o) { return Variant::longValue(self(o).status); },
        [](AutomationObject& o, const Variant& v) { self(o).status = v.rawNumber(); });
    t.method("SetHost", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(selectHost(kFront, self(o).host, o.source()));
    });
    t.method("FindFirstService", {},
             [](AutomationObject& o, std::vector<Variant>&) { return Variant::longValue(self(o).find(true)); });
    t.method("FindNextService", {},
             [](AutomationObject& o, std::vector<Variant>&) { return Variant::longValue(self(o).find(false)); });
    t.method("GetServiceStatus", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(self(o).control("ZVServiceGetStatus", true));
    });
    t.method("StartService", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(self(o).control("ZVServiceStart", false));
    });
    t.method("StopService", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(self(o).control("ZVServiceStop", false));
    });
    return t;
  }();
  return table;
}

}  // namespace

Dispatch* newServices() { return new ServicesObject(servicesMembers()); }

}  // namespace zv::automation::options

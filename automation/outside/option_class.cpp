// ZVAOSO.Option: one system, postoffice or mailbox option over the
// GetOption and SetOption exports of the system options front ZVAISO. It
// has no host of its own: the front's selection in the process holds.
#include <cstring>

#include "automation/host_binding.h"
#include "automation/outside/system_classes.h"
#include "platform/automation/automation_object.h"

namespace zv::automation::options {
namespace {

using Type = Variant::Type;

constexpr char kFront[] = "ZVAISO.DLL";
// Each text travels in a buffer of this many bytes, NUL included.
constexpr size_t kBuffer = 1024;

class OptionObject : public AutomationObject {
 public:
  explicit OptionObject(const MemberTable& table) : AutomationObject("ZVAOSO.Option", table) {}
  int32_t scope = 0;
  std::string query, valueName, value;

  // GetOption or SetOption; texts that do not fit are not cut, since a cut
  // query could name another option.
  int32_t call(const char* exportName, bool readsValue) {
    auto function = reinterpret_cast<int (*)(int, char*, char*, char*)>(frontExport(kFront, exportName, source()));
    std::string q = toRecordText(query), n = toRecordText(valueName), v = toRecordText(value);
    if (q.size() >= kBuffer || n.size() >= kBuffer || v.size() >= kBuffer) return 0;
    char qb[kBuffer] = {}, nb[kBuffer] = {}, vb[kBuffer] = {};
    std::memcpy(qb, q.data(), q.size());
    std::memcpy(nb, n.data(), n.size());
    if (!readsValue) std::memcpy(vb, v.data(), v.size());
    int32_t result = function(scope, qb, nb, vb);
    if (readsValue) value = fromRecordText(std::string(vb, strnlen(vb, kBuffer)));
    return result;
  }
};

OptionObject& self(AutomationObject& o) { return static_cast<OptionObject&>(o); }

const MemberTable& optionMembers() {
  static const MemberTable table = [] {
    MemberTable t;
    t.property(
        "Scope", Type::Long, [](AutomationObject& o) { return Variant::longValue(self(o).scope); },
        [](AutomationObject& o, const Variant& v) { self(o).scope = v.rawNumber(); });
    auto text = [&t](const char* name, std::string OptionObject::*member) {
      t.property(
          name, Type::String, [member](AutomationObject& o) { return Variant::text(self(o).*member); },
          [member](AutomationObject& o, const Variant& v) { self(o).*member = v.rawText(); });
    };
    text("Query", &OptionObject::query);
    text("ValueName", &OptionObject::valueName);
    text("Value", &OptionObject::value);
    t.method("GetOption", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(self(o).call("GetOption", true));
    });
    t.method("SetOption", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(self(o).call("SetOption", false));
    });
    return t;
  }();
  return table;
}

}  // namespace

Dispatch* newOption() { return new OptionObject(optionMembers()); }

}  // namespace zv::automation::options

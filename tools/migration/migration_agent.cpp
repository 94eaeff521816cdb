#include "tools/migration/migration_agent.h"

#include <strings.h>

#include "platform/automation/automation_object.h"
#include "platform/automation/object_factory.h"
#include "platform/automation/out_of_process.h"

namespace zv::migration {
namespace {

using zv::automation::AutomationObject;
using zv::automation::MemberTable;
using zv::automation::ObjectRef;
using zv::automation::Variant;
using Type = Variant::Type;

class MigrationAgent : public AutomationObject {
 public:
  explicit MigrationAgent(const MemberTable& table) : AutomationObject(kMigrationAgentProgId, table) {}
  ObjectRef bound;
  std::string message;
};

MigrationAgent& self(AutomationObject& o) { return static_cast<MigrationAgent&>(o); }

const MemberTable& agentMembers() {
  static const MemberTable table = [] {
    MemberTable t;
    t.method("Bind", {{"ProgID", Type::String, false, false, {}}},
             [](AutomationObject& o, std::vector<Variant>& args) {
               const std::string& progId = args[0].rawText();
               // An agent never serves itself: that would start agents without end.
               if (strcasecmp(progId.c_str(), kMigrationAgentProgId) == 0)
                 zv::automation::raise(zv::automation::kCannotCreateObject, o.source());
               self(o).bound = zv::automation::createObject(progId);
               return Variant();
             });
    t.method("SetMessage", {{"Message", Type::String, false, false, {}}},
             [](AutomationObject& o, std::vector<Variant>& args) {
               self(o).message = args[0].rawText();
               return Variant();
             });
    t.property("Message", Type::String, [](AutomationObject& o) { return Variant::text(self(o).message); }, {});
    t.property("ZelvaneObject", Type::Object, [](AutomationObject& o) { return Variant::object(self(o).bound); }, {});
    t.method("Release", {}, [](AutomationObject& o, std::vector<Variant>&) {
      self(o).bound.reset();
      return Variant();
    });
    t.method("Quit", {}, [](AutomationObject& o, std::vector<Variant>&) {
      self(o).bound.reset();
      zv::automation::endObjectServer();
      return Variant();
    });
    return t;
  }();
  return table;
}

}  // namespace

zv::automation::Dispatch* newMigrationAgent() { return new MigrationAgent(agentMembers()); }

}  // namespace zv::migration

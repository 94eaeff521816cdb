// A program that serves one test class, ZVTestServed.Counter, the way a
// served component does: "-Embedding" and the request protocol on
// descriptor 3.
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "platform/automation/automation_object.h"
#include "platform/automation/out_of_process.h"

namespace {

using namespace zv::automation;
using Type = Variant::Type;

// A served object with its own state; the member table, in contrast, is one for all Counters, and
// its functions reach these fields through self().
class Counter : public AutomationObject {
 public:
  Counter();
  int32_t value = 0;
  std::string name;
  ObjectRef child;
};

// The cast is unchecked. It holds because Counter's constructor is what hands this table to
// AutomationObject, so o is a Counter.
Counter& self(AutomationObject& o) { return static_cast<Counter&>(o); }

const MemberTable& members() {
  // Built on the first call and kept, so that objects can refer to one table for as long as the
  // process runs.
  static const MemberTable table = [] {
    MemberTable t;
    // The setter takes the raw number without converting, so v must already be a Long; a String
    // variant would read as 0 here.
    t.property(
        "Value", Type::Long, [](AutomationObject& o) { return Variant::longValue(self(o).value); },
        [](AutomationObject& o, const Variant& v) { self(o).value = v.rawNumber(); });
    t.property(
        "Name", Type::String, [](AutomationObject& o) { return Variant::text(self(o).name); },
        [](AutomationObject& o, const Variant& v) { self(o).name = v.rawText(); });
    t.property("Pid", Type::Long, [](AutomationObject&) { return Variant::longValue(::getpid()); }, {});
    // The same child object on every read.
    t.property("Child", Type::Object,
               [](AutomationObject& o) {
                 // The child is made on the first read. Making it in the constructor would never
                 // end, since each child would make a child of its own.
                 Counter& c = self(o);
                 if (!c.child) c.child = adopt(new Counter);
                 return Variant::object(c.child);
               },
               {});
    t.method("Add", {{"Amount", Type::Long, false, false, {}}}, [](AutomationObject& o, std::vector<Variant>& args) {
      self(o).value += args[0].rawNumber();
      return Variant::longValue(self(o).value);
    });
    // The result goes back through the argument itself: 21 in args[0] becomes 42, and the call's
    // own value stays Empty.
    t.method("Twice", {{"Number", Type::Long, true, false, {}}}, [](AutomationObject&, std::vector<Variant>& args) {
      args[0] = Variant::longValue(args[0].rawNumber() * 2);
      return Variant();
    });
    // 1 when the object handed back is this object's child.
    t.method("IsChild", {{"Other", Type::Empty, false, false, {}}}, [](AutomationObject& o, std::vector<Variant>& args) {
      // Compares identity, not content: another Counter with the same value gives 0. Child must
      // have been read once before, as the field is null until then.
      return Variant::longValue(args[0].type() == Type::Object && args[0].rawObject() == self(o).child ? 1 : 0);
    });
    // The return type is spelled out because a body that only throws would be deduced as void.
    t.method("Fail", {}, [](AutomationObject& o, std::vector<Variant>&) -> Variant {
      throw AutomationError(0x800A0009, o.source(), "Subscript out of range");
    });
    t.method("Quit", {}, [](AutomationObject&, std::vector<Variant>&) {
      endObjectServer();
      return Variant();
    });
    return t;
  }();
  return table;
}

Counter::Counter() : AutomationObject("ZVTestServed.Counter", members()) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kEmbeddingArgument) == 0) {
    // The factory matches the name without regard to case and answers null for a class it does not
    // know.
    return serveObjects(kObjectChannelFd, [](const std::string& progId) -> Dispatch* {
      return strcasecmp(progId.c_str(), "ZVTestServed.Counter") == 0 ? new Counter : nullptr;
    });
  }
  return 2;
}

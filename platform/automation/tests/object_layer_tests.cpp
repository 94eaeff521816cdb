// The object layer on its own: Variant conversions, member dispatch with
// by-reference and optional arguments, and the request protocol's JSON.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/automation_object.h"
#include "platform/automation/json_text.h"
#include "platform/automation/object_factory.h"
#include "platform/automation/out_of_process.h"
#include "platform/automation/request_session.h"
#include "platform/registry.h"
#include "testsupport/temp_home.h"

#include <signal.h>
#include <unistd.h>

namespace zv::automation {
namespace {

using Type = Variant::Type;

// Creation looks classes up in a registry of its own.
testsupport::TempHome home("automation-layer");

// Gives the number of the AutomationError that f throws, or 0 when it throws none. Other
// exceptions pass through and fail the test.
int32_t errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const AutomationError& e) {
    return e.info().number;
  }
  return 0;
}

TEST(VariantConversion, ToLongFollowsTheScriptRules) {
  struct Case {
    Variant value;
    int32_t expected;
    int32_t error;
  };
  // Pins the less obvious rules: True is -1, halves go to the even neighbour (2.5 to 2, 3.5 to 4),
  // hexadecimal text may fill all 32 bits (&HFFFFFFFF is -1), and a date converts by its day
  // number, so 45000.75 rounds to 45001. An empty Variant is 0, but empty text is a type mismatch.
  const std::vector<Case> cases = {
      {Variant(), 0, 0},
      {Variant::boolean(true), -1, 0},
      {Variant::boolean(false), 0, 0},
      {Variant::integer(-7), -7, 0},
      {Variant::text("42"), 42, 0},
      {Variant::text("  -3 "), -3, 0},
      {Variant::text("2.5"), 2, 0},
      {Variant::text("3.5"), 4, 0},
      {Variant::text("1e3"), 1000, 0},
      {Variant::text("&H10"), 16, 0},
      {Variant::text("&HFFFFFFFF"), -1, 0},
      {Variant::text("2147483647"), 2147483647, 0},
      {Variant::text("2147483648"), 0, kOverflow},
      {Variant::text("-2147483649"), 0, kOverflow},
      {Variant::text(""), 0, kTypeMismatch},
      {Variant::text("abc"), 0, kTypeMismatch},
      {Variant::text("12abc"), 0, kTypeMismatch},
      {Variant::text("inf"), 0, kTypeMismatch},
      {Variant::date(45000.75), 45001, 0},
      {Variant::missing(), 0, kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.typeName() + std::string(" ") + c.value.rawText());
    int32_t got = 0;
    EXPECT_EQ(errorOf([&] { got = c.value.toLong(); }), c.error);
    // A failed conversion leaves got at 0, so the value is compared only where success is
    // expected.
    if (c.error == 0) {
      EXPECT_EQ(got, c.expected);
    }
  }
  // 40000 fits a Long but not a 16-bit Integer, whose lowest value, -32768, must still pass.
  EXPECT_EQ(errorOf([] { Variant::text("40000").toInteger(); }), kOverflow);
  EXPECT_EQ(Variant::text("-32768").toInteger(), -32768);
}

TEST(VariantConversion, ToTextAndToBool) {
  EXPECT_EQ(Variant::boolean(true).toText(), "True");
  EXPECT_EQ(Variant::longValue(-12).toText(), "-12");
  EXPECT_EQ(Variant().toText(), "");
  // Dates count days from 30 December 1899: two days on is 1 January 1900, and the half is noon.
  EXPECT_EQ(Variant::date(2.5).toText(), "1/1/1900 12:00:00 PM");
  EXPECT_TRUE(Variant::text("true").toBool());
  EXPECT_FALSE(Variant::text("0").toBool());
  EXPECT_EQ(errorOf([] { Variant::text("maybe").toBool(); }), kTypeMismatch);
}

// A class of two members to dispatch on.
class Counter : public AutomationObject {
 public:
  Counter() : AutomationObject("Test.Counter", members()) {}
  int32_t total = 0;

  // The table is built on first use and shared by all counters, so its handlers keep no state and
  // find their object through the parameter o.
  static const MemberTable& members() {
    static const MemberTable table = [] {
      MemberTable t;
      t.property(
          "Total", Type::Long, [](AutomationObject& o) { return Variant::longValue(static_cast<Counter&>(o).total); },
          [](AutomationObject& o, const Variant& v) { static_cast<Counter&>(o).total = v.rawNumber(); });
      // Amount is by reference and required; Times and Label are optional with defaults 1 and
      // "none".
      t.method("Add",
               {{"Amount", Type::Long, true, false, {}}, {"Times", Type::Long, false, true, Variant::longValue(1)},
                {"Label", Type::String, false, true, Variant::text("none")}},
               [](AutomationObject& o, std::vector<Variant>& args) {
                 auto& self = static_cast<Counter&>(o);
                 // The raw accessors are enough because dispatch has already converted each
                 // argument to its declared type and filled in the defaults.
                 self.total += args[0].rawNumber() * args[1].rawNumber();
                 args[0] = Variant::longValue(self.total);
                 return Variant::text(args[2].rawText());
               });
      return t;
    }();
    return table;
  }
};

TEST(MemberDispatch, ByReferenceOptionalAndCaseBlindNames) {
  ObjectRef counter = adopt(new Counter);
  // Text "5" is converted to the property's Long. Adding "3" with Times left out then gives 5 + 3
  // * 1 = 8, which is both the new total and the value written back to Amount.
  putProperty(counter, "TOTAL", Variant::text("5"));
  std::vector<Variant> args{Variant::text("3"), Variant::missing()};
  EXPECT_EQ(callMethod(counter, "add", args), Variant::text("none"));
  EXPECT_EQ(getProperty(counter, "total"), Variant::longValue(8));
  // The by-reference argument comes back converted and changed; the other
  // stays as the caller gave it.
  EXPECT_EQ(args[0], Variant::longValue(8));
  EXPECT_TRUE(args[1].isMissing());
  std::vector<Variant> all{Variant::longValue(1), Variant::text("2"), Variant::longValue(9)};
  EXPECT_EQ(callMethod(counter, "Add", all), Variant::text("9"));
  // Times is not by reference, so the caller's text "2" stays text although the method worked with
  // the number 2.
  EXPECT_EQ(all[1], Variant::text("2"));

  struct Case {
    const char* member;
    std::vector<Variant> args;
    int32_t error;
  };
  // The last case passes four arguments to a method of three.
  const std::vector<Case> cases = {
      {"Subtract", {}, kMemberNotFound},
      {"Add", {}, kArgumentNotOptional},
      {"Add", {Variant::text("x")}, kTypeMismatch},
      {"Add", {Variant::longValue(1), Variant::longValue(1), Variant(), Variant()}, kWrongArgumentCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    Variant result;
    ErrorInfo error;
    std::vector<Variant> args = c.args;
    // Calls invoke directly, since the error record and the returned number are both under test;
    // callMethod would throw. The copy above is needed because invoke takes a list it may change.
    EXPECT_EQ(counter->invoke(c.member, InvokeKind::Method, args, result, error), c.error);
    EXPECT_EQ(error.number, c.error);
    EXPECT_EQ(error.source, "Test.Counter");
  }
}

TEST(RequestJson, ParsesAndWritesTheProtocolsValues) {
  auto parsed = parseJson(R"({"a":[1,-2,true,false,null,"x\u0000y\u00e9\ud83d\ude00"],"b":{"c":2.5}})");
  ASSERT_TRUE(parsed.has_value());
  const Json& a = *parsed->member("a");
  ASSERT_EQ(a.items.size(), 6u);
  EXPECT_EQ(a.items[1].integer, -2);
  // The expected text needs its length of 9 spelled out, because the NUL inside would end a plain
  // literal: x, NUL and y are one byte each, the accented letter two, and the surrogate pair
  // becomes one character of four.
  EXPECT_EQ(a.items[5].text, std::string("x\0y\xC3\xA9\xF0\x9F\x98\x80", 9));
  EXPECT_FALSE(parsed->member("b")->member("c")->isInteger);
  // Control characters are written as escapes, other characters as plain UTF-8, so the escaped
  // letters of the input do not come back as escapes.
  EXPECT_EQ(writeJson(a), "[1,-2,true,false,null,\"x\\u0000y\xC3\xA9\xF0\x9F\x98\x80\"]");
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\"open", "{} x", "tru", "[\"\x01\"]"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseJson(bad).has_value());
  }
  // One hundred nested lists are well-formed JSON, so the refusal shows that the parser limits
  // depth.
  std::string deep(100, '[');
  EXPECT_FALSE(parseJson(deep + std::string(100, ']')).has_value());
}

TEST(RequestJson, ASessionAnswersBadRequestsWithErrors) {
  RequestSession session;
  struct Case {
    const char* request;
    int32_t number;
  };
  // The session never creates anything, so even id 1, the first one it would give out, is unknown
  // in the last case.
  const std::vector<Case> cases = {
      {"[]", kInvalidArgument},
      {"{\"op\":\"fly\"}", kInvalidArgument},
      {"{\"op\":\"create\"}", kInvalidArgument},
      {"{\"op\":\"create\",\"progid\":\"Not.Registered\"}", kCannotCreateObject},
      {"{\"op\":\"get\",\"object\":1,\"name\":\"x\"}", kObjectRequired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto reply = parseJson(session.handle(c.request));
    ASSERT_TRUE(reply.has_value());
    ASSERT_NE(reply->member("error"), nullptr);
    EXPECT_EQ(reply->member("error")->member("number")->integer, c.number);
  }
}

// Classes a program serves: every call crosses to the program's process.
class ServedObjects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(registerProgramClass("ZVTestServed.Counter", SERVED_OBJECT_PROBE)); }
  // Signal 0 delivers nothing and only checks that the process exists. A zombie still counts as
  // existing, so false also shows that the program was waited for.
  static bool alive(int32_t pid) { return ::kill(pid, 0) == 0; }
};

TEST_F(ServedObjects, MembersCrossToTheProgram) {
  // The class was registered in mixed case; the lower-case ProgID has to find it too.
  ObjectRef counter = createObject("zvtestserved.counter");
  std::vector<Variant> none;
  int32_t pid = getProperty(counter, "Pid").toLong();
  EXPECT_NE(pid, ::getpid());
  putProperty(counter, "name", Variant::text("caf\xC3\xA9"));
  EXPECT_EQ(getProperty(counter, "Name").rawText(), "caf\xC3\xA9");
  std::vector<Variant> args{Variant::text("5")};
  EXPECT_EQ(callMethod(counter, "Add", args).toLong(), 5);
  // Twice changes its argument in place, so 42 can only get here through the "byref" list of the
  // reply.
  args = {Variant::longValue(21)};
  callMethod(counter, "Twice", args);
  EXPECT_EQ(args[0].toLong(), 42);
  // An error keeps its number, source and description.
  try {
    callMethod(counter, "Fail", none);
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.info().number, static_cast<int32_t>(0x800A0009));
    EXPECT_EQ(e.info().source, "ZVTestServed.Counter");
    EXPECT_EQ(e.info().description, "Subscript out of range");
  }
  EXPECT_EQ(errorOf([&] { getProperty(counter, "NoSuchMember"); }), kMemberNotFound);
  // A second creation is a process of its own.
  ObjectRef other = createObject("ZVTestServed.Counter");
  // The new process starts with its own state: the 5 added to the first counter must not show up
  // in Value.
  EXPECT_NE(getProperty(other, "Pid").toLong(), pid);
  EXPECT_EQ(getProperty(other, "Value").toLong(), 0);
}

TEST_F(ServedObjects, HandedOutObjectsLiveUntilTheirLastHolderLetsGo) {
  ObjectRef counter = createObject("ZVTestServed.Counter");
  int32_t pid = getProperty(counter, "Pid").toLong();
  ObjectRef child = getProperty(counter, "Child").rawObject();
  // Two reads of Child give two proxies, and the checks below need both to stand for one object in
  // the program.
  ObjectRef again = getProperty(counter, "Child").rawObject();
  ASSERT_TRUE(child && again);
  putProperty(child, "Value", Variant::longValue(7));
  // Handed back to the program it is the object it handed out.
  std::vector<Variant> args{Variant::object(again)};
  EXPECT_EQ(callMethod(counter, "IsChild", args).toLong(), 1);
  // args holds a reference to the same proxy as again. Without clearing it, the reset below would
  // not let go of anything.
  args.clear();
  again.reset();
  // With one of the two proxies gone, the object must not have been released in the program: child
  // still reads the 7 set above.
  EXPECT_EQ(getProperty(child, "Value").toLong(), 7);
  // Releases the counter object, but child shares the channel, so the socket stays open and the
  // program keeps running.
  counter.reset();
  // The child still holds the program.
  EXPECT_TRUE(alive(pid));
  EXPECT_EQ(getProperty(child, "Value").toLong(), 7);
  // The last holder gone, the program has ended (and been waited for).
  child.reset();
  EXPECT_FALSE(alive(pid));
}

TEST_F(ServedObjects, AMemberEndsTheProgram) {
  ObjectRef counter = createObject("ZVTestServed.Counter");
  int32_t pid = getProperty(counter, "Pid").toLong();
  std::vector<Variant> none;
  // Quit itself returns normally, because the server leaves its loop only after sending the reply.
  // The next call finds the stream ended and gets the remote call error.
  callMethod(counter, "Quit", none);
  EXPECT_EQ(errorOf([&] { getProperty(counter, "Value"); }), static_cast<int32_t>(0x800706BE));
  // The channel is marked broken by now, so letting go sends no release; dropping the last proxy
  // still collects the ended process.
  counter.reset();
  EXPECT_FALSE(alive(pid));
}

TEST_F(ServedObjects, AProgramThatCannotServeIsNoObject) {
  ASSERT_TRUE(registerProgramClass("ZVTestServed.Missing", "/nonexistent/program"));
  // Here no process ever starts. In the second case one does and refuses the class, yet the caller
  // sees the same error number for both.
  EXPECT_EQ(errorOf([] { createObject("ZVTestServed.Missing"); }), kCannotCreateObject);
  // The program runs but serves no such class.
  ASSERT_TRUE(registerProgramClass("ZVTestServed.Other", SERVED_OBJECT_PROBE));
  EXPECT_EQ(errorOf([] { createObject("ZVTestServed.Other"); }), kCannotCreateObject);
}

}  // namespace
}  // namespace zv::automation

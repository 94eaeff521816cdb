// The criteria-script interpreter: values and coercions, control flow,
// procedures, the engine's wrapper program, the refusals that keep a script
// inside itself, errors and limits.
#include "platform/script/criteria_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zv::script::CallResult;
using zv::script::Limits;
using zv::script::Script;
using zv::script::ScriptError;
using zv::script::Value;

// A failed compile is reported with EXPECT, since ASSERT needs a function that returns void, and
// the null script goes back to the caller. A test therefore has to check the pointer before its
// first call. The report pairs the script text with the first error's message, or with nothing
// when the error list is empty.
std::unique_ptr<Script> compileOk(const std::string& text, Limits limits = {}) {
  std::vector<ScriptError> errors;
  auto script = Script::compile(text, errors, limits);
  EXPECT_TRUE(script) << text << "\n" << (errors.empty() ? "" : errors[0].message);
  return script;
}

// The value of one expression, with a = "1" (a string variable), n = 5 and
// e never assigned.
CallResult evalExpr(const std::string& expr) {
  // The expression lands on the third line of F, after the header and the line that sets a and n;
  // the run-time error test counts on that. A new script is compiled for each expression, so
  // nothing assigned by one case is seen by the next.
  auto script = compileOk("Function F()\r\n a = \"1\" : n = 5\r\n F = " + expr + "\r\nEnd Function\r\n");
  if (!script) return {};
  return script->call("F");
}

// Text and type are compared separately because the text alone can't tell results apart: "1" + 1
// and 1 + 1 both print 2, yet the first is a Double and the second a Long.
struct ExprCase {
  const char* expr;
  const char* text;      // CStr of the result
  Value::Type type;
};

TEST(CriteriaScriptExpressions, ValuesCoercionsAndOperators) {
  // A comparison depends on where its operands come from. With a literal on one side, the text "1"
  // in a equals the number 1; between two variables nothing is converted and a number sorts below
  // a text, so n < a holds although 5 is more than 1. True Xor True Or True tells the precedence
  // apart: Or first gives False, left to right would give True.
  const ExprCase cases[] = {
      {"\"1\" + 1", "2", Value::Type::Double},
      {"1 + 1", "2", Value::Type::Long},
      {"\"a\" + \"b\"", "ab", Value::Type::String},
      {"\"a\" & 1", "a1", Value::Type::String},
      {"1 & 2", "12", Value::Type::String},
      {"True & \"\"", "True", Value::Type::String},
      {"e & \"x\"", "x", Value::Type::String},
      {"e + 1", "1", Value::Type::Long},
      {"5 \\ 2", "2", Value::Type::Long},
      {"-7 \\ 2", "-3", Value::Type::Long},
      {"5.5 \\ 2", "3", Value::Type::Long},  // 5.5 rounds to 6 (half to even) first
      {"-7 Mod 3", "-1", Value::Type::Long},
      {"7 Mod -3", "1", Value::Type::Long},
      {"5 / 2", "2.5", Value::Type::Double},
      {"0.1 + 0.2", "0.3", Value::Type::Double},
      {"1 / 3", "0.333333333333333", Value::Type::Double},
      {"1 / 10000", "0.0001", Value::Type::Double},
      {"1 / 100000", "1E-05", Value::Type::Double},
      {"1E20 * 1.5", "1.5E+20", Value::Type::Double},
      {"2.5E3", "2500", Value::Type::Double},
      {"2147483647 + 1", "2147483648", Value::Type::Double},
      {"2 + 3 * 4", "14", Value::Type::Long},
      {"10 - 2 - 3", "5", Value::Type::Long},
      {"-2 * 3", "-6", Value::Type::Long},
      {"7 \\ 2 * 3", "1", Value::Type::Long},   // * binds tighter than \ .
      {"7 Mod 4 \\ 2", "1", Value::Type::Long}, // \ binds tighter than Mod
      {"1 + 2 & 3", "33", Value::Type::String},
      {"True = -1", "True", Value::Type::Boolean},
      {"True + True", "-2", Value::Type::Long},
      {"CInt(True)", "-1", Value::Type::Long},
      {"a = 1", "True", Value::Type::Boolean},     // variable string against a number literal
      {"a < 2", "True", Value::Type::Boolean},
      {"a = n", "False", Value::Type::Boolean},    // two variables: the number is smaller
      {"n < a", "True", Value::Type::Boolean},
      {"n = \"5\"", "True", Value::Type::Boolean},  // variable number against a string literal
      {"\"abc\" < \"abd\"", "True", Value::Type::Boolean},
      {"\"a\" = \"A\"", "False", Value::Type::Boolean},
      {"e = 0", "True", Value::Type::Boolean},
      {"e = \"\"", "True", Value::Type::Boolean},
      {"1 < 2 And 2 < 3", "True", Value::Type::Boolean},
      {"Not 1 = 2", "True", Value::Type::Boolean},
      {"Not 0", "-1", Value::Type::Long},
      {"6 And 3", "2", Value::Type::Long},
      {"6 Or 3", "7", Value::Type::Long},
      {"6 Xor 3", "5", Value::Type::Long},
      {"True Xor True Or True", "False", Value::Type::Boolean},  // Or before Xor
      {"False And True Or True", "True", Value::Type::Boolean},
      {"&HFF", "255", Value::Type::Long},
      {"\"say \"\"hi\"\"\"", "say \"hi\"", Value::Type::String},
  };
  for (const ExprCase& c : cases) {
    CallResult r = evalExpr(c.expr);
    // A case that fails to run ends the test here, as its value would mean nothing. A wrong text
    // or type is noted below and the loop goes on with the next expression.
    ASSERT_TRUE(r.ok) << c.expr << ": " << r.error.message;
    EXPECT_EQ(r.value.toText(), c.text) << c.expr;
    EXPECT_EQ(r.value.type(), c.type) << c.expr;
  }
}

// Text positions count from 1 and 0 means not found. A compare argument of 1 ignores case; without
// it "Hello" holds no "h". InStrRev searches leftwards from its start, so starting at 3 in "a.b.c"
// finds the dot at 2. Replace with a start returns just the text from there on: "aXbxc" from 2
// becomes "-b-c", without the leading a.
TEST(CriteriaScriptExpressions, BuiltIns) {
  // Several cases join calls with & to check them in one string, so the expected text is read
  // piece by piece. "24-2" is 2, 4 and -2, halves rounded to the even neighbour. "31.5-227" is 3,
  // 1.5, -2, 2 and 7, where Int goes down to -2 for -1.5 rather than cutting to -1.
  const ExprCase cases[] = {
      {"InStr(\"hello\", \"l\")", "3", Value::Type::Long},
      {"InStr(4, \"hello\", \"l\")", "4", Value::Type::Long},
      {"InStr(\"Hello\", \"h\")", "0", Value::Type::Long},
      {"InStr(1, \"Hello\", \"h\", 1)", "1", Value::Type::Long},
      {"InStr(\"abc\", \"\")", "1", Value::Type::Long},
      {"InStrRev(\"a.b.c\", \".\")", "4", Value::Type::Long},
      {"InStrRev(\"a.b.c\", \".\", 3)", "2", Value::Type::Long},
      {"InStrRev(\"aXbx\", \"x\", -1, 1)", "4", Value::Type::Long},
      {"LCase(\"AbC\") & UCase(\"dEf\")", "abcDEF", Value::Type::String},
      {"Len(\"four\") + Len(e) + Len(12)", "6", Value::Type::Long},
      {"Left(\"abcdef\", 2) & Right(\"abcdef\", 2) & Left(\"ab\", 9)", "abefab", Value::Type::String},
      {"Mid(\"abcdef\", 2, 3) & Mid(\"abcdef\", 5) & Mid(\"ab\", 7)", "bcdef", Value::Type::String},
      {"\"[\" & Trim(\"  a b  \") & \"][\" & LTrim(\" a \") & \"][\" & RTrim(\" a \") & \"]\"", "[a b][a ][ a]", Value::Type::String},
      {"Replace(\"a-b-c\", \"-\", \"+\")", "a+b+c", Value::Type::String},
      {"Replace(\"a-b-c\", \"-\", \"\", 1, 1)", "ab-c", Value::Type::String},
      {"Replace(\"aXbxc\", \"x\", \"-\", 2, -1, 1)", "-b-c", Value::Type::String},
      {"Replace(\"aXbxc\", \"x\", \"-\")", "aXb-c", Value::Type::String},
      {"CInt(\"2.5\") & CInt(3.5) & CInt(-2.5)", "24-2", Value::Type::String},
      {"CLng(\" 42 \")", "42", Value::Type::Long},
      {"CDbl(\"1.5e2\")", "150", Value::Type::Double},
      {"CStr(1.5) & CStr(True) & CStr(e)", "1.5True", Value::Type::String},
      {"CBool(\"true\") & CBool(0) & CBool(\"2\")", "TrueFalseTrue", Value::Type::String},
      {"IsNumeric(\"12.5\") & IsNumeric(\"12a\") & IsNumeric(\"\") & IsNumeric(e) & IsNumeric(\"&H1F\")", "TrueFalseFalseTrueTrue", Value::Type::String},
      {"IsEmpty(e) & IsEmpty(\"\")", "TrueFalse", Value::Type::String},
      {"Abs(-3) & Abs(\"-1.5\") & Int(-1.5) & Int(2.7) & Int(7)", "31.5-227", Value::Type::String},
  };
  for (const ExprCase& c : cases) {
    CallResult r = evalExpr(c.expr);
    ASSERT_TRUE(r.ok) << c.expr << ": " << r.error.message;
    EXPECT_EQ(r.value.toText(), c.text) << c.expr;
    EXPECT_EQ(r.value.type(), c.type) << c.expr;
  }
}

// These expressions all compile, even 1 / 0 with its constant operands, and fail when F is called.
// An empty string is no number here, unlike a variable never assigned. CInt keeps a narrower range
// than the Long it returns, so 40000 overflows.
TEST(CriteriaScriptExpressions, RunTimeErrors) {
  const struct {
    const char* expr;
    const char* message;
  } cases[] = {
      {"\"a\" + 1", "Type mismatch"},
      {"\"\" * 2", "Type mismatch"},
      {"1 / 0", "Division by zero"},
      {"5 \\ 0", "Division by zero"},
      {"3 Mod 0", "Division by zero"},
      {"CInt(40000)", "Overflow"},
      {"CLng(\"x\")", "Type mismatch"},
      {"CBool(\"maybe\")", "Type mismatch"},
      {"Left(\"ab\", -1)", "Invalid procedure call or argument"},
      {"Mid(\"ab\", 0)", "Invalid procedure call or argument"},
      {"InStr(1, \"a\", \"b\", 7)", "Invalid procedure call or argument"},
  };
  for (const auto& c : cases) {
    CallResult r = evalExpr(c.expr);
    EXPECT_FALSE(r.ok) << c.expr;
    EXPECT_EQ(r.error.message, c.message) << c.expr;
    EXPECT_EQ(r.error.line, 3) << c.expr;
  }
}

// The input "75" fails the tests for 90 and 80 and then meets the condition that the underscore
// continues on the next line. "10" and "-5" reach the single-line If, where both branches assign
// and leave, so the "unreached" assignment can't overwrite the grade.
TEST(CriteriaScriptStatements, IfFormsCommentsAndLineJoins) {
  auto script = compileOk(
      "' a comment line\n"
      "Rem another comment\n"
      "Function Grade(n)\n"
      "  n = CLng(n)\n"
      "  If n >= 90 Then\n"
      "    Grade = \"A\"\n"
      "  ElseIf n >= 80 Then  ' trailing comment\n"
      "    Grade = \"B\"\n"
      "  ElseIf n >= 70 _\n"
      "      And n < 80 Then\n"
      "    Grade = \"C\"\n"
      "  Else\n"
      "    If n < 0 Then Grade = \"?\": Exit Function Else Grade = \"F\": Exit Function\n"
      "    Grade = \"unreached\"\n"
      "  End If\n"
      "End Function\n"
      "Function Join3(a, b, c) : Join3 = a & \"-\" & b & \"-\" & c : End Function\n"
      "Function Count(n)\n"
      "  Dim total: total = 0\n"
      "  If n > 0 Then total = total + 1: total = total + 1\n"
      "  Count = total\n"
      "End Function\n");
  ASSERT_TRUE(script);
  const std::pair<const char*, const char*> grades[] = {{"95", "A"}, {"85", "B"}, {"75", "C"}, {"10", "F"}, {"-5", "?"}};
  for (const auto& [input, grade] : grades) {
    // The script declares Grade and the call asks for grade, as JOIN3 does for Join3 below:
    // procedure names are matched without regard to case.
    CallResult r = script->call("grade", {Value::text(input)});
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(r.value.toText(), grade) << input;
  }
  EXPECT_EQ(script->call("JOIN3", {Value::text("x"), Value::text("y"), Value::text("z")}).value.toText(), "x-y-z");
  // Both statements after Then belong to the condition, although a colon separates them. Count(1)
  // therefore adds twice and gives 2, and Count(0) skips both and gives 0; if the second ran
  // regardless, the result would be 1.
  EXPECT_EQ(script->call("Count", {Value::integer(1)}).value.toText(), "2");
  EXPECT_EQ(script->call("Count", {Value::integer(0)}).value.toText(), "0");
}

TEST(CriteriaScriptStatements, ProceduresRecursionGlobalsAndByRef) {
  auto script = compileOk(
      "Dim calls\n"
      "calls = 0\n"
      "Function Fact(n)\n"
      "  calls = calls + 1\n"
      "  If n <= 1 Then\n"
      "    Fact = 1\n"
      "    Exit Function\n"
      "  End If\n"
      "  Fact = n * Fact(n - 1)\n"
      "End Function\n"
      "Sub Bump(x)\n"
      "  x = x + 1\n"
      "  If x > 100 Then Exit Sub\n"
      "  x = x * 10\n"
      "End Sub\n"
      "Sub Keep(ByVal x)\n"
      "  x = 0\n"
      "End Sub\n"
      "Function Use()\n"
      "  Dim v: v = 1\n"
      "  Bump v\n"
      "  Call Bump(v)\n"
      "  Keep v\n"
      "  Use = v & \"/\" & calls\n"
      "End Function\n"
      "Function Local()\n"
      "  undeclared = 5\n"
      "  Local = undeclared\n"
      "End Function\n"
      "Function Later\n"
      "  Later = IsEmpty(undeclared)\n"
      "End Function\n");
  ASSERT_TRUE(script);
  // This has to run before Use, which reads the counter that Fact raises. Going from 10 down to 1
  // makes ten calls, the 10 in "210/10".
  CallResult fact = script->call("Fact", {Value::integer(10)});
  ASSERT_TRUE(fact.ok) << fact.error.message;
  EXPECT_EQ(fact.value.toText(), "3628800");
  // Bump(1) = 20, Bump(20) = 210; the ByVal Sub leaves v alone; calls is a
  // global kept between calls.
  EXPECT_EQ(script->call("Use").value.toText(), "210/10");
  // A name assigned without Dim inside a procedure belongs to that call. Local sets undeclared to
  // 5 and returns it, and Later, called afterwards on the same script, still finds the name empty.
  // In the other order the second check would prove nothing.
  EXPECT_EQ(script->call("Local").value.toText(), "5");
  EXPECT_EQ(script->call("Later").value.toText(), "True");
  // A Sub has no result to hand back, so the call from outside yields an empty value.
  EXPECT_TRUE(script->call("Bump", {Value::integer(1)}).value.isEmpty());
}

// The program the filter engine builds around a criteria script.
std::string wrapped(const std::string& body) {
  return "Dim ZVResultData\r\nZVResultData = \"SCRIPT\"\r\nFunction ZV_GetResultData()\r\n"
         "ZV_GetResultData=ZVResultData\r\nEnd Function\r\nFunction CriteriaMet(Value,Condition)\r\n"
         "\tCriteriaMet=(Value<>0)\r\nEnd Function\r\nFunction ZV_Execute\r\n\tFilterResult=0\r\n" +
         body + "\r\nZV_Execute = FilterResult\r\nEnd Function\r\n";
}

// True converts to -1, so a body that stores a Boolean in FilterResult yields -1 and not the 1
// that an explicit assignment gives. Joining two CriteriaMet results with And stays Boolean and
// ends the same way. 65537 is 65536 + 1, which leaves 1 in the low 16 bits.
TEST(CriteriaScriptWrapper, OneMatchesAndTrueDoesNot) {
  const struct {
    const char* body;
    int32_t code;
  } cases[] = {
      {"If CriteriaMet(1,\"win\") Then FilterResult = 1", 1},
      {"If CriteriaMet(0,\"win\") Then FilterResult = 1", 0},
      {"If CriteriaMet(1,\"win\") Then FilterResult = True", -1},
      {"FilterResult = CriteriaMet(1,\"a\") And CriteriaMet(1001,\"1000\")", -1},
      {"If CriteriaMet(0.85,\"0.5\") Or CriteriaMet(0,\"\") Then\r\n  FilterResult = 1\r\nEnd If", 1},
      {"If Not CriteriaMet(0,\"x\") Then FilterResult = 65537", 1},  // only the low 16 bits count
      {"", 0},
  };
  for (const auto& c : cases) {
    auto script = compileOk(wrapped(c.body));
    ASSERT_TRUE(script);
    CallResult r = script->call("ZV_Execute");
    ASSERT_TRUE(r.ok) << c.body << ": " << r.error.message;
    EXPECT_EQ(zv::script::resultCode(r.value), c.code) << c.body;
    // None of these bodies assigns ZVResultData, so the value set at the top level has to survive
    // the run.
    EXPECT_EQ(script->call("ZV_GetResultData").value.toText(), "SCRIPT");
  }
  // The conversion is also checked on values made directly: text that holds a number counts as
  // that number, and an empty value counts as 0.
  EXPECT_EQ(zv::script::resultCode(Value::boolean(true)), -1);
  EXPECT_EQ(zv::script::resultCode(Value::text("1")), 1);
  EXPECT_EQ(zv::script::resultCode(Value()), 0);
}

TEST(CriteriaScriptWrapper, BoundValuesStayInert) {
  // A subject the engine binds as a value is data, never source text.
  auto script = compileOk(wrapped("If InStr(1, Subject, \"createobject\", 1) > 0 Then FilterResult = 1"));
  ASSERT_TRUE(script);
  const std::string hostile = "\" & CreateObject(\"x\") & \"";
  // The value is bound after compiling, so its quotes can't end a literal and its call is never
  // parsed. The script's Subject finds the name SUBJECT without regard to case, and the search,
  // which ignores case too, finds the word in the text and returns 1.
  script->setValue("SUBJECT", Value::text(hostile));
  CallResult r = script->call("ZV_Execute");
  ASSERT_TRUE(r.ok) << r.error.message;
  EXPECT_EQ(zv::script::resultCode(r.value), 1);

  // An argument takes another way into the script than setValue. Comparing the whole text and its
  // length shows that no quote was dropped, doubled or escaped on the way.
  auto echo = compileOk("Function Echo(s)\r\n Echo = \"[\" & s & \"]\" & Len(s)\r\nEnd Function\r\n");
  ASSERT_TRUE(echo);
  CallResult e = echo->call("Echo", {Value::text(hostile)});
  ASSERT_TRUE(e.ok) << e.error.message;
  EXPECT_EQ(e.value.toText(), "[" + hostile + "]" + std::to_string(hostile.size()));
}

TEST(CriteriaScriptWrapper, PlaceholdersAreSlotsNotSourceText) {
  const std::vector<std::string> tokens = {"%SUBJECT%", "%SENDER%", "%IPADDRESS%"};
  const std::string hostile = "\" & CreateObject(\"x\") & \"";
  const std::string body =
      "If InStr(1, \"[%SUBJECT%]\", \"createobject\", 1) > 0 Then FilterResult = 1\r\n"
      "ZVResultData = \"<%SENDER%|%IPADDRESS%>\" & Len(%SUBJECT%)";
  std::vector<ScriptError> errors;
  // The tokens have to be known when compiling, since that is when each one becomes a slot,
  // whether it stands inside a quoted text or bare as in Len(%SUBJECT%). The values are filled in
  // afterwards and so play no part in parsing.
  auto script = Script::compile(wrapped(body), errors, {}, tokens);
  ASSERT_TRUE(script) << errors[0].message;
  script->setPlaceholder("%SUBJECT%", hostile);
  script->setPlaceholder("%SENDER%", "a@b.example");
  CallResult r = script->call("ZV_Execute");
  ASSERT_TRUE(r.ok) << r.error.message;
  EXPECT_EQ(zv::script::resultCode(r.value), 1);
  // %IPADDRESS% is never given a value and reads as empty text, which leaves nothing between the
  // bar and the closing bracket. ZV_Execute has to run first, because the body assigns
  // ZVResultData there.
  EXPECT_EQ(script->call("ZV_GetResultData").value.toText(), "<a@b.example|>" + std::to_string(hostile.size()));

  // Without substitution the tokens are plain text, and unquoted they are
  // no valid script.
  auto raw = compileOk("Function F()\r\n F = \"%SUBJECT%\"\r\nEnd Function\r\n");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->call("F").value.toText(), "%SUBJECT%");
  // The same line is refused without the token list and accepted with it, so a check before saving
  // a script needs the same tokens as the later compile.
  EXPECT_FALSE(zv::script::checkScript("x = %SUBJECT%\n").empty());
  EXPECT_TRUE(zv::script::checkScript("x = %SUBJECT%\n", tokens).empty());
}

TEST(CriteriaScriptCompile, RefusedAndBrokenScriptsReportTheirLine) {
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"Function F()\n  Dim o\n  o = CreateObject(\"WScript.Shell\")\nEnd Function\n", 3, "Objects are not allowed: 'CreateObject'"},
      {"x = 1\nSet o = GetObject(\"winmgmts:\")\n", 2, "'Set' is not supported"},
      {"x = GetObject(\"a\")\n", 1, "Objects are not allowed: 'GetObject'"},
      {"x = Eval(\"1+1\")\n", 1, "Dynamic code is not allowed: 'Eval'"},
      {"\n\nExecute \"x = 1\"\n", 3, "Dynamic code is not allowed: 'Execute'"},
      {"ExecuteGlobal \"x = 1\"\n", 1, "Dynamic code is not allowed: 'ExecuteGlobal'"},
      {"x = a.b\n", 1, "Object member access is not allowed"},
      {"x = Err.Number\n", 1, "'Err' is not supported"},
      {"x = MsgBox(\"hi\")\n", 1, "'MsgBox' is not supported"},
      {"x = Chr(65)\n", 1, "'Chr' is not supported"},
      {"For i = 1 To 3\nNext\n", 1, "'For' is not supported"},
      {"Do\nLoop\n", 1, "'Do' is not supported"},
      {"x = Unknown(1)\n", 1, "Unknown function or sub: 'Unknown'"},
      {"x = 1 ^ 2\n", 1, "Invalid character '^'"},
      {"If x Then\n y = 1\n", 3, "Unexpected end of script"},
      {"Function F()\nIf 1 Then\nEnd Function\n", 3, "Expected 'If'"},
      {"x = \"open\n", 1, "Unterminated string constant"},
      {"x = Left(\"a\")\n", 1, "Wrong number of arguments: 'Left'"},
      {"Function F(a)\nEnd Function\nx = F(1, 2)\n", 3, "Wrong number of arguments: 'F'"},
      {"Sub S()\n Exit Function\nEnd Sub\n", 2, "Invalid 'Exit Function'"},
      {"Function F()\nFunction G()\nEnd Function\nEnd Function\n", 2, "Procedures cannot be nested"},
      {"x = [ZV_SUBJECT]\n", 1, "Invalid character '['"},
      {"x = (1 + 2\n", 1, "Expected ')'"},
      {"x = 1 2\n", 1, "Expected end of statement"},
      {"Dim If\n", 1, "'If' cannot be used as a name"},
      {"x = 1\nF = 2\nFunction F()\nEnd Function\n", 2, "Illegal assignment: 'f'"},
      {"Function F()\n G = 1\nEnd Function\nSub G()\nEnd Sub\n", 2, "Illegal assignment: 'g'"},
      {"Sub S()\n Dim S\nEnd Sub\n", 2, "Illegal assignment: 's'"},
      {"Function F()\nEnd Function\nFunction f()\nEnd Function\n", 3, "Name redefined: 'f'"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptError> errors = zv::script::checkScript(c.text);
    // One error is expected per script, even where the rest of the text is broken too. The check
    // has to stop the test, because the next lines read errors[0].
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(errors[0].line, c.line) << c.text;
    EXPECT_EQ(errors[0].message, c.message) << c.text;
  }
  // The engine's own wrapper and an empty script have to pass, or the refusals above could come
  // from a check that turns everything down.
  EXPECT_TRUE(zv::script::checkScript(wrapped("If CriteriaMet(1,\"x\") Then FilterResult = 1")).empty());
  EXPECT_TRUE(zv::script::checkScript("").empty());
}

// A failing statement is abandoned whole, so in Resumed the division leaves x empty and IsEmpty(x)
// adds True. The setting ends with its procedure: Plain, called after Resumed on the same script,
// fails as usual.
TEST(CriteriaScriptErrors, OnErrorResumeNextAndGoToZero) {
  auto script = compileOk(
      "Function Resumed()\n"
      "  On Error Resume Next\n"
      "  x = 1 / 0\n"
      "  y = \"a\" + 1\n"
      "  Resumed = \"went on\" & IsEmpty(x)\n"
      "End Function\n"
      "Function Plain()\n"
      "  Plain = 1\n"
      "  x = 1 / 0\n"
      "  Plain = 2\n"
      "End Function\n"
      "Function Off()\n"
      "  On Error Resume Next\n"
      "  x = 1 / 0\n"
      "  On Error GoTo 0\n"
      "  x = 1 / 0\n"
      "  Off = 3\n"
      "End Function\n"
      "Function Inner()\n"
      "  Inner = 1\n"
      "  x = CLng(\"no\")\n"
      "  Inner = 2\n"
      "End Function\n"
      "Function Outer()\n"
      "  On Error Resume Next\n"
      "  Outer = \"start\"\n"
      "  Outer = Inner()\n"
      "  Outer = Outer & \"-after\"\n"
      "End Function\n");
  ASSERT_TRUE(script);
  CallResult resumed = script->call("Resumed");
  ASSERT_TRUE(resumed.ok) << resumed.error.message;
  EXPECT_EQ(resumed.value.toText(), "went onTrue");

  CallResult plain = script->call("Plain");
  EXPECT_FALSE(plain.ok);
  EXPECT_EQ(plain.error.line, 9);
  EXPECT_EQ(plain.error.message, "Division by zero");

  CallResult off = script->call("Off");
  EXPECT_FALSE(off.ok);
  EXPECT_EQ(off.error.line, 16);

  // The failing callee ends at its error; the caller resumes after the call.
  CallResult outer = script->call("Outer");
  ASSERT_TRUE(outer.ok) << outer.error.message;
  // Inner had already set its result to 1, but a callee that fails returns nothing, so the
  // assignment in Outer is skipped and "start" stays.
  EXPECT_EQ(outer.value.toText(), "start-after");
}

TEST(CriteriaScriptErrors, MissingFunctionAndWrongArguments) {
  auto script = compileOk(wrapped("FilterResult = 1"));
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->hasProcedure("zv_execute"));
  EXPECT_FALSE(script->hasProcedure("Main"));
  EXPECT_FALSE(script->call("Main").ok);
  // The number of arguments given from outside can't be checked when compiling, so a call with one
  // argument for two parameters fails when it is made.
  EXPECT_FALSE(script->call("CriteriaMet", {Value::integer(1)}).ok);
}

TEST(CriteriaScriptLimits, StepBudgetAndDepthEndRunawayScripts) {
  const char* forever =
      "Function Spin(n)\n"
      "  On Error Resume Next\n"
      "  Spin = Spin(n + 1)\n"
      "End Function\n"
      "Function Wide(n)\n"
      "  On Error Resume Next\n"
      "  If n > 0 Then Wide = Wide(n - 1) + Wide(n - 1) Else Wide = 1\n"
      "End Function\n";
  // Limits are handed over when compiling and hold for the later calls of that script. Spin goes
  // deep with few steps and Wide(40) takes many steps within 50 levels, so each function runs into
  // a different limit.
  Limits limits;
  limits.maxDepth = 50;
  limits.maxSteps = 100000;
  auto script = compileOk(forever, limits);
  ASSERT_TRUE(script);
  CallResult deep = script->call("Spin", {Value::integer(0)});
  EXPECT_FALSE(deep.ok);
  // Every level of Spin asks to resume after errors, yet the error still reaches the caller:
  // running out of depth can't be resumed either.
  EXPECT_EQ(deep.error.message, "Out of stack space");

  // 2^40 calls: bounded by the step budget, not by the depth, and not
  // resumable.
  CallResult wide = script->call("Wide", {Value::integer(40)});
  EXPECT_FALSE(wide.ok);
  EXPECT_EQ(wide.error.message, "Step budget exceeded");

  // The budget is per call: a small run afterwards still works.
  CallResult small = script->call("Wide", {Value::integer(3)});
  ASSERT_TRUE(small.ok) << small.error.message;
  // Wide(0) is 1 and each level doubles it, giving 2, 4 and 8. It runs on the script that has just
  // failed twice, so a limit error leaves the script usable.
  EXPECT_EQ(small.value.toText(), "8");

  // A text doubled in a recursion hits the text limit, not the memory.
  auto grow = compileOk("Function Grow(s, n)\n  If n = 0 Then Grow = Len(s) Else Grow = Grow(s & s, n - 1)\nEnd Function\n");
  ASSERT_TRUE(grow);
  CallResult big = grow->call("Grow", {Value::text("x"), Value::integer(40)});
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error.message, "Out of string space");
  // Two characters doubled three times make 16, which shows that the same function works while its
  // text stays small.
  EXPECT_EQ(grow->call("Grow", {Value::text("ab"), Value::integer(3)}).value.toText(), "16");

  // Deep nesting in the source is refused when compiled, not run.
  std::string nested = "x = " + std::string(500, '(') + "1" + std::string(500, ')') + "\n";
  std::vector<ScriptError> errors = zv::script::checkScript(nested);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Expression nested too deeply");
}

}  // namespace

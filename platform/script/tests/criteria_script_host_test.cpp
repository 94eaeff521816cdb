// The criteria-script command-line host, run as administrators run it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

// The function-local static is built on the first call, so every test in the process shares one
// folder; script names must differ between tests that need different text.
const std::string& folder() {
  static const std::string path = testsupport::MakeTempFolder("criteria-script-host");
  return path;
}

// ZV_APP_DIR has to be a string literal macro, since it is joined to the program name by literal
// concatenation. Each call names the same output.txt, so calls must not overlap.
testsupport::ProgramResult host(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZV_APP_DIR "/criteria-script"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv, folder() + "/output.txt", 60000);
}

std::string script(const std::string& name, const std::string& text) {
  std::string path = folder() + "/" + name;
  testsupport::WriteBytes(path, text);
  return path;
}

const char kWrapped[] =
    "Dim ZVResultData\r\nZVResultData = \"SCRIPT\"\r\nFunction ZV_GetResultData()\r\n"
    "ZV_GetResultData=ZVResultData\r\nEnd Function\r\nFunction CriteriaMet(Value,Condition)\r\n"
    "\tCriteriaMet=(Value<>0)\r\nEnd Function\r\nFunction ZV_Execute\r\n\tFilterResult=0\r\n"
    "If CriteriaMet(1,\"win\") And InStr(Subject, \"win\") > 0 Then FilterResult = 1\r\n"
    "ZV_Execute = FilterResult\r\nEnd Function\r\n"
    "Function Greet(name, times)\r\n  Greet = \"Hello \" & name & \" x\" & times * 2\r\nEnd Function\r\n"
    "Function Broken(n)\r\n  Broken = 1 / n\r\nEnd Function\r\n"
    "Function Quoted()\r\n  Quoted = \"[%NAME%]\"\r\nEnd Function\r\n";

TEST(CriteriaScriptHost, CheckPrintsCompileErrorsWithLines) {
  std::string good = script("good.zvs", kWrapped);
  testsupport::ProgramResult ok = host({"check", good});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.output, good + ": no errors\n");

  std::string bad = script("bad.zvs", "Function F()\r\n  F = 1\r\n  Set o = CreateObject(\"WScript.Shell\")\r\nEnd Function\r\n");
  testsupport::ProgramResult refused = host({"check", bad});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output, bad + "(3): 'Set' is not supported\n");

  testsupport::ProgramResult missing = host({"check", folder() + "/none.zvs"});
  EXPECT_NE(missing.exitCode, 0);
  // The host writes this message to std::cerr, so the check relies on RunProgram capturing that
  // stream too.
  EXPECT_NE(missing.output.find("cannot read"), std::string::npos);
}

TEST(CriteriaScriptHost, RunPrintsTheFunctionValue) {
  std::string path = script("run.zvs", kWrapped);
  // Arguments arrive as strings: "3" * 2 becomes 6 before & joins it, giving "x6". The bindings
  // holding quotes and CreateObject must stay plain text; the Subject one still contains "win",
  // hence 1.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string output;
  } cases[] = {
      {{"run", path, "Greet", "Ann", "3"}, 0, "Hello Ann x6\n"},
      {{"run", "--value", "Subject=you win", path, "ZV_Execute"}, 0, "1\n"},
      {{"run", "--value", "Subject=no luck", path, "zv_execute"}, 0, "0\n"},
      {{"run", "--value", "Subject=\" & CreateObject(\"x\") & \" win", path, "ZV_Execute"}, 0, "1\n"},
      {{"run", path, "ZV_GetResultData"}, 0, "SCRIPT\n"},
      {{"run", "--placeholder", "%NAME%=\" & CreateObject(\"x\") & \"", path, "Quoted"}, 0,
       "[\" & CreateObject(\"x\") & \"]\n"},
      {{"run", path, "Broken", "0"}, 2, path + "(18): run-time error: Division by zero\n"},
      {{"run", path, "Missing"}, 2, path + "(0): run-time error: No function or sub named 'Missing'\n"},
      {{"run", path, "Greet", "only one"}, 2, path + "(14): run-time error: Wrong number of arguments: 'Greet'\n"},
  };
  for (const auto& c : cases) {
    testsupport::ProgramResult r = host(c.args);
    // The label needs at least three arguments in each case.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[2];
    EXPECT_EQ(r.output, c.output) << c.args[2];
  }
  // With no function named, argc is 3, which passes the first count check; the later argc - i < 2
  // test returns 64.
  EXPECT_EQ(host({"run", path}).exitCode, 64);
  EXPECT_EQ(host({"frobnicate", path}).exitCode, 64);
}

}  // namespace

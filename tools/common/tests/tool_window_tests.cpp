// The tool window front: a test window driven with the console protocol's
// requests, in this process (ToolSession) and through --ui=script as a
// child.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "testsupport/processes.h"
#include "tools/common/tests/tool_test_home.h"
#include "tools/common/tests/probe/test_window.h"
#include "tools/common/tool_window.h"

namespace {

using zv::Json;
namespace tools = zv::tools;


// Drives a probe window with JSON requests and checks the JSON replies: through ToolSession in
// this process, through ToolWebSession over such a session, and through the probe program run from
// a shell. A request text becomes a Json value in request(), handle() returns the reply, and at(),
// text() and control() pull single fields out of it. The session keeps its state between requests,
// so the steps of a test depend on their order. askOnLoad is captured by value because the factory
// may be called after probeSpec has returned.
tools::ToolWindowSpec probeSpec(bool askOnLoad = false) {
  return {.name = "Probe Tool", .makeMainWindow = [askOnLoad] { return tooltest::newProbeWindow(askOnLoad); }};
}

// A text that does not parse is recorded as a failure and becomes a null Json, so the test goes on
// to its next checks. ASSERT_TRUE could not be used here, since it needs a function that returns
// void.
Json request(const std::string& text) {
  std::string why;
  auto parsed = zv::parseJson(text, &why);
  EXPECT_TRUE(parsed) << why << ": " << text;
  return parsed ? *parsed : Json::null();
}

// Walks one part of the path at a time: "prompts.0.text" takes the member prompts, then its item
// 0, then that item's member text. The result points into value, so value must outlive it, and it
// is null as soon as a part is not found.
const Json* at(const Json& value, const std::string& dotted) {
  const Json* here = &value;
  size_t start = 0;
  while (here && start <= dotted.size()) {
    size_t dot = dotted.find('.', start);
    std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // A part made only of digits is an array index. On anything but an array, or past the last
    // item, it ends the walk with null, so a member whose name is all digits cannot be reached.
    if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos) {
      size_t index = std::stoul(part);
      here = here->kind == Json::Kind::Array && index < here->items.size() ? &here->items[index] : nullptr;
    } else {
      here = here->member(part);
    }
    // The last part has no dot after it. Without this break, npos + 1 would wrap to 0 and the walk
    // would start over at the first part.
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return here;
}

// Strings come back without quotes and other values as JSON text, so true reads "true" and an
// empty array "[]". A path that is not there gives "<missing>", which keeps it apart from an empty
// string.
std::string text(const Json& value, const std::string& dotted) {
  const Json* found = at(value, dotted);
  if (!found) return "<missing>";
  if (found->kind == Json::Kind::String) return found->text;
  return zv::writeJson(*found);
}

// The caption or value of a control of the main window in a reply.
std::string control(const Json& reply, const std::string& name, const char* field = "label") {
  // Looks under form only. The controls of a waiting dialog are under pending.form and are read
  // with text() and a path such as pending.form.controls.0.value.
  const Json* controls = at(reply, "form.controls");
  if (!controls) return "<no form>";
  for (const auto& c : controls->items)
    if (text(c, "name") == name) return text(c, field);
  return "<no control>";
}

TEST(ToolWindow, FirstRequestLoadsTheWindow) {
  tools::ToolSession session(probeSpec());
  Json reply = session.handle(request(R"({"do":"window"})"));
  EXPECT_EQ(text(reply, "ok"), "true") << zv::writeJson(reply);
  EXPECT_EQ(text(reply, "form.name"), "frmProbe");
  EXPECT_EQ(text(reply, "form.title"), "Probe Window");
  EXPECT_EQ(control(reply, "lblStatus"), "loaded");
  EXPECT_EQ(control(reply, "cboChoice", "items"), R"(["Alpha","Beta"])");
  EXPECT_EQ(text(reply, "prompts"), "[]");
  // Compared with nullptr because the member must be absent: a null or false value would still
  // give a pointer and fail here.
  EXPECT_EQ(at(reply, "pending"), nullptr);
  EXPECT_EQ(at(reply, "closed"), nullptr);
}

// Each block makes its own session, because the load and its box come with a session's first
// request.
TEST(ToolWindow, LoadPromptsInTheFirstReply) {
  {
    tools::ToolSession session(probeSpec(true));
    Json reply = session.handle(request(R"({"do":"window"})"));
    // The reply comes back while the box is still open, so the box is under pending. Once
    // answered, it is listed under prompts together with its answer.
    EXPECT_EQ(text(reply, "pending.kind"), "message");
    EXPECT_EQ(text(reply, "pending.text"), "Loaded");
    EXPECT_EQ(text(reply, "pending.title"), "Probe");
    reply = session.handle(request(R"({"do":"answer","answer":"ok"})"));
    EXPECT_EQ(text(reply, "prompts.0.text"), "Loaded");
    EXPECT_EQ(text(reply, "prompts.0.answer"), "ok");
    EXPECT_EQ(control(reply, "lblStatus"), "loaded");
  }
  {
    // The first request's answers go to the load first, then to its own prompts.
    tools::ToolSession session(probeSpec(true));
    Json reply = session.handle(request(R"({"do":"press","control":"cmdAsk","answers":["ok","yes"]})"));
    EXPECT_EQ(text(reply, "ok"), "true") << zv::writeJson(reply);
    // The answers are used in order: "ok" goes to the load's box and "yes" to the box of cmdAsk,
    // which is why the status ends as "yes" and not "loaded".
    EXPECT_EQ(text(reply, "prompts.0.text"), "Loaded");
    EXPECT_EQ(text(reply, "prompts.1.text"), "Do you want to go on?");
    EXPECT_EQ(text(reply, "prompts.1.answer"), "yes");
    EXPECT_EQ(control(reply, "lblStatus"), "yes");
  }
}

// One session runs through the whole test, so later checks rely on what earlier steps left in the
// window, above all the text of lblStatus.
TEST(ToolWindow, SetPressAndBoxes) {
  tools::ToolSession session(probeSpec());
  Json reply = session.handle(request(R"({"do":"set","control":"txtName","value":"Alice"})"));
  EXPECT_EQ(control(reply, "txtName", "value"), "Alice");
  // The control is named by a text here, not by an internal name; "Input" further down is used the
  // same way beside cmdInput.
  reply = session.handle(request(R"({"do":"set","control":"An option","value":"1"})"));
  EXPECT_EQ(control(reply, "lblStatus"), "option on");
  reply = session.handle(request(R"({"do":"set","control":"cboChoice","value":"Beta"})"));
  // The choice is set by its text but reported by its index from 0: Beta is the second of Alpha
  // and Beta, so 1.
  EXPECT_EQ(control(reply, "cboChoice", "selected"), "1");
  reply = session.handle(request(R"({"do":"set","control":"lstItems","value":"two"})"));
  EXPECT_EQ(control(reply, "lstItems", "selected"), "1");

  // A multi-select list view: a list of rows selects exactly those; a
  // double click names its rows.
  reply = session.handle(request(R"({"do":"set","control":"lvwRows","value":["r1","Row r3"]})"));
  EXPECT_EQ(control(reply, "lvwRows", "rows.0.selected"), "true");
  // A row that is not selected has no selected member at all, so the expected text is "<missing>"
  // and not "false".
  EXPECT_EQ(control(reply, "lvwRows", "rows.1.selected"), "<missing>");
  EXPECT_EQ(control(reply, "lvwRows", "rows.2.selected"), "true");
  reply = session.handle(request(R"({"do":"activate","control":"lvwRows","rows":["r2"]})"));
  EXPECT_EQ(control(reply, "lblStatus"), "activated: r2");
  reply = session.handle(request(R"({"do":"activate","control":"lvwRows","rows":["r9"]})"));
  // No row is called r9, so the request is refused. The status still reads "activated: r2" in the
  // check after the next press, which shows that the refusal changed nothing.
  EXPECT_EQ(text(reply, "ok"), "false");

  // A box pending, then answered.
  reply = session.handle(request(R"({"do":"press","control":"cmdAsk"})"));
  EXPECT_EQ(text(reply, "pending.kind"), "message");
  EXPECT_EQ(text(reply, "pending.buttons"), "yesno");
  EXPECT_EQ(text(reply, "pending.icon"), "question");
  // The press is still waiting inside its box, so the status keeps its earlier text until the
  // answer arrives.
  EXPECT_EQ(control(reply, "lblStatus"), "activated: r2");
  reply = session.handle(request(R"({"do":"answer","answer":"no"})"));
  EXPECT_EQ(at(reply, "pending"), nullptr);
  EXPECT_EQ(control(reply, "lblStatus"), "no");

  // A pending box takes its cancel choice when another request comes.
  session.handle(request(R"({"do":"press","control":"cmdAsk"})"));
  reply = session.handle(request(R"({"do":"set","control":"txtName","value":"Bob"})"));
  // For a yes/no box the cancel choice is "no". The forced answer is reported in the reply to the
  // new request, which is then carried out as usual.
  EXPECT_EQ(text(reply, "prompts.0.answer"), "no");
  EXPECT_EQ(control(reply, "txtName", "value"), "Bob");

  // An input box answered with a text, and cancelled.
  reply = session.handle(request(R"({"do":"press","control":"Input","answers":[{"text":"Carol"}]})"));
  // An input box takes an object with a text as its answer, while a plain "cancel" closes it
  // without one.
  EXPECT_EQ(control(reply, "lblStatus"), "input: Carol");
  reply = session.handle(request(R"({"do":"press","control":"cmdInput","answers":["cancel"]})"));
  EXPECT_EQ(control(reply, "lblStatus"), "input cancelled");

  // What a user cannot do.
  reply = session.handle(request(R"({"do":"press","control":"cmdNothing"})"));
  EXPECT_EQ(text(reply, "ok"), "false");
  EXPECT_EQ(text(reply, "error"), "the window \"frmProbe\" has no control \"cmdNothing\"");
  // Every box opened so far has been answered by now, so an answer finds nothing to go to.
  reply = session.handle(request(R"({"do":"answer","answer":"yes"})"));
  EXPECT_EQ(text(reply, "error"), "no prompt waits for an answer");
  // A plain session refuses select; the web session in a later test accepts it.
  reply = session.handle(request(R"({"do":"select","path":[]})"));
  EXPECT_EQ(text(reply, "ok"), "false");
}

TEST(ToolWindow, DialogAnsweredOrPending) {
  tools::ToolSession session(probeSpec());
  // Answered in advance: the dialog's own box and then its OK.
  Json reply = session.handle(request(
      R"({"do":"press","control":"cmdDialog","answers":[{"press":"cmdOK"},"ok",{"set":{"txtValue":"v1"},"press":"cmdOK"}]})"));
  EXPECT_EQ(text(reply, "ok"), "true") << zv::writeJson(reply);
  // The first answer presses OK with no value entered, so the dialog asks "Enter a value."; "ok"
  // closes that box, and the third answer sets v1 and presses OK again. The dialog is therefore
  // prompt 0 and its box prompt 1.
  EXPECT_EQ(text(reply, "prompts.0.kind"), "form");
  EXPECT_EQ(text(reply, "prompts.1.text"), "Enter a value.");
  EXPECT_EQ(control(reply, "lblStatus"), "dialog: v1");

  // Pending: set and press name the dialog by its id.
  reply = session.handle(request(R"({"do":"press","control":"cmdDialog"})"));
  // An ASSERT, because the id read below is pasted into the next requests; without a waiting form
  // it would be "<missing>" and they would not parse.
  ASSERT_EQ(text(reply, "pending.kind"), "form");
  EXPECT_EQ(text(reply, "pending.form.name"), "frmProbeDialog");
  // text() gives the id as JSON text, and it goes into the requests without quotes, as a number.
  std::string dialog = text(reply, "pending.form.id");
  reply = session.handle(request(R"({"do":"set","form":)" + dialog + R"(,"control":"txtValue","value":"v2"})"));
  EXPECT_EQ(text(reply, "pending.form.controls.0.value"), "v2");
  reply = session.handle(request(R"({"do":"press","form":)" + dialog + R"(,"control":"OK"})"));
  EXPECT_EQ(at(reply, "pending"), nullptr);
  EXPECT_EQ(control(reply, "lblStatus"), "dialog: v2");

  // A request on the main window closes a waiting dialog with its close box.
  session.handle(request(R"({"do":"press","control":"cmdDialog"})"));
  reply = session.handle(request(R"({"do":"press","control":"cmdAsk","answers":["yes"]})"));
  // The waiting dialog is closed with "cancel" before the press is carried out, so it does not use
  // up the "yes" in the list, which goes to the box of cmdAsk.
  EXPECT_EQ(text(reply, "prompts.0.answer"), "cancel");
  EXPECT_EQ(control(reply, "lblStatus"), "yes");
  reply = session.handle(request(R"({"do":"press","form":99,"control":"cmdOK"})"));
  EXPECT_EQ(text(reply, "error"), "no form 99 waits for input");

  // The web console's cancel of an abandoned prompt.
  session.handle(request(R"({"do":"press","control":"cmdDialog"})"));
  reply = session.cancelPending();
  EXPECT_EQ(at(reply, "pending"), nullptr);
  // The dialog's caller runs on to its end after the cancel, as the status it writes shows.
  EXPECT_EQ(control(reply, "lblStatus"), "dialog cancelled");
}

TEST(ToolWindow, ClosedWhenTheMainWindowCloses) {
  tools::ToolSession session(probeSpec());
  Json reply = session.handle(request(R"({"do":"press","control":"Close"})"));
  EXPECT_EQ(text(reply, "closed"), "true");
  // A closed window has no form to describe, so the member is absent. Later requests get an error
  // reply instead of loading the window again.
  EXPECT_EQ(at(reply, "form"), nullptr);
  EXPECT_TRUE(session.closed());
  reply = session.handle(request(R"({"do":"window"})"));
  EXPECT_EQ(text(reply, "error"), "the window has closed");
}

TEST(ToolWindow, TheWebRenderersView) {
  tools::ToolSession session(probeSpec());
  // Works over the session above and shows the main window itself as a pending form, where a plain
  // session has nothing pending.
  tools::ToolWebSession web(session);
  // The renderer asks for the tree first: the main window waits as a form.
  Json reply = web.handle(request(R"({"do":"tree"})"));
  EXPECT_EQ(text(reply, "nodes"), "[]");
  EXPECT_EQ(text(reply, "pending.kind"), "form");
  EXPECT_EQ(text(reply, "pending.form.name"), "frmProbe");
  // The id is read once and used to the end of the test, since it stays the same while the window
  // is open, also after a box was shown over it.
  std::string id = text(reply, "pending.form.id");
  reply = web.handle(request(R"({"do":"set","form":)" + id + R"(,"control":"txtName","value":"Dora"})"));
  // Controls are found by position here: index 1 is txtName.
  EXPECT_EQ(text(reply, "pending.form.controls.1.value"), "Dora");
  // A box over it, then the window again.
  reply = web.handle(request(R"({"do":"press","form":)" + id + R"(,"control":"cmdAsk"})"));
  EXPECT_EQ(text(reply, "pending.kind"), "message");
  reply = web.handle(request(R"({"do":"answer","answer":"yes"})"));
  // When the box is answered, the main window becomes the pending form again, so pending does not
  // disappear as it does with a plain session.
  EXPECT_EQ(text(reply, "pending.form.name"), "frmProbe");
  EXPECT_EQ(control(reply, "lblStatus"), "yes");
  reply = web.handle(request(R"({"do":"select","path":["Probe Tool"]})"));
  EXPECT_EQ(text(reply, "pending.form.name"), "frmProbe");
  reply = web.handle(request(R"({"do":"answer","answer":"ok"})"));
  // The main window waits as a form but does not take "ok" as an answer; "cancel" is the one that
  // acts as its close box.
  EXPECT_EQ(text(reply, "error"), "no prompt waits for an answer");
  // The close box: refused while the window says so, then it closes.
  web.handle(request(R"({"do":"set","form":)" + id + R"(,"control":"chkKeepOpen","value":"1"})"));
  reply = web.handle(request(R"({"do":"answer","answer":"cancel"})"));
  // With chkKeepOpen set the window refuses to close, so the same form is pending again and the
  // session stays open. The box has to be cleared before the next cancel can succeed.
  EXPECT_EQ(text(reply, "pending.form.name"), "frmProbe");
  EXPECT_FALSE(web.closed());
  web.handle(request(R"({"do":"set","form":)" + id + R"(,"control":"chkKeepOpen","value":"0"})"));
  reply = web.handle(request(R"({"do":"answer","answer":"cancel"})"));
  EXPECT_EQ(text(reply, "closed"), "true");
  EXPECT_EQ(at(reply, "pending"), nullptr);
  EXPECT_TRUE(web.closed());
}

TEST(ToolWindow, ArgumentsOfTheFront) {
  const char* args[] = {"tool", "--ui=script", "pw", "STANDARD"};
  // The count includes the program name, which is not among the parsed arguments. The cast is
  // needed because the parser takes char** as main receives it.
  tools::ToolArguments parsed = tools::parseToolArguments(4, const_cast<char**>(args));
  EXPECT_TRUE(parsed.uiGiven);
  EXPECT_EQ(parsed.ui, tools::UiMode::Script);
  EXPECT_EQ(parsed.args, (std::vector<std::string>{"pw", "STANDARD"}));
  EXPECT_EQ(tools::joinedCommandLine(parsed.args), "pw STANDARD");
  const char* later[] = {"tool", "pw", "--ui=script"};
  parsed = tools::parseToolArguments(3, const_cast<char**>(later));
  // After a plain argument, --ui=script is no longer read as an option: it stays in args, which
  // makes two, and the mode remains Web.
  EXPECT_FALSE(parsed.uiGiven);
  EXPECT_EQ(parsed.ui, tools::UiMode::Web);
  EXPECT_EQ(parsed.args.size(), 2u);
  const char* wrong[] = {"tool", "--ui=curses"};
  // An unknown mode is reported through the error text of the result.
  EXPECT_FALSE(tools::parseToolArguments(2, const_cast<char**>(wrong)).error.empty());
}

TEST(ToolWindow, ScriptFrontAsAProgram) {
  std::string input = tooltest::home("requests.txt");
  {
    // Six requests and a blank line go in. Five replies are expected: the blank line gets none,
    // and the last request comes after the window has closed.
    FILE* f = std::fopen(input.c_str(), "w");
    std::fputs("{\"do\":\"window\"}\n\n"
               "{\"do\":\"press\",\"control\":\"cmdAsk\"}\n"
               "{\"do\":\"answer\",\"answer\":\"yes\"}\n"
               "{\"do\":\"tree\"}\n"
               "{\"do\":\"press\",\"control\":\"cmdClose\"}\n"
               "{\"do\":\"window\"}\n",
               f);
    // Closing writes out the buffered text, so it must happen before the program reads the file.
    std::fclose(f);
  }
  std::string output = tooltest::home("replies.txt");
  auto result = testsupport::RunProgram({"/bin/sh", "-c", std::string(TOOL_WINDOW_PROBE) + " --ui=script load-box < " + input},
                                        output, 60000);
  // The unknown request makes the exit code 1; the program ends at the close.
  EXPECT_EQ(result.exitCode, 1) << result.output;
  std::vector<Json> replies;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    // Output lines that are not JSON are passed over, so only replies are counted.
    auto parsed = zv::parseJson(line);
    if (parsed) replies.push_back(*parsed);
  }
  // An ASSERT, because the checks below index the list up to 4.
  ASSERT_EQ(replies.size(), 5u) << result.output;
  EXPECT_EQ(text(replies[0], "pending.text"), "Loaded");
  // The next request cancels the load's box, then asks its own.
  EXPECT_EQ(text(replies[1], "prompts.0.answer"), "ok");
  EXPECT_EQ(text(replies[1], "pending.text"), "Do you want to go on?");
  EXPECT_EQ(control(replies[2], "lblStatus"), "yes");
  // The script front runs a plain session, which does not know tree; this is the failed request
  // behind the exit code.
  EXPECT_EQ(text(replies[3], "ok"), "false");
  EXPECT_EQ(text(replies[4], "closed"), "true");

  // The quotes round EOF keep the shell from expanding anything in the here-document.
  auto notJson = testsupport::RunProgram({"/bin/sh", "-c", std::string(TOOL_WINDOW_PROBE) + " --ui=script <<'EOF'\nnot json\nEOF"},
                                         output, 60000);
  EXPECT_EQ(notJson.exitCode, 1);
  EXPECT_NE(notJson.output.find("the request line is not JSON"), std::string::npos);
  auto wrongUi = testsupport::RunProgram({TOOL_WINDOW_PROBE, "--ui=other"}, output, 60000);
  // A wrong --ui value ends with 2, which tells it apart from the 1 of a failed request.
  EXPECT_EQ(wrongUi.exitCode, 2);
}

}  // namespace

// A tool's main window served with the console protocol.
#include "tools/common/tool_window.h"

#include <signal.h>

#include <deque>
#include <iostream>

#include "platform/console/console_host.h"
#include "platform/console/errors.h"
#include "platform/console/model_json.h"
#include "platform/console/snapin.h"
#include "platform/console/user_input.h"

namespace zv::tools {

using zv::console::Console;
using zv::console::ConsoleHost;
using zv::console::Form;
using zv::console::RequestError;

namespace {

constexpr char kToolGuid[] = "{8C1D4E52-7B3A-4F06-9E2D-5A61B0C3D7F4}";
constexpr char kToolNodeGuid[] = "{8C1D4E53-7B3A-4F06-9E2D-5A61B0C3D7F4}";
// A waiting prompt that its cancel choice does not close is given up here.
constexpr int kMaxCancels = 100;

// The host model loads a console snap-in before any work: a tool has one
// of its own with a top node and nothing else.
class ToolSnapIn : public zv::console::SnapIn {
 public:
  explicit ToolSnapIn(const std::string& name)
      : SnapIn(zv::console::SnapInInfo{.guid = kToolGuid, .name = name, .standalone = true}) {
    DeclareStaticNode(zv::console::NodeTypeSpec{.name = "nodTool", .guid = kToolNodeGuid, .displayName = name});
  }
};

class ToolSnapIns : public zv::console::SnapInProvider {
 public:
  explicit ToolSnapIns(std::string name) : name_(std::move(name)) {}
  std::string consoleGuid() override { return kToolGuid; }
  std::unique_ptr<zv::console::SnapIn> create(std::string_view guid, std::string& why) override {
    if (guid == kToolGuid) return std::make_unique<ToolSnapIn>(name_);
    why = "a tool loads no other snap-in";
    return nullptr;
  }
  std::vector<std::string> extensionsOf(std::string_view, zv::console::ExtensionKind) override { return {}; }

 private:
  std::string name_;
};

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

const Json& required(const Json& request, const char* name) {
  const Json* value = request.member(name);
  if (!value) throw RequestError(std::string("the request has no ") + quoted(name));
  return *value;
}

std::string textOf(const Json& request, const char* name) {
  const Json& value = required(request, name);
  if (value.kind != Json::Kind::String) throw RequestError(quoted(name) + " is a text");
  return value.text;
}

std::vector<std::string> rowsOf(const Json& request) {
  const Json& value = required(request, "rows");
  if (value.kind != Json::Kind::Array) throw RequestError("\"rows\" is a list of rows");
  std::vector<std::string> out;
  for (const auto& row : value.items) {
    if (row.kind != Json::Kind::String) throw RequestError("a row of a control is its key or the text of its first column");
    out.push_back(row.text);
  }
  return out;
}

std::deque<Json> answersOf(const Json& request) {
  std::deque<Json> out;
  const Json* answers = request.member("answers");
  if (!answers || answers->kind == Json::Kind::Null) return out;
  if (answers->kind != Json::Kind::Array) throw RequestError("\"answers\" is a list");
  for (const auto& a : answers->items) out.push_back(a);
  return out;
}

int formIdOf(const Json& prompt) {
  const Json* kind = prompt.member("kind");
  const Json* form = prompt.member("form");
  const Json* id = form ? form->member("id") : nullptr;
  if (!kind || kind->text != "form" || !id || !id->isInteger) return 0;
  return static_cast<int>(id->integer);
}

Json errorReply(const std::string& why) {
  return Json::object({{"ok", Json::fromBool(false)}, {"error", zv::console::textJson(why)}, {"prompts", Json::array()}});
}

// The prompts a turn asked that took an answer from the request's list.
size_t answersTaken(const ConsoleHost::Outcome& outcome) {
  size_t taken = 0;
  for (const auto& prompt : outcome.prompts)
    if (const Json* kind = prompt.member("kind"); kind && kind->text != "view") ++taken;
  return taken;
}

}  // namespace

struct ToolSession::State {
  std::unique_ptr<Form> main;
  int mainId = 0;
};

// What one request gathered over the turns it took.
struct Turn {
  std::vector<Json> prompts;
  std::vector<std::string> faults;
  std::vector<std::string> help;
  std::string error;

  void add(ConsoleHost::Outcome&& outcome) {
    for (auto& p : outcome.prompts) prompts.push_back(std::move(p));
    for (auto& f : outcome.faults) faults.push_back(std::move(f));
    for (auto& h : outcome.help) help.push_back(std::move(h));
    fail(outcome.error);
  }
  void fail(const std::string& why) {
    if (!why.empty()) error = error.empty() ? why : error + "; " + why;
  }
};

ToolArguments parseToolArguments(int argc, char** argv) {
  ToolArguments out;
  int first = 1;
  if (argc > 1 && std::string_view(argv[1]).substr(0, 5) == "--ui=") {
    std::string_view mode = std::string_view(argv[1]).substr(5);
    out.uiGiven = true;
    if (mode == "script") out.ui = UiMode::Script;
    else if (mode == "web") out.ui = UiMode::Web;
    else out.error = "unknown front end \"" + std::string(mode) + "\" (--ui=script or --ui=web)";
    first = 2;
  }
  for (int i = first; i < argc; ++i) out.args.emplace_back(argv[i]);
  return out;
}

std::string joinedCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) line += ' ';
    line += args[i];
  }
  return line;
}

ToolSession::ToolSession(ToolWindowSpec spec) : spec_(std::move(spec)), state_(std::make_unique<State>()) {
  ConsoleHost::Options options;
  options.provider = std::make_unique<ToolSnapIns>(spec_.name);
  host_ = std::make_unique<ConsoleHost>(std::move(options));
}

ToolSession::~ToolSession() {
  for (int i = 0; i < kMaxCancels && host_->waiting(); ++i)
    host_->answer(zv::console::PromptUi::cancelChoice(host_->waitingPrompt()));
  try {
    host_->inspect([&](Console& console) {
      if (state_->main && state_->main->isOpen()) {
        Form& main = *state_->main;
        console.call(main.name() + ".Unload", [&] { main.Unload(); });
      }
      state_->main.reset();
    });
  } catch (...) {
  }
  host_.reset();
}

bool ToolSession::knownDo(const Json& request) {
  const Json* what = request.member("do");
  if (!what || what->kind != Json::Kind::String) return false;
  const std::string& name = what->text;
  return name == "window" || name == "set" || name == "press" || name == "activate" || name == "answer";
}

Json ToolSession::handle(const Json& request) {
  if (request.kind != Json::Kind::Object) return errorReply("a request is a JSON object");
  const Json* what = request.member("do");
  if (!what || what->kind != Json::Kind::String) return errorReply("the request names no \"do\"");
  const std::string& name = what->text;
  if (!knownDo(request)) return errorReply("unknown do " + quoted(name) + " (window, set, press, activate, answer)");
  if (closed_) return errorReply("the window has closed");

  Turn turn;
  std::deque<Json> answers;
  try {
    answers = answersOf(request);
  } catch (const RequestError& e) {
    return errorReply(e.what());
  }

  if (!started_) {
    started_ = true;
    State* state = state_.get();
    auto make = spec_.makeMainWindow;
    ConsoleHost::Outcome load = host_->run(
        [state, make](Console& console) {
          state->main = make ? make() : nullptr;
          if (!state->main) throw RequestError("the tool has no main window");
          Form& main = *state->main;
          main.attachUi(&console.ui());
          main.beginShow(console.nextSurfaceId());
          state->mainId = main.id();
          console.call(main.name() + ".Load", [&] { main.Load(); });
          if (main.isOpen()) console.call(main.name() + ".Activate", [&] { main.Activate(); });
          return Json::object();
        },
        {answers.begin(), answers.end()});
    if (!load.error.empty() || load.pending) {
      answers.clear();
    } else {
      for (size_t taken = answersTaken(load); taken > 0 && !answers.empty(); --taken) answers.pop_front();
    }
    turn.add(std::move(load));
  }

  try {
    if (name == "answer") {
      const Json& answer = required(request, "answer");
      if (!host_->waiting()) throw RequestError("no prompt waits for an answer");
      turn.add(host_->answer(answer, {answers.begin(), answers.end()}));
    } else if (name != "window") {
      int mainId = state_->mainId;
      int target = mainId;
      if (const Json* form = request.member("form"); form && form->kind != Json::Kind::Null) {
        if (form->kind != Json::Kind::Number || !form->isInteger) throw RequestError("\"form\" is the id of a form");
        target = static_cast<int>(form->integer);
      }
      std::string control = textOf(request, "control");
      Json action;
      if (name == "set") {
        action = Json::object({{"set", Json::object({{control, required(request, "value")}})}});
      } else if (name == "press") {
        action = Json::object({{"press", Json::fromText(control)}});
      } else {
        Json rows = Json::array();
        for (auto& key : rowsOf(request)) rows.items.push_back(Json::fromText(key));
        action = Json::object({{"activate", Json::object({{"control", Json::fromText(control)}, {"rows", rows}})}});
      }

      bool done = false;
      if (host_->waiting()) {
        if (target != mainId && formIdOf(host_->waitingPrompt()) == target) {
          turn.add(host_->answer(std::move(action), {answers.begin(), answers.end()}));
          done = true;
        } else {
          for (int i = 0; i < kMaxCancels && host_->waiting(); ++i)
            turn.add(host_->answer(zv::console::PromptUi::cancelChoice(host_->waitingPrompt())));
          if (host_->waiting()) throw RequestError("the prompt waiting does not close on its cancel choice");
        }
      }
      if (!done) {
        if (target != mainId) throw RequestError("no form " + std::to_string(target) + " waits for input");
        State* state = state_.get();
        std::vector<std::string> rows = name == "activate" ? rowsOf(request) : std::vector<std::string>{};
        Json value = name == "set" ? required(request, "value") : Json::null();
        turn.add(host_->run(
            [state, name, control, value, rows](Console& console) {
              Form* main = state->main.get();
              if (!main || !main->isOpen()) throw RequestError("the main window has closed");
              zv::console::Control* found = main->findControl(control);
              if (!found) throw RequestError("the window " + quoted(main->name()) + " has no control " + quoted(control));
              if (name == "set") zv::console::userSet(console, *found, value, control);
              else if (name == "press") zv::console::userPress(console, *found, control);
              else zv::console::userActivate(console, *found, rows);
              return Json::object();
            },
            {answers.begin(), answers.end()}));
      }
    }
  } catch (const RequestError& e) {
    turn.fail(e.what());
  }
  return reply(turn);
}

bool ToolSession::waiting() const { return host_->waiting(); }

Json ToolSession::closeWindow() {
  Turn turn;
  if (closed_) return errorReply("the window has closed");
  for (int i = 0; i < kMaxCancels && host_->waiting(); ++i)
    turn.add(host_->answer(zv::console::PromptUi::cancelChoice(host_->waitingPrompt())));
  if (started_ && !host_->waiting()) {
    State* state = state_.get();
    turn.add(host_->run([state](Console& console) {
      Form* main = state->main.get();
      if (!main || !main->isOpen()) return Json::object();
      bool close = true;
      console.call(main->name() + ".QueryUnload", [&] { close = main->QueryUnload(); });
      if (close) main->Unload();
      return Json::object();
    }));
  }
  return reply(turn);
}

Json ToolSession::cancelPending() {
  Turn turn;
  if (host_->waiting()) turn.add(host_->answer(zv::console::PromptUi::cancelChoice(host_->waitingPrompt())));
  return reply(turn);
}

Json ToolSession::reply(Turn& turn) {
  bool open = false;
  Json main = Json::null();
  try {
    host_->inspect([&](Console&) {
      if (state_->main && state_->main->isOpen()) {
        open = true;
        main = zv::console::formJson(*state_->main);
      }
    });
  } catch (const std::exception& e) {
    turn.fail(e.what());
  }
  bool waiting = host_->waiting();
  if (started_ && !open && !waiting) closed_ = true;

  Json out = Json::object();
  out.members.emplace_back("ok", Json::fromBool(turn.error.empty()));
  if (!turn.error.empty()) out.members.emplace_back("error", zv::console::textJson(turn.error));
  if (open) out.members.emplace_back("form", std::move(main));
  Json prompts = Json::array();
  for (auto& p : turn.prompts) prompts.items.push_back(std::move(p));
  out.members.emplace_back("prompts", std::move(prompts));
  if (waiting) out.members.emplace_back("pending", host_->waitingPrompt());
  if (closed_) out.members.emplace_back("closed", Json::fromBool(true));
  if (!turn.faults.empty()) {
    Json faults = Json::array();
    for (auto& f : turn.faults) faults.items.push_back(zv::console::textJson(f));
    out.members.emplace_back("faults", std::move(faults));
  }
  if (!turn.help.empty()) {
    Json help = Json::array();
    for (auto& h : turn.help) help.items.push_back(zv::console::textJson(h));
    out.members.emplace_back("help", std::move(help));
  }
  return out;
}

Json ToolWebSession::withWindowWaiting(Json reply) {
  if (reply.member("pending")) return reply;
  const Json* form = reply.member("form");
  if (!form) return reply;
  const Json* title = form->member("title");
  reply.members.emplace_back("pending", Json::object({{"kind", Json::fromText("form")},
                                                      {"title", title ? *title : Json::fromText("")},
                                                      {"text", Json::fromText("")},
                                                      {"icon", Json::fromText("")},
                                                      {"buttons", Json::fromText("")},
                                                      {"form", *form}}));
  return reply;
}

Json ToolWebSession::handle(const Json& request) {
  const Json* what = request.member("do");
  std::string name = what && what->kind == Json::Kind::String ? what->text : "";
  if (name == "answer") {
    // Only the main window waits: the answer is its close box.
    const Json* answer = request.member("answer");
    if (answer && !session_.waiting() && !session_.closed()) {
      bool closeBox = answer->kind == Json::Kind::String && answer->text == "cancel";
      return withWindowWaiting(closeBox ? session_.closeWindow() : errorReply("no prompt waits for an answer"));
    }
    return withWindowWaiting(session_.handle(request));
  }
  if (ToolSession::knownDo(request)) return withWindowWaiting(session_.handle(request));
  // The console's own requests: nothing to show but the window.
  Json reply = session_.handle(Json::object({{"do", Json::fromText("window")}}));
  if (name == "tree") reply.members.emplace_back("nodes", Json::array());
  return withWindowWaiting(std::move(reply));
}

// Only what really waits is cancelled; the window itself is not reported, so
// a caller that cancels until nothing waits stops there.
Json ToolWebSession::cancelPending() { return session_.cancelPending(); }

namespace {

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

bool writeLine(FILE* out, std::string line) {
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
  return std::fflush(out) == 0;
}

}  // namespace

int serveToolScript(const ToolWindowSpec& spec, std::istream& in, FILE* out) {
  ToolSession session(spec);
  int exitCode = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (blank(line)) continue;
    std::string why;
    std::optional<Json> request = zv::parseJson(line, &why);
    if (!request) {
      writeLine(out, zv::writeJson(errorReply("the request line is not JSON: " + why)));
      return 1;
    }
    if (!ToolSession::knownDo(*request)) exitCode = 1;
    if (!writeLine(out, zv::writeJson(session.handle(*request)))) return 1;
    if (session.closed()) break;
  }
  return exitCode;
}

int runToolWindow(UiMode mode, const ToolWindowSpec& spec) {
  // A reader that went away ends the program through a failed write.
  signal(SIGPIPE, SIG_IGN);
  if (mode == UiMode::Script) return serveToolScript(spec, std::cin, stdout);
  return serveToolWeb(spec, stdout);
}

}  // namespace zv::tools

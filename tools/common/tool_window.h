// The tool window front: a tool's windows are forms of the console host
// model (platform/console), served to a front end with the requests of the
// console protocol.
//
//   zvtool --ui=script ...   requests on standard input, one JSON line each,
//                            replies on standard output, one line each
//   zvtool --ui=web ...      the window through the web console's renderer
//                            on loopback (the default); the program prints
//                            the address to open
// "--ui=" is only ever the first argument and never part of the tool's own
// command line.
//
// Requests (console.md; "form" names a form by the id its JSON carries):
//   window                        the main window, as "form"
//   set    [form] control value   as in zelvane-admin script
//   press  [form] control
//   activate [form] control rows
//   answer answer                 for the prompt that waits
// Without "form", set, press and activate act on the main window. Any
// request may carry "answers", used in order by the prompts it raises. The
// first request, whatever it is, loads the main window (Form_Load,
// Form_Activate), and its prompts are in that reply. Dialogs and message
// boxes the handlers show are prompts: a reply whose prompt still waits
// carries "pending", and the next request should answer it; any other
// request first gives the waiting prompt its cancel choice (Cancel, No, OK
// of an OK box, the close box of a dialog), except set, press and activate
// naming the waiting dialog, which act on it. Every reply holds "ok"
// ("error" says why not), "form" (the main window while it is open) and
// "prompts"; once the main window has closed, "closed": true, and the
// program ends.
//
// The main window is not modal here (nothing is under it): a timer on it
// does not tick. Dialogs shown from it are modal and their timers tick.
#pragma once

#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/controls.h"
#include "platform/json_text.h"

namespace zv::console {
class ConsoleHost;
}

namespace zv::tools {

enum class UiMode { Web, Script };

// A tool's command line with the front's first argument taken off.
struct ToolArguments {
  UiMode ui = UiMode::Web;
  bool uiGiven = false;            // "--ui=" was the first argument
  std::vector<std::string> args;   // the tool's own arguments
  std::string error;               // an unknown "--ui=" value
};
ToolArguments parseToolArguments(int argc, char** argv);
// The arguments joined by single blanks: the command line as the tools
// read it.
std::string joinedCommandLine(const std::vector<std::string>& args);

struct ToolWindowSpec {
  std::string name;  // the tool's name, "Zelvane Installer"
  // Made on the session's UI thread when the first request comes.
  std::function<std::unique_ptr<zv::console::Form>()> makeMainWindow;
};

// One session of a tool's window.
class ToolSession {
 public:
  explicit ToolSession(ToolWindowSpec spec);
  // Cancels what waits and unloads the main window.
  ~ToolSession();
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;

  Json handle(const Json& request);
  // Answers the prompt that waits with its cancel choice (the web console's
  // abandoned prompts); with none waiting, the window as it is.
  Json cancelPending();
  bool closed() const { return closed_; }
  // A prompt (other than the main window) waits for its answer.
  bool waiting() const;
  // The main window's close box: its QueryUnload decides, then it unloads.
  Json closeWindow();
  static bool knownDo(const Json& request);

 private:
  struct State;
  Json reply(struct Turn& turn);

  ToolWindowSpec spec_;
  std::unique_ptr<State> state_;  // what the UI thread owns
  std::unique_ptr<zv::console::ConsoleHost> host_;
  bool started_ = false;
  bool closed_ = false;
};

// The session as the web console's renderer drives it. The renderer opens a
// console (it asks for the tree first) and draws the forms that prompts
// wait on; here the main window is that form: while nothing else waits, a
// reply reports it as "pending" (kind "form"), so the renderer shows it and
// sends set, press and activate naming its id. Its close box (the answer
// "cancel" while only the main window waits) closes it. The console's other
// requests (tree, select, ...) have nothing to show and only bring the
// window up to date.
class ToolWebSession {
 public:
  explicit ToolWebSession(ToolSession& session) : session_(session) {}
  Json handle(const Json& request);
  Json cancelPending();
  bool closed() const { return session_.closed(); }

 private:
  Json withWindowWaiting(Json reply);
  ToolSession& session_;
};

// --ui=script over the streams: exit 0; 1 when a line is not JSON (the
// program ends after its reply) or a request names no known "do".
int serveToolScript(const ToolWindowSpec& spec, std::istream& in, FILE* out);
// --ui=web (tool_web.h): the address on out, then the session until the
// main window closes. Exit 0; 2 when the web console cannot be started.
int serveToolWeb(const ToolWindowSpec& spec, FILE* out);
int runToolWindow(UiMode mode, const ToolWindowSpec& spec);

}  // namespace zv::tools

// A tool with the test window: tool-window-probe [--ui=script] [load-box].
#include <cstdio>

#include "tools/common/tests/probe/test_window.h"
#include "tools/common/tool_window.h"

// Runs the test window as a tool: arguments that cannot be parsed end it with code 2 and a message
// on stderr, otherwise the chosen front runs the window and its result becomes the exit code.
int main(int argc, char** argv) {
  zv::tools::ToolArguments arguments = zv::tools::parseToolArguments(argc, argv);
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "tool-window-probe: %s\n", arguments.error.c_str());
    return 2;
  }
  bool askOnLoad = !arguments.args.empty() && arguments.args[0] == "load-box";
  zv::tools::ToolWindowSpec spec{.name = "Probe Tool",
                                 .makeMainWindow = [askOnLoad] { return tooltest::newProbeWindow(askOnLoad); }};
  return zv::tools::runToolWindow(arguments.ui, spec);
}

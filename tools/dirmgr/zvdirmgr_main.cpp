// zvdirmgr: the directory manager. Its main window comes up through the
// window front (--ui=script or --ui=web as the first argument).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/privileges.h"
#include "tools/common/tool_window.h"
#include "tools/dirmgr/form_directory.h"
#include "tools/dirmgr/frm_directory.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  zv::tools::ToolArguments arguments = zv::tools::parseToolArguments(argc, argv);
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "zvdirmgr: %s\n", arguments.error.c_str());
    return 2;
  }
  if (!zv::privileges::startAsInstallationUser("zvdirmgr")) return 1;
  zv::tools::ToolWindowSpec spec{.name = zv::dirmgr::kProgramTitle,
                                 .makeMainWindow = [] { return zv::dirmgr::NewDirectoryWindow(); }};
  if (arguments.ui == zv::tools::UiMode::Script) {
    // The replies keep standard output to themselves: what the libraries
    // print (the directory front names each sink it registers) goes to
    // standard error.
    int replies = dup(STDOUT_FILENO);
    FILE* out = replies >= 0 ? fdopen(replies, "w") : nullptr;
    if (out != nullptr && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
      return zv::tools::serveToolScript(spec, std::cin, out);
  }
  return zv::tools::runToolWindow(arguments.ui, spec);
}

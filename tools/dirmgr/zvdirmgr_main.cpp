// zvdirmgr: the directory manager. Its main window comes up through the
// window front (--ui=script or --ui=web as the first argument).
#include <signal.h>

#include <cstdio>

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
  zv::tools::ToolWindowSpec spec{.name = zv::dirmgr::kProgramTitle,
                                 .makeMainWindow = [] { return zv::dirmgr::NewDirectoryWindow(); }};
  return zv::tools::runToolWindow(arguments.ui, spec);
}

// zvlangtranslator: the language pack tool. Without arguments it shows its
// main window through the window front (--ui=script or --ui=web as the
// first argument); with "<application> <base> <language>" it applies that
// translation and ends (command_line.h).
#include <signal.h>

#include <cstdio>

#include "platform/privileges.h"
#include "tools/common/tool_window.h"
#include "tools/language/command_line.h"
#include "tools/language/main_window.h"
#include "tools/language/token_files.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  zv::tools::ToolArguments arguments = zv::tools::parseToolArguments(argc, argv);
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "zvlangtranslator: %s\n", arguments.error.c_str());
    return 2;
  }
  if (!zv::privileges::startAsInstallationUser("zvlangtranslator")) return 1;
  std::string commandLine = zv::tools::joinedCommandLine(arguments.args);
  if (commandLine.empty()) {
    zv::tools::ToolWindowSpec spec{.name = zv::language::kProgramTitle,
                                   .makeMainWindow = [] { return zv::language::newMainWindow(); }};
    return zv::tools::runToolWindow(arguments.ui, spec);
  }
  return zv::language::RunCommandLine(commandLine, stderr);
}

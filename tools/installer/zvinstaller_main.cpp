// zvinstaller: the post-install configuration tool. Without arguments it
// shows its main window through the window front (--ui=script or
// --ui=web as the first argument); with a command line it runs one
// installation step unattended (installer_run.h).
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "platform/privileges.h"
#include "tools/common/command_line_prompts.h"
#include "tools/common/tool_window.h"
#include "tools/installer/installer.h"
#include "tools/installer/installer_run.h"
#include "tools/installer/routines.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  zv::tools::ToolArguments arguments = zv::tools::parseToolArguments(argc, argv);
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "zvinstaller: %s\n", arguments.error.c_str());
    return 2;
  }
  std::string commandLine = zv::tools::joinedCommandLine(arguments.args);
  if (commandLine.empty()) {
    zv::tools::ToolWindowSpec spec{.name = zv::installer::kApplicationTitle,
                                   .makeMainWindow = [] { return zv::installer::newMainWindow(); }};
    return zv::tools::runToolWindow(arguments.ui, spec);
  }
  if (zv::installer::WorksOnInstallationOnly(commandLine) && !zv::privileges::startAsInstallationUser("zvinstaller"))
    return 1;
  zv::tools::CommandLinePrompts prompts(nullptr, zv::installer::kApplicationTitle, std::cin);
  zv::installer::Installer installer(prompts, true);
  prompts.setLog(&installer.log());
  zv::installer::RunCommandLine(installer, commandLine, std::cin);
  return 0;
}

// zvmimgr: the provider migration utility. Its window comes up through the
// window front (--ui=web, the default, or --ui=script as the first
// argument).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/automation/object_factory.h"
#include "platform/automation/out_of_process.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/privileges.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_window.h"
#include "tools/migration/data_access.h"
#include "tools/migration/migration_agent.h"
#include "tools/migration/migration_tool.h"
#include "tools/migration/migration_window.h"

namespace {

// An installation set up before the agent existed gets the one beside this
// program.
void registerAgentWhenMissing() {
  std::string key = std::string(zv::automation::kClassesKey) + "\\" + zv::migration::kMigrationAgentProgId;
  std::string program = zv::tools::readLocalString(key, zv::automation::kProgramValue);
  if (!zv::tools::readLocalString(key, zv::automation::kLibraryValue).empty()) return;
  if (!program.empty() && ::access(program.c_str(), X_OK) == 0) return;
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = '\0';
  std::string agent = zv::path::join(zv::path::parent(self), "zvmigagent");
  if (::access(agent.c_str(), X_OK) == 0)
    zv::automation::registerProgramClass(zv::migration::kMigrationAgentProgId, agent);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  zv::tools::ToolArguments arguments = zv::tools::parseToolArguments(argc, argv);
  if (!arguments.error.empty() || !arguments.args.empty()) {
    std::fprintf(stderr, "usage: zvmimgr [--ui=web|--ui=script]%s%s\n", arguments.error.empty() ? "" : "\n  ",
                 arguments.error.c_str());
    return 2;
  }
  if (!zv::privileges::startAsInstallationUser("zvmimgr")) return 1;
  // The installation's data sources, before the driver manager's first use;
  // the agents it starts inherit the same.
  zv::home::useOdbcSystemFolder();
  registerAgentWhenMissing();
  zv::tools::ToolWindowSpec spec{.name = zv::migration::kProgramTitle, .makeMainWindow = [] {
                                   return zv::migration::newMigrationWindow(zv::migration::odbcDataAccess());
                                 }};
  return zv::tools::runToolWindow(arguments.ui, spec);
}

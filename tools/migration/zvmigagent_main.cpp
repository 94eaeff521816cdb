// zvmigagent: the program that serves ZVMigrationAgent.Migration.
//   zvmigagent -Embedding     serves one agent on descriptor 3 (the object
//                             layer starts it so)
//   zvmigagent -RegServer     registers the class with this program
//   zvmigagent -UnregServer   removes the registration
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/automation/object_factory.h"
#include "platform/automation/out_of_process.h"
#include "platform/home.h"
#include "platform/privileges.h"
#include "tools/migration/migration_agent.h"

int main(int argc, char** argv) {
  if (!zv::privileges::startAsInstallationUser("zvmigagent")) return 1;
  std::string argument = argc == 2 ? argv[1] : "";
  if (strcasecmp(argument.c_str(), zv::automation::kEmbeddingArgument) == 0) {
    // The data sources of the installation, as in the utility.
    zv::home::useOdbcSystemFolder();
    return zv::automation::serveObjects(zv::automation::kObjectChannelFd, [](const std::string& progId) {
      return strcasecmp(progId.c_str(), zv::migration::kMigrationAgentProgId) == 0 ? zv::migration::newMigrationAgent()
                                                                                   : nullptr;
    });
  }
  if (strcasecmp(argument.c_str(), "-RegServer") == 0 || strcasecmp(argument.c_str(), "/RegServer") == 0) {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return 1;
    path[length] = '\0';
    return zv::automation::registerProgramClass(zv::migration::kMigrationAgentProgId, path) ? 0 : 1;
  }
  if (strcasecmp(argument.c_str(), "-UnregServer") == 0 || strcasecmp(argument.c_str(), "/UnregServer") == 0)
    return zv::automation::unregisterClass(zv::migration::kMigrationAgentProgId) ? 0 : 1;
  std::fprintf(stderr,
               "usage: zvmigagent -RegServer | -UnregServer\n"
               "  Serves ZVMigrationAgent.Migration for the provider migration utility, which starts it.\n");
  return 2;
}

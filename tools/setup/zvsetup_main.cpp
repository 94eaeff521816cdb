// zvsetup: creates (or keeps) the default configuration of an installation
// and, with --run, starts what the suite has to run.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/privileges.h"
#include "tools/setup/automation_classes.h"
#include "tools/setup/default_accounts.h"
#include "tools/setup/default_config.h"
#include "tools/setup/initial_login.h"
#include "tools/setup/library_access.h"
#include "tools/setup/owner_only.h"
#include "tools/setup/service_user.h"
#include "tools/setup/start_services.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: zvsetup --home FOLDER --app-dir FOLDER [--service-user NAME]\n"
               "               [--run [--start-timeout SECONDS]]\n"
               "       zvsetup --home FOLDER --stop\n"
               "  Creates the default configuration under FOLDER (kept when it exists) and\n"
               "  makes its configuration, mail and logs readable by their owner only;\n"
               "  --run also starts the suite's services and waits until their ports accept\n"
               "  (at most SECONDS, default 60), --stop stops them. --service-user (root only)\n"
               "  creates the system user NAME when missing and gives it the installation:\n"
               "  the services bind their ports, then run as NAME. FOLDER of --app-dir holds\n"
               "  the installed programs and libraries: the services' user must be able to\n"
               "  open every one of them (the setup refuses otherwise).\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Whole lines, so that the services' own lines (they share the output)
  // fall between ours, never inside them.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  zv::setup::SetupOptions options;
  bool run = false;
  bool stop = false;
  std::string serviceUser;
  int startTimeout = zv::setup::kDefaultStartTimeoutSeconds;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--home" && i + 1 < argc) {
      options.home = argv[++i];
    } else if (arg == "--app-dir" && i + 1 < argc) {
      options.appDirectory = argv[++i];
    } else if (arg == "--service-user" && i + 1 < argc) {
      serviceUser = argv[++i];
    } else if (arg == "--run") {
      run = true;
    } else if (arg == "--stop") {
      stop = true;
    } else if (arg == "--start-timeout" && i + 1 < argc) {
      char* end = nullptr;
      long seconds = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || seconds < 1 || seconds > 3600) {
        usage();
        return 2;
      }
      startTimeout = static_cast<int>(seconds);
    } else {
      usage();
      return 2;
    }
  }
  if (stop && !options.home.empty()) {
    setenv("ZELVANE_HOME", options.home.c_str(), 1);
    for (const auto& s : zv::setup::stopServices()) std::printf("%s: %s\n", s.serviceName.c_str(), s.detail.c_str());
    return 0;
  }
  if (options.home.empty() || options.appDirectory.empty()) {
    usage();
    return 2;
  }
  // The services find their libraries there whatever folder they start in.
  if (options.appDirectory[0] != '/') {
    std::fprintf(stderr, "zvsetup: --app-dir must be an absolute path: %s\n", options.appDirectory.c_str());
    return 2;
  }
  // Everything below reads and writes the installation's own registry.
  setenv("ZELVANE_HOME", options.home.c_str(), 1);
  // What the setup creates, and the services it starts, are private to the
  // owner from the first byte.
  umask(077);

  zv::setup::SetupReport report;
  std::string error;
  if (!zv::setup::createDefaultConfiguration(options, report, error)) {
    std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& line : report.created) std::printf("created %s\n", line.c_str());

  zv::setup::DefaultAccount account;
  if (!zv::setup::ensureDefaultAccount(options.appDirectory, account, error)) {
    std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
    return 1;
  }
  if (!zv::setup::ensureDefaultAddressMap(options.appDirectory, account, error)) {
    std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
    return 1;
  }
  if (!zv::setup::ensureLocalPopAccess(options.appDirectory, error)) {
    std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
    return 1;
  }
  const std::string loginFile = options.home + "/initial-login.txt";
  if (account.createdLogin) {
    std::printf("created login %s\n", account.login.c_str());
    if (!zv::setup::writeInitialLogin(loginFile, account, error)) {
      std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
      return 1;
    }
  } else if (!zv::setup::refreshInitialLogin(loginFile, error)) {
    std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
    return 1;
  }
  // An installation made before its writers kept their files private.
  zv::setup::ModeReport modes = zv::setup::makeOwnerOnly(options.home);
  if (modes.changed > 0) std::printf("made %d files and folders owner-only\n", modes.changed);
  if (modes.failed > 0) {
    std::fprintf(stderr, "zvsetup: cannot make %d files and folders owner-only (first: %s)\n", modes.failed,
                 modes.firstFailure.c_str());
    return 1;
  }
  std::printf("Configuration: %s\n", options.home.c_str());
  zv::setup::printInitialLogin(loginFile);
  zv::setup::registerServiceNames(options.appDirectory);
  // Registered on every run, so the classes follow the build that runs it.
  for (const std::string& component : zv::setup::registerAutomationClasses(options.appDirectory).failed)
    std::fprintf(stderr, "zvsetup: cannot register the automation classes of %s\n", component.c_str());
  for (const std::string& library : zv::setup::registerConsoleLibraries(options.appDirectory).failed)
    std::fprintf(stderr, "zvsetup: cannot register the console snap-ins of %s\n", library.c_str());
  // Last, once every file of this run is written.
  if (!serviceUser.empty()) {
    zv::setup::ServiceUserReport owners;
    if (!zv::setup::ensureServiceUser(options.home, serviceUser, owners, error)) {
      std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
      return 1;
    }
    if (owners.createdUser) std::printf("created the system user %s\n", serviceUser.c_str());
    if (owners.changedOwners > 0)
      std::printf("gave %d files and folders to %s\n", owners.changedOwners, serviceUser.c_str());
  }
  // The services load their providers, store and fronts once they are the
  // service user (named now, or by an earlier run).
  const std::string loadingUser =
      !serviceUser.empty() ? serviceUser : (geteuid() == 0 ? zv::privileges::serviceUserName() : std::string());
  if (!zv::setup::userCanOpen(loadingUser, zv::setup::serviceLibraries(options.appDirectory), error)) {
    std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
    return 1;
  }
  if (run) {
    std::vector<zv::setup::StartedService> started = zv::setup::startServices(options.appDirectory, startTimeout);
    if (started.empty()) std::printf("No service of the suite is built; nothing was started.\n");
    bool allRunning = true;
    for (const auto& s : started) {
      std::printf("%s: %s\n", s.serviceName.c_str(), s.detail.c_str());
      allRunning = allRunning && s.running;
    }
    if (!allRunning) return 1;
  }
  return 0;
}

// zvradms: the remote administration service stand-in on a host. It listens
// for the remote administration clients of the fronts and runs their AUTH,
// LOAD, EXEC, SETTING, PING and QUIT requests on this machine. Its name makes
// it one of the suite's own programs, so the fronts it loads always work
// locally. SIGTERM and SIGINT stop it.
//
//   zvradms [--port N] [--bind ADDRESS] [--idle-timeout-ms N] [--login-timeout-ms N]
//   zvradms --print-digest   (credentials on standard input -> the value for
//                             `Credentials Digest`)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/privileges.h"
#include "tools/radms/radms_credentials.h"
#include "tools/radms/radms_server.h"
#include "tools/radms/radms_settings.h"

namespace {

int stopPipe[2] = {-1, -1};

void requestStop(int) {
  char byte = 1;
  ssize_t ignored = write(stopPipe[1], &byte, 1);
  (void)ignored;
}

int printDigest() {
  std::string credentials;
  std::getline(std::cin, credentials);
  if (!credentials.empty() && credentials.back() == '\r') credentials.pop_back();
  std::cout << zv::radms::credentialsDigest(credentials) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The installation's user from the start; only the port is bound with
  // root's right to bind one below 1024.
  if (!zv::privileges::startAsInstallationUser("zvradms", {.keepPortBinding = true})) return 1;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  zv::radms::Settings settings;
  std::string error;
  if (!zv::radms::loadSettings(arguments, settings, error)) {
    fprintf(stderr, "zvradms: %s\n", error.c_str());
    return 2;
  }
  if (settings.printDigest) return printDigest();

  if (pipe2(stopPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction action{};
  action.sa_handler = requestStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  zv::radms::Server server;
  if (!server.listen(settings, error)) {
    fprintf(stderr, "zvradms: %s\n", error.c_str());
    return 1;
  }
  zv::privileges::endPortBinding();
  for (const std::string& address : settings.bindAddresses)
    printf("zvradms listening on %s:%d\n", address.c_str(), server.port());
  fflush(stdout);
  server.run(stopPipe[0]);
  return 0;
}

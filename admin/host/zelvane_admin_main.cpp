// zelvane-admin script [FILE]: one JSON request a line (standard input when
// no FILE), one JSON reply a line, in order. Exit 0; 1 when a line is not
// JSON (the program ends after its reply) or names no known "do".
// zelvane-admin register LIBRARY...: registers the snap-ins of console
// libraries (their DllRegisterServer) in the installation's registry.
// zelvane-admin serve [--port N] [--bind ADDRESS] [--tls]: the web console
// (console_serve.h).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "admin/host/console_serve.h"
#include "platform/console/console_host.h"
#include "platform/console/request_dispatcher.h"
#include "platform/console/snapin_catalog.h"
#include "platform/json_text.h"
#include "platform/privileges.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: zelvane-admin script [FILE]\n"
               "         Reads one JSON request a line (standard input without FILE) and writes one\n"
               "         JSON reply a line.\n"
               "       zelvane-admin register LIBRARY...\n"
               "         Registers the snap-ins of console libraries.\n"
               "       zelvane-admin serve [--port N] [--bind ADDRESS] [--tls]\n"
               "         The web console; prints the address to open.\n"
               "The installation is the one ZELVANE_HOME/ZELVANE_REGISTRY name.\n");
  return 2;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The replies' stream: standard output as it was given. Whatever else
// writes to standard output (the remote client traces its requests there)
// goes to standard error, so the replies stay one JSON line each.
FILE* replies = stdout;

bool writeLine(std::string line) {
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), replies) != line.size()) return false;
  return std::fflush(replies) == 0;
}

bool separateReplies() {
  int fd = dup(STDOUT_FILENO);
  if (fd < 0) return false;
  FILE* stream = fdopen(fd, "w");
  if (!stream) {
    close(fd);
    return false;
  }
  std::fflush(stdout);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fclose(stream);
    return false;
  }
  replies = stream;
  return true;
}

int runScript(std::istream& in) {
  if (!separateReplies()) {
    std::fprintf(stderr, "zelvane-admin: cannot set up the reply stream\n");
    return 1;
  }
  zv::console::ConsoleHost host;
  zv::console::RequestDispatcher dispatcher(host);
  int exitCode = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (blank(line)) continue;
    std::string why;
    std::optional<zv::Json> request = zv::parseJson(line, &why);
    if (!request) {
      zv::Json reply = zv::Json::object({{"ok", zv::Json::fromBool(false)},
                                         {"error", zv::Json::fromText("the request line is not JSON: " + why)},
                                         {"prompts", zv::Json::array()}});
      writeLine(zv::writeJson(reply));
      return 1;
    }
    if (!zv::console::RequestDispatcher::knownDo(*request)) exitCode = 1;
    if (!writeLine(zv::writeJson(dispatcher.handle(*request)))) return 1;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away ends the program through a failed write.
  signal(SIGPIPE, SIG_IGN);
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "script") {
    if (argc > 3) return usage();
    // The script is the caller's own file, read as the caller.
    std::ifstream file;
    if (argc == 3) {
      file.open(argv[2]);
      if (!file) {
        std::fprintf(stderr, "zelvane-admin: cannot read %s\n", argv[2]);
        return 1;
      }
    }
    if (!zv::privileges::startAsInstallationUser("zelvane-admin")) return 1;
    return runScript(argc == 3 ? static_cast<std::istream&>(file) : std::cin);
  }
  if (command == "serve") {
    // A port below 1024 is bound as the installation's user too.
    if (!zv::privileges::startAsInstallationUser("zelvane-admin", {.keepPortBinding = true})) return 1;
    return zv::admin::serveConsole(argc, argv);
  }
  if (command == "register" && argc > 2) {
    if (!zv::privileges::startAsInstallationUser("zelvane-admin")) return 1;
    for (int i = 2; i < argc; ++i) {
      std::string why;
      if (!zv::console::registerLibrary(argv[i], &why)) {
        std::fprintf(stderr, "zelvane-admin: %s is not registered: %s\n", argv[i], why.c_str());
        return 1;
      }
    }
    return 0;
  }
  return usage();
}

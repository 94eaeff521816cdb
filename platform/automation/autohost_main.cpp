// autohost: the script host of the object layer. Reads one JSON request per
// line on standard input and answers each with one JSON line on standard
// output (the protocol of request_session.h). Its objects end with it.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/automation/request_session.h"
#include "platform/privileges.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr,
                 "usage: %s < requests\n"
                 "  Answers one JSON request per line, e.g. {\"op\":\"create\",\"progid\":\"ZVAOPO.Mailbox\"}\n",
                 argv[0]);
    return 2;
  }
  if (!zv::privileges::startAsInstallationUser("autohost")) return 1;
  std::ios::sync_with_stdio(false);
  // The replies get standard output to themselves: what the libraries the
  // objects load print there goes to standard error instead.
  std::fflush(stdout);
  int replyFd = dup(1);
  FILE* replies = replyFd >= 0 ? fdopen(replyFd, "w") : nullptr;
  if (replies == nullptr || dup2(2, 1) < 0) {
    std::perror("autohost");
    return 1;
  }
  zv::automation::RequestSession session;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::string reply = session.handle(line);
    std::fwrite(reply.data(), 1, reply.size(), replies);
    std::fputc('\n', replies);
    std::fflush(replies);
  }
  return 0;
}

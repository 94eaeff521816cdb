// zvclamdscan: a small client of the ClamAV daemon for the antivirus
// presets. It hands each file to clamd as an open descriptor over clamd's
// UNIX socket (FILDES) and prints the daemon's verdict as clamdscan does:
// "FILE: OK", "FILE: NAME FOUND" or "FILE: TEXT ERROR". Exit 0 when every
// file is clean, 1 when a virus was found, 2 on an error. The socket is
// the LocalSocket of the daemon's configuration (--config-file, else
// /etc/clamav/clamd.conf). Options of clamdscan the presets pass
// (--fdpass, --no-summary, --stdout) are taken and change nothing.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitClean = 0;
constexpr int kExitFound = 1;
constexpr int kExitError = 2;
constexpr size_t kReplyLimit = 4096;

// LocalSocket of a clamd configuration; empty when it names none.
std::string localSocket(const std::string& configFile, std::string& error) {
  std::FILE* file = std::fopen(configFile.c_str(), "re");
  if (file == nullptr) {
    error = "cannot read " + configFile + ": " + std::strerror(errno);
    return {};
  }
  std::string socket;
  char line[4096];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
      text.pop_back();
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (text.compare(at, 11, "LocalSocket") != 0 || at + 11 >= text.size() ||
        (text[at + 11] != ' ' && text[at + 11] != '\t'))
      continue;
    at += 11;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    socket = text.substr(at);
  }
  std::fclose(file);
  if (socket.empty()) error = configFile + " names no LocalSocket";
  return socket;
}

// clamd's reply for one file: "fd[N]: OK", "fd[N]: NAME FOUND", "... ERROR".
bool scanDescriptor(const std::string& socketPath, int fd, std::string& reply, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) {
    error = "the socket path " + socketPath + " is too long";
    return false;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connection < 0 || ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = "cannot connect to clamd at " + socketPath + ": " + std::strerror(errno);
    if (connection >= 0) ::close(connection);
    return false;
  }
  static const char command[] = "zFILDES";  // sent with its NUL
  bool sent = ::send(connection, command, sizeof command, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof command);
  if (sent) {
    char dummy = 0;
    iovec part{&dummy, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    sent = ::sendmsg(connection, &message, MSG_NOSIGNAL) == 1;
  }
  if (!sent) {
    error = std::string("cannot send the file to clamd: ") + std::strerror(errno);
    ::close(connection);
    return false;
  }
  reply.clear();
  char buffer[512];
  for (;;) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reply.append(buffer, static_cast<size_t>(got));
    if (reply.find('\0') != std::string::npos || reply.size() > kReplyLimit) break;
  }
  ::close(connection);
  if (const size_t end = reply.find('\0'); end != std::string::npos) reply.resize(end);
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  if (reply.empty()) {
    error = "clamd gave no answer";
    return false;
  }
  // The answer after the descriptor's label.
  if (const size_t colon = reply.find(": "); colon != std::string::npos && reply.compare(0, 3, "fd[") == 0)
    reply.erase(0, colon + 2);
  return true;
}

bool endsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string configFile = "/etc/clamav/clamd.conf";
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.rfind("--config-file=", 0) == 0) {
      configFile = arg.substr(14);
    } else if (options && (arg == "--fdpass" || arg == "--no-summary" || arg == "--stdout" || arg == "--quiet")) {
    } else if (options && !arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "zvclamdscan: unknown option %s\n", arg.c_str());
      return kExitError;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: zvclamdscan [--config-file=CLAMD.CONF] FILE...\n");
    return kExitError;
  }
  std::string error;
  const std::string socketPath = localSocket(configFile, error);
  if (socketPath.empty()) {
    std::fprintf(stderr, "zvclamdscan: %s\n", error.c_str());
    return kExitError;
  }
  int result = kExitClean;
  for (const std::string& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    std::string reply;
    if (fd < 0) {
      std::printf("%s: %s ERROR\n", file.c_str(), std::strerror(errno));
      if (result != kExitFound) result = kExitError;
      continue;
    }
    const bool answered = scanDescriptor(socketPath, fd, reply, error);
    ::close(fd);
    if (!answered) {
      std::fprintf(stderr, "zvclamdscan: %s\n", error.c_str());
      std::printf("%s: %s ERROR\n", file.c_str(), error.c_str());
      if (result != kExitFound) result = kExitError;
      continue;
    }
    std::printf("%s: %s\n", file.c_str(), reply.c_str());
    if (endsWith(reply, " FOUND"))
      result = kExitFound;
    else if (reply != "OK" && result != kExitFound)
      result = kExitError;
  }
  std::fflush(stdout);
  return result;
}

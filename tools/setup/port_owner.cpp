// Reading the kernel's socket table and the processes' descriptors.
#include "tools/setup/port_owner.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace zv::setup {
namespace {

constexpr int kListenState = 0x0A;
constexpr int kConnectTimeoutMs = 2000;

// Inodes of the listening sockets bound exactly to address:port.
std::set<unsigned long> listeningInodes(const std::string& address, uint32_t port) {
  // Stays empty when address is not a dotted IPv4 address, and the caller then takes the port as
  // not served.
  std::set<unsigned long> inodes;
  in_addr wanted{};
  if (inet_pton(AF_INET, address.c_str(), &wanted) != 1) return inodes;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    unsigned slot = 0, localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0, state = 0;
    unsigned long inode = 0;
    // Seven conversions are needed, up to the inode; the starred fields do not count, and this
    // remainder is an optional eighth.
    char rest[128];
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
    if (std::sscanf(line.c_str(), " %u: %8X:%4X %8X:%4X %2X %*s %*s %*s %*s %*s %lu %127s", &slot, &localAddress,
                    &localPort, &remoteAddress, &remotePort, &state, &inode, rest) < 7)
      continue;
    // The table prints the address as the host reads the network-order word.
    if (state == kListenState && localPort == port && localAddress == wanted.s_addr && inode != 0)
      inodes.insert(inode);
  }
  return inodes;
}

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  // Empty when the path does not exist or may not be resolved, which callers treat as no match.
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool processHoldsSocket(const std::string& pid, const std::set<unsigned long>& inodes) {
  std::string folder = "/proc/" + pid + "/fd";
  DIR* dir = opendir(folder.c_str());
  // The descriptors of another user's process can normally be listed only by root, so without
  // those rights its socket is not found.
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    char target[64];
    // readlinkat writes no terminator, so one byte is kept free for it. The entries "." and ".."
    // are not links, fail here and are skipped.
    ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    unsigned long inode = 0;
    // A socket's link reads like "socket:[48213]", with the same inode number that the socket
    // table shows.
    if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && inodes.count(inode) != 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool heldByProgram(const std::string& program, const std::set<unsigned long>& inodes) {
  // Both sides are fully resolved, so a program named through a link still matches its running
  // process.
  const std::string wanted = realPath(program);
  if (wanted.empty()) return false;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool held = false;
  while (dirent* entry = readdir(proc)) {
    std::string pid = entry->d_name;
    // Only the folders of /proc whose names are all digits belong to processes.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (realPath("/proc/" + pid + "/exe") != wanted) continue;
    if (processHoldsSocket(pid, inodes)) {
      held = true;
      break;
    }
  }
  closedir(proc);
  return held;
}

bool connectionAccepted(const std::string& address, uint32_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address == "0.0.0.0" ? "127.0.0.1" : address.c_str(), &peer.sin_addr) != 1) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
  if (!accepted && errno == EINPROGRESS) {
    pollfd entry{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // The socket becomes writable after a refused connection too; SO_ERROR tells the two apart. No
    // answer within 2000 ms counts as not accepted.
    accepted = poll(&entry, 1, kConnectTimeoutMs) == 1 &&
               getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  close(fd);
  return accepted;
}

}  // namespace

bool portServedBy(const std::string& program, const std::string& address, uint32_t port) {
  std::set<unsigned long> inodes = listeningInodes(address, port);
  return !inodes.empty() && heldByProgram(program, inodes) && connectionAccepted(address, port);
}

}  // namespace zv::setup

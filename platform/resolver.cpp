// Host name look-ups through the system resolver or, when ZELVANE_RESOLV_CONF
// is set, only through the name servers that file lists.
#include "platform/resolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace zv::net {
namespace {

// IPv4 name servers of a resolv.conf-style file (others are skipped).
std::vector<sockaddr_in> nameServersOf(const std::string& file) {
  std::vector<sockaddr_in> servers;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string keyword, value;
    if (!(words >> keyword >> value) || keyword != "nameserver") continue;
    sockaddr_in server{};
    // The MAXNS limit is needed by queryNameServers, which copies these servers into an array of
    // that size.
    if (parseNameServer(value, &server) && servers.size() < MAXNS) servers.push_back(server);
  }
  return servers;
}

bool queryNameServers(const std::string& name, const std::vector<sockaddr_in>& servers, in_addr* address) {
  if (servers.empty()) return false;
  struct __res_state state;
  // res_ninit expects a cleared state. It also loads the system's settings, which is why the
  // server list is replaced after it and not before.
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) return false;
  // Only the listed servers: what the system file named is dropped.
  state.nscount = static_cast<int>(servers.size());
  for (size_t i = 0; i < servers.size(); ++i) state.nsaddr_list[i] = servers[i];
  unsigned char answer[NS_PACKETSZ * 4];
  int length = res_nquery(&state, name.c_str(), ns_c_in, ns_t_a, answer, sizeof answer);
  bool found = false;
  ns_msg message;
  if (length > 0 && ns_initparse(answer, length, &message) == 0) {
    // The answer section may list aliases before the address, so other record types are passed
    // over and the first A record wins.
    for (int i = 0; i < ns_msg_count(message, ns_s_an) && !found; ++i) {
      ns_rr record;
      if (ns_parserr(&message, ns_s_an, i, &record) != 0) break;
      // The length check keeps the copy within both the record and in_addr.
      if (ns_rr_type(record) == ns_t_a && ns_rr_rdlen(record) == sizeof(in_addr)) {
        std::memcpy(address, ns_rr_rdata(record), sizeof(in_addr));
        found = true;
      }
    }
  }
  // Every path after a successful res_ninit has to reach this call, so the code above leaves its
  // loop with break, not return.
  res_nclose(&state);
  return found;
}

// localhost and this machine's own name, which need no server.
bool isThisMachine(const std::string& name) {
  std::string bare = name;
  // A fully qualified name may end in a dot: "localhost." counts as "localhost".
  if (!bare.empty() && bare.back() == '.') bare.pop_back();
  if (strcasecmp(bare.c_str(), "localhost") == 0) return true;
  char host[256] = "";
  // One byte less than the buffer is offered, so the name stays zero-terminated even if it is cut.
  return gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' && strcasecmp(bare.c_str(), host) == 0;
}

}  // namespace

std::string thisMachineName() {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
  return host;
}

bool parseNameServer(std::string_view text, sockaddr_in* server) {
  std::string value(text);
  // A zero byte would end the C string early, and the rest of the text would go unchecked.
  if (value.find('\0') != std::string::npos) return false;
  sockaddr_in parsed{};
  parsed.sin_family = AF_INET;
  parsed.sin_port = htons(NS_DEFAULTPORT);
  const size_t colon = value.find(':');
  if (colon != std::string::npos) {
    char* end = nullptr;
    const unsigned long port = std::strtoul(value.c_str() + colon + 1, &end, 10);
    // Needs digits right up to the end and a port from 1 to 65535. "a.b.c.d:5353" passes; an IPv6
    // address fails here because what follows its first colon is not a plain number.
    if (end == value.c_str() + colon + 1 || *end != '\0' || port == 0 || port > 65535) return false;
    parsed.sin_port = htons(static_cast<uint16_t>(port));
    value.resize(colon);
  }
  if (inet_pton(AF_INET, value.c_str(), &parsed.sin_addr) != 1) return false;
  // Written only once everything has parsed. A null server just checks the text.
  if (server != nullptr) *server = parsed;
  return true;
}

std::vector<sockaddr_in> machineNameServers() {
  const std::string config = resolverConfigOverride();
  return nameServersOf(config.empty() ? std::string(_PATH_RESCONF) : config);
}

std::string resolverConfigOverride() {
  const char* file = std::getenv("ZELVANE_RESOLV_CONF");
  // Unset and empty look the same to callers: both mean the system's configuration.
  return file != nullptr ? std::string(file) : std::string();
}

bool lookUpIPv4(std::string_view hostName, in_addr* address) {
  if (address == nullptr || hostName.empty()) return false;
  const std::string name(hostName);
  if (name.find('\0') != std::string::npos) return false;
  // Comes before the override is looked at, so dotted addresses work even with no server listed.
  if (inet_pton(AF_INET, name.c_str(), address) == 1) return true;
  const std::string config = resolverConfigOverride();
  if (!config.empty()) {
    // The override bypasses the system resolver and its hosts file, so these names are answered
    // here before any query.
    if (isThisMachine(name)) {
      address->s_addr = htonl(INADDR_LOOPBACK);
      return true;
    }
    return queryNameServers(name, nameServersOf(config), address);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type getaddrinfo may list the same address once for each type. The family set
  // above is what makes the cast to sockaddr_in below valid.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace zv::net

// The resolver-library variant: res_nquery over one shared resolver state.
#include "dns/nt_resolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/ascii.h"
#include "common/tokens.h"
#include "dns/dns_query.h"
#include "dns/dns_resolver.h"
#include "dns/result_text.h"
#include "platform/named_mutex.h"
#include "platform/resolver.h"

namespace zv::dns {
namespace {

struct NamedNumber {
  const char* name;
  int number;
};

constexpr NamedNumber kClasses[] = {{"IN", 1}, {"CHAOS", 3}, {"HS", 4}, {"ANY", 255}};

constexpr NamedNumber kTypes[] = {
    {"A", 1},      {"NS", 2},      {"MD", 3},       {"MF", 4},     {"CNAME", 5},     {"SOA", 6},
    {"MB", 7},     {"MG", 8},      {"MR", 9},       {"NULL", 10},  {"WKS", 11},      {"PTR", 12},
    {"HINFO", 13}, {"MINFO", 14},  {"MX", 15},      {"TXT", 16},   {"RP", 17},       {"AFSDB", 18},
    {"X25", 19},   {"ISDN", 20},   {"RT", 21},      {"NSAP", 22},  {"NSAP_PTR", 23}, {"SIG", 24},
    {"KEY", 25},   {"PX", 26},     {"GPOS", 27},    {"AAAA", 28},  {"LOC", 29},      {"NXT", 30},
    {"EID", 31},   {"NIMLOC", 32}, {"SRV", 33},     {"ATMA", 34},  {"NAPTR", 35},    {"UINFO", 100},
    {"UID", 101},  {"GID", 102},   {"UNSPEC", 103}, {"IXFR", 251}, {"AXFR", 252},    {"MAILB", 253},
    {"MAILA", 254}, {"ANY", 255},
};

template <size_t N>
int lookUp(const char* name, const char* prefix, const NamedNumber (&table)[N]) {
  if (name == nullptr) return -1;
  std::string_view text(name);
  if (text == "*") return 255;
  if (zv::ascii::startsWithNoCase(text, prefix)) text.remove_prefix(std::strlen(prefix));
  for (const NamedNumber& entry : table)
    if (text.size() == std::strlen(entry.name) && zv::ascii::startsWithNoCase(text, entry.name)) return entry.number;
  return -1;
}

constexpr int kHresultWin32 = static_cast<int>(0x80070000u);
constexpr int kHostNotFound = static_cast<int>(0x80072AF9u);  // WSAHOST_NOT_FOUND
constexpr int kTryAgain = static_cast<int>(0x80072AFAu);      // WSATRY_AGAIN

int hresultOf(int resolverError) {
  switch (resolverError) {
    case HOST_NOT_FOUND: return kHresultWin32 | 11001;
    case TRY_AGAIN: return kHresultWin32 | 11002;
    case NO_RECOVERY: return kHresultWin32 | 11003;
    case NO_DATA: return kHresultWin32 | 11004;
    default: return kHresultWin32 | 59;  // an unexpected network error
  }
}

void print(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// The "DNSRequest" mutex of one query, once DNSInitialize has made it.
class RequestLock {
 public:
  explicit RequestLock(bool created) {
    if (created) {
      mutex_.emplace(kRequestMutexName);
      held_ = mutex_->lock(kMutexWaitMs);
    }
  }
  ~RequestLock() {
    if (held_) mutex_->unlock();
  }
  bool timedOut() const { return mutex_.has_value() && !held_; }
  // False when there was nothing to release (no mutex yet).
  bool release() {
    if (!held_) return false;
    mutex_->unlock();
    held_ = false;
    return true;
  }

 private:
  std::optional<zv::NamedMutex> mutex_;
  bool held_ = false;
};

bool sameServer(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

int GetDNSClassNumber(const char* name) { return lookUp(name, "C_", kClasses); }
int GetDNSTypeNumber(const char* name) { return lookUp(name, "T_", kTypes); }

void AppendHostName(const std::string& name, std::string& text) {
  if (!appendItem(text, name, kResultTextLimit)) print("DNS Overflow\n");
}

void AppendRecordValue(int askedType, int recordType, const std::string& value, std::string& text) {
  if (askedType != recordType && askedType != 255) return;
  AppendHostName(value, text);
}

NtResolver::NtResolver() { std::memset(&state_, 0, sizeof state_); }

NtResolver::~NtResolver() {
  if (stateReady_) res_nclose(&state_);
}

void NtResolver::initializeState(const char* serverList, int* validItems) {
  if (stateReady_) res_nclose(&state_);
  std::memset(&state_, 0, sizeof state_);
  stateReady_ = res_ninit(&state_) == 0;
  if (!stateReady_) return;
  // The machine's servers as the platform names them, then the given ones.
  std::vector<sockaddr_in> servers = zv::net::machineNameServers();
  const std::string list = serverList != nullptr ? serverList : "";
  const int count = CountTokens(list.c_str(), " ");
  char item[1024];
  for (int k = 1; k <= count; ++k) {
    sockaddr_in server{};
    if (GetToken(list.c_str(), " ", k, item) != 1 || !zv::net::parseNameServer(item, &server)) continue;
    ++*validItems;
    if (std::none_of(servers.begin(), servers.end(), [&](const sockaddr_in& s) { return sameServer(s, server); }))
      servers.push_back(server);
  }
  if (servers.size() > MAXNS) servers.resize(MAXNS);
  state_.nscount = static_cast<int>(servers.size());
  for (size_t i = 0; i < servers.size(); ++i) state_.nsaddr_list[i] = servers[i];
}

int NtResolver::DNSInitialize(const char* serverList) {
  mutexCreated_ = true;
  int validItems = 0;
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    initializeState(serverList, &validItems);
  }
  if (validItems > 0) return 1;
  std::printf("Invalid DNS server addresses (%s).\n", serverList != nullptr ? serverList : "");
  std::fflush(stdout);
  return kInvalidArgument;
}

int NtResolver::query(const std::string& name, int recordClass, int type, std::vector<uint8_t>& reply) {
  std::lock_guard<std::mutex> guard(stateLock_);
  if (!stateReady_) {
    int none = 0;
    initializeState(nullptr, &none);
    if (!stateReady_) return hresultOf(-1);
  }
  reply.assign(NS_MAXMSG, 0);
  const int length = res_nquery(&state_, name.c_str(), recordClass, type, reply.data(), static_cast<int>(reply.size()));
  if (length < 0) {
    reply.clear();
    // A name without records of the type is not a failure: nothing is found.
    return state_.res_h_errno == NO_DATA ? 0 : hresultOf(state_.res_h_errno);
  }
  reply.resize(std::min(static_cast<size_t>(length), reply.size()));
  return 0;
}

int NtResolver::ResolveMXRecords(const std::string& domain, std::string& hosts) {
  hosts.clear();
  RequestLock lock(mutexCreated_);
  if (lock.timedOut()) {
    print("DNS-MX Mutex timeout");
    return 0;
  }
  if (!isQueryableName(domain)) return 0;
  std::vector<uint8_t> reply;
  if (query(domain, ns_c_in, ns_t_mx, reply) != 0 || reply.empty()) return 0;
  const std::vector<Record> records = answerRecords(reply.data(), reply.size());
  if (records.empty()) return 0;
  std::vector<const Record*> exchanges;
  for (const Record& record : records)
    if (record.type == kTypeMX) exchanges.push_back(&record);
  std::stable_sort(exchanges.begin(), exchanges.end(),
                   [](const Record* a, const Record* b) { return a->preference < b->preference; });
  for (const Record* exchange : exchanges) {
    std::printf("%s\n", exchange->host.c_str());
    AppendHostName(exchange->host, hosts);
  }
  std::fflush(stdout);
  return 1;
}

int NtResolver::QueryRecords(const std::string& name, std::string& out, const char* className, const char* typeName) {
  RequestLock lock(mutexCreated_);
  if (lock.timedOut()) {
    print("DNS-A Mutex timeout");
    return 0;
  }
  const int recordClass = GetDNSClassNumber(className);
  const int type = GetDNSTypeNumber(typeName);
  char line[1200];
  if (recordClass < 0) {
    std::snprintf(line, sizeof line, "Invalid DNS Resource Class (%.1000s).\n", className != nullptr ? className : "");
    print(line);
    return kInvalidArgument;
  }
  if (type < 0) {
    std::snprintf(line, sizeof line, "Invalid DNS Resource Type (%.1000s).\n", typeName != nullptr ? typeName : "");
    print(line);
    return kInvalidArgument;
  }
  std::string queryName = name;
  if (type == ns_t_ptr && !queryName.empty()) queryName = reverseName(name);
  if (queryName.empty()) {
    print("Invalid resource name (empty): \n");
    return kInvalidArgument;
  }
  if (!isQueryableName(queryName)) return kHostNotFound;  // never sent
  std::vector<uint8_t> reply;
  const int status = query(queryName, recordClass, type, reply);
  if (status != 0) return status;
  for (const Record& record : answerRecords(reply.data(), reply.size())) {
    switch (record.type) {
      case ns_t_a:
        if (record.recordClass != ns_c_in && record.recordClass != ns_c_hs) {
          std::snprintf(line, sizeof line, "\taddress, class = %d, len = %d\n", record.recordClass,
                        static_cast<int>(record.data.size()));
          print(line);
        } else if (record.data.size() == 4) {
          AppendRecordValue(type, record.type, record.address, out);
        } else if (record.data.size() == 7) {
          char dotted[INET_ADDRSTRLEN];
          inet_ntop(AF_INET, record.data.data(), dotted, sizeof dotted);
          std::snprintf(line, sizeof line, "\tinternet address = %s, protocol = %d, port = %d\n", dotted,
                        record.data[4], record.data[5] << 8 | record.data[6]);
          print(line);
          AppendRecordValue(type, record.type, dotted, out);
        }
        break;
      case ns_t_ns:
      case ns_t_cname:
      case ns_t_ptr:
      case ns_t_mx:
        if (!record.host.empty()) AppendRecordValue(type, record.type, record.host, out);
        break;
      default: break;
    }
  }
  // Before DNSInitialize there is no mutex to release.
  if (!lock.release()) print("DNS-MX Mutex timeout");
  return 0;
}

int NtResolver::DNSResolveSMTPServers(const char* domain, std::string& hosts) {
  hosts.clear();
  const std::string name = domain != nullptr ? domain : "";
  if (ResolveMXRecords(name, hosts) == 1) return 0;
  const int result = QueryRecords(name, hosts, "C_IN", "T_A");
  if (result == kHostNotFound) return kNameError;
  if (result == kTryAgain) return kTimeout;
  return result;
}

int NtResolver::DNSCheckForRecord(const char* name, std::string& answer, const char* className, const char* typeName) {
  answer.clear();
  QueryRecords(name != nullptr ? name : "", answer, className, typeName);
  return answer.empty() ? 0 : 1;
}

}  // namespace zv::dns

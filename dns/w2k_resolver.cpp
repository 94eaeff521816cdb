// Mail exchanger and record look-ups of the per-server resolver.
#include "dns/w2k_resolver.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "common/settings/tables/smtp.h"
#include "common/tokens.h"
#include "dns/dns_resolver.h"
#include "dns/result_text.h"
#include "platform/resolver.h"

namespace zv::dns {
namespace {

// The refusal comes back as an ordinary failed status, so callers need no separate path for it and
// endsLookup treats it like a server failure.
QueryResult ask(const std::string& server, const std::string& name, uint16_t type) {
  sockaddr_in address{};
  if (!zv::net::parseNameServer(server, &address)) {
    QueryResult refused;
    refused.status = kInvalidParameter;  // nothing is sent to what is no address
    return refused;
  }
  return queryServer(address, name, type);
}

// The format must take exactly one string. The flush brings the line out at once, even when stdout
// is a buffered pipe or file.
void say(const char* format, const char* value) {
  std::printf(format, value);
  std::fflush(stdout);
}

struct CheckKind {
  const char* typeName;
  const char* kind;  // the text of the search line
  uint16_t type;
};

// Several names share a record type, such as T_TXT and T_SPF or T_A and T_A_ALL, so code that must
// tell them apart has to compare typeName, not type.
constexpr CheckKind kCheckKinds[] = {
    {"T_MX", "MX", kTypeMX},          {"T_A", "A", kTypeA},
    {"T_A_ALL", "A (ALL)", kTypeA},   {"T_CNAME", "CNAME", kTypeCNAME},
    {"T_PTR", "PTR", kTypePTR},       {"T_PTR_ALL", "PTR (ALL)", kTypePTR},
    {"T_NS", "NS", kTypeNS},          {"T_TXT", "TXT", kTypeTXT},
    {"T_SPF", "SPF", kTypeTXT},
};

// Equal length plus a matching prefix makes this a whole-name comparison that ignores case.
// Without the length test "T_A_ALL" would match the earlier entry "T_A". Null and unknown names
// give nullptr.
const CheckKind* findKind(const char* typeName) {
  if (typeName == nullptr) return nullptr;
  const std::string_view asked(typeName);
  for (const CheckKind& kind : kCheckKinds)
    if (asked.size() == std::strlen(kind.typeName) && zv::ascii::startsWithNoCase(asked, kind.typeName)) return &kind;
  return nullptr;
}

}  // namespace

W2kSettings W2kSettings::fromRegistry() {
  W2kSettings settings;
  settings.failureTryCount = zv::settings::readNumber(zv::settings::smtp::DNSFailureTryCount);
  settings.notFoundTryCount = zv::settings::readNumber(zv::settings::smtp::DNSNotFoundTryCount);
  return settings;
}

// Matches case-sensitively. A shorter text already fails the comparison, so text[6] is read only
// when it exists. "v=spf1 -all" passes, "v=spf10" does not.
bool IsSPFRecord(const std::string& text) {
  return text.compare(0, 6, "v=spf1") == 0 && (text.size() == 6 || zv::ascii::isSpace(text[6]));
}

W2kResolver::W2kResolver(W2kSettings settings) : settings_(settings) {}

void W2kResolver::log(int level, const char* format, ...) const {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up args, so the second vsnprintf needs its own copy, taken before the
  // first one runs.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length >= 0) {
    // The extra byte holds the terminator vsnprintf writes; the resize below removes it again.
    std::string line(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    line.resize(static_cast<size_t>(length));
    logging_.LogMessage(level, line.c_str());
  }
  va_end(again);
}

int W2kResolver::DNSInitialize(const char* serverList) {
  std::lock_guard<std::mutex> guard(listLock_);
  // A later list is ignored but still reported as 1. An empty list does not count as set, so a
  // following call can still supply one.
  if (!serverList_.empty()) return 1;
  const std::string list = serverList != nullptr ? std::string(serverList).substr(0, 1023) : std::string();
  log(5, "ZV-I0073: ZVW2KDNS Initialized to use DNS Servers (%s)\n", list.c_str());
  serverList_ = list;
  return 1;
}

std::vector<std::string> W2kResolver::servers() const {
  std::string list;
  {
    // The lock covers only the copy, so splitting the list and the queries that follow never hold
    // up DNSInitialize.
    std::lock_guard<std::mutex> guard(listLock_);
    list = serverList_;
  }
  std::vector<std::string> items;
  const int count = CountTokens(list.c_str(), " ");
  // DNSInitialize cuts the list to 1023 characters, so even a list that is one single item fits
  // here with its terminator.
  char item[1024];
  for (int k = 1; k <= count; ++k) {
    if (GetToken(list.c_str(), " ", k, item) != 1) item[0] = '\0';
    items.emplace_back(item);
  }
  return items;
}

// k is the position in the list, not a count of equal failures. With the defaults 1 and 4, a name
// error ends the lookup at server 1, while time-outs move on from servers 1 to 3 and end it at
// server 4. The failure count also limits name errors, if it is the smaller one.
bool W2kResolver::endsLookup(int status, size_t k) const {
  if ((status == kNameError || status == kNoRecords) && k >= settings_.notFoundTryCount) return true;
  return k >= settings_.failureTryCount;
}

int W2kResolver::queryMXRecords(const std::string& server, const std::string& name, std::string& hosts) const {
  const QueryResult result = ask(server, name, kTypeMX);
  if (result.status != kSuccess) return result.status;
  // These pointers refer into result.answers, so they are valid only while result exists and its
  // answers stay unchanged.
  std::vector<const Record*> exchanges;
  for (const Record& record : result.answers) {
    if (record.type != kTypeMX) continue;
    if (exchanges.size() == 100) break;
    std::printf("Found: %s Preference: %ld\n", record.host.c_str(), static_cast<long>(record.preference));
    exchanges.push_back(&record);
  }
  std::fflush(stdout);
  // The stable sort keeps the server's order among equal preferences: a 20, b 10, c 10 becomes b,
  // c, a. When appendItem refuses an item below, the ones lost are therefore the least preferred.
  std::stable_sort(exchanges.begin(), exchanges.end(),
                   [](const Record* a, const Record* b) { return a->preference < b->preference; });
  for (const Record* exchange : exchanges)
    if (!appendItem(hosts, exchange->host.substr(0, 255), kResultTextLimit)) break;
  // A successful answer without any MX record becomes kNoRecords, which is what makes the callers
  // go on to the address look-up.
  return exchanges.empty() ? kNoRecords : kSuccess;
}

int W2kResolver::queryAddressRecords(const std::string& server, const std::string& name, std::string& hosts) const {
  const QueryResult result = ask(server, name, kTypeA);
  if (result.status != kSuccess) return result.status;
  bool full = false;
  for (const Record& record : result.answers) {
    if (record.type != kTypeA || record.address.empty()) continue;
    // The addresses of the name itself; an address of another owner (the end
    // of an alias chain) ends the list.
    if (!sameDnsName(record.owner, name)) return hosts.empty() ? kNoRecords : kSuccess;
    say("Found: A RECORD IP: %s\n", record.address.c_str());
    // After the first refusal nothing more is appended, so a shorter address cannot slip in behind
    // a dropped one; the remaining addresses are still printed.
    if (!full && !appendItem(hosts, record.address, kResultTextLimit)) full = true;
  }
  return kSuccess;
}

// Follows the first CNAME record for one step: its target is asked for exchangers and, if it has
// none, for addresses, both at the same server.
int W2kResolver::queryAliasRecord(const std::string& server, const std::string& name, std::string& hosts) const {
  const QueryResult result = ask(server, name, kTypeCNAME);
  if (result.status != kSuccess) return result.status;
  for (const Record& record : result.answers) {
    if (record.type != kTypeCNAME) continue;
    say("Record is CNAME: %s\n", record.host.c_str());
    const int status = queryMXRecords(server, record.host, hosts);
    return status == kNoRecords ? queryAddressRecords(server, record.host, hosts) : status;
  }
  return kSuccess;
}

int W2kResolver::DNSResolveSMTPServers(const char* domain, std::string& hosts) {
  hosts.clear();
  const std::string name = domain != nullptr ? domain : "";
  const std::vector<std::string> list = servers();
  int result = kSuccess;
  for (size_t k = 1; k <= list.size(); ++k) {
    const std::string& server = list[k - 1];
    log(8, "ZV-IXXXX: Searching DNS Server (%s) for records for:%s\n", server.c_str(), name.c_str());
    result = queryMXRecords(server, name, hosts);
    // Only kNoRecords leads to the next kind of query. A name error or time-out skips the
    // remaining kinds and goes straight to endsLookup.
    if (result == kNoRecords) result = queryAddressRecords(server, name, hosts);
    if (result == kNoRecords) result = queryAliasRecord(server, name, hosts);
    if (result == kSuccess) return kSuccess;
    // Hosts gathered before the failure are dropped, so the results of two servers never mix.
    hosts.clear();
    if (endsLookup(result, k)) return result;
  }
  return result;
}

void W2kResolver::collectSpf(const std::string& name, const std::vector<Record>& records, std::string& answer) const {
  bool anyRecord = false;
  for (const Record& record : records) {
    if (record.type != kTypeTXT) continue;
    anyRecord = true;
    log(9, "ZV-IXXXX: Record count:%d\n", static_cast<int>(record.strings.size()));
    for (const std::string& item : record.strings) {
      log(9, "ZV-IXXXX: TXT item length:%d\n", static_cast<int>(item.size()));
      log(9, "ZV-IXXXX: TXT item:%s\n", item.c_str());
    }
    if (record.strings.empty()) {
      log(9, "ZV-IXXXX: TXT indicated, but no data\n");
    } else if (record.strings.size() == 1) {
      if (IsSPFRecord(record.strings[0])) answer = record.strings[0].substr(0, kResultTextLimit);
    } else {
      // A long SPF record comes as several strings, joined without separator.
      bool started = false;
      for (const std::string& item : record.strings) {
        // Strings ahead of the one that starts the SPF record are skipped; from there on each is
        // taken as it is. "v=spf1 mx -" and "all" give "v=spf1 mx -all".
        started = started || IsSPFRecord(item);
        if (!started) continue;
        if (answer.size() + item.size() > kResultTextLimit) {
          log(9, "ZV-IXXXX: Data too big to handle\n");
          break;
        }
        answer += item;
      }
    }
  }
  if (!anyRecord) log(9, "ZV-IXXXX: DNS returned invalid information when resolving %s\n", name.c_str());
}

// kind must be a name from kCheckKinds, since the result of findKind is used without a null test,
// and answer must come in empty, because an empty answer at the end means nothing was found.
W2kResolver::Attempt W2kResolver::checkOnce(const std::string& server, const std::string& name, const std::string& kind,
                                            std::string& answer) const {
  const CheckKind* check = findKind(kind.c_str());
  if (check->type == kTypeMX) {
    const int status = queryMXRecords(server, name, answer);
    return {status == kSuccess, status};
  }
  const bool reverse = check->type == kTypePTR;
  const std::string queryName = reverse ? reverseName(name) : name;
  const QueryResult result = ask(server, queryName, check->type);
  if (result.status != kSuccess) {
    if (std::strcmp(check->typeName, "T_SPF") == 0)
      log(9, "ZV-IXXXX: DNS lookup of %s failed (Error %d)\n", name.c_str(), result.status);
    return {false, result.status};
  }
  const std::string_view typeName = check->typeName;
  // T_NS collects every value although its name lacks the "_ALL"; T_A, T_PTR and T_CNAME stop at
  // the first non-empty one.
  const bool all = typeName == "T_A_ALL" || typeName == "T_PTR_ALL" || typeName == "T_NS";
  if (typeName == "T_TXT") {
    for (const Record& record : result.answers)
      if (record.type == kTypeTXT) {
        // Only the first string of the first TXT record is returned; further strings and records
        // are not looked at.
        if (!record.strings.empty()) answer = record.strings[0];
        break;
      }
  } else if (typeName == "T_SPF") {
    collectSpf(name, result.answers, answer);
  } else {
    bool full = false;
    for (const Record& record : result.answers) {
      if (record.type != check->type) continue;
      const std::string& value = check->type == kTypeA ? record.address : record.host;
      if (value.empty()) continue;
      if (check->type == kTypeA) say("Found: A RECORD IP: %s\n", value.c_str());
      if (check->type == kTypePTR) say("Found: PTR RECORD : %s\n", value.c_str());
      if (!all) {
        answer = value;
        break;
      }
      if (!full && !appendItem(answer, value, kResultTextLimit)) full = true;
    }
  }
  // An answer that yields nothing is a failed query (status 0) at this server.
  if (answer.empty()) return {false, kSuccess};
  return {true, kSuccess};
}

// An unknown typeName gives 0 before any server is asked. Otherwise the first server with a usable
// answer decides.
int W2kResolver::DNSCheckForRecord(const char* name, std::string& answer, const char* typeName) {
  answer.clear();
  const CheckKind* check = findKind(typeName);
  if (check == nullptr) return 0;
  const std::string asked = std::string(name != nullptr ? name : "").substr(0, 2047);
  const std::vector<std::string> list = servers();
  int status = 0;
  for (size_t k = 1; k <= list.size(); ++k) {
    const std::string& server = list[k - 1];
    log(9, "ZV-IXXXX: Searching DNS Server (%s) for %s records for:%s\n", server.c_str(), check->kind, asked.c_str());
    const Attempt attempt = checkOnce(server, asked, check->typeName, answer);
    if (attempt.found) return kFound;
    // checkOnce relies on an empty answer, so leftovers of a failed attempt must go before the
    // next server is asked.
    answer.clear();
    status = attempt.status;
    if (endsLookup(status, k)) return status;
  }
  // Reached when the list runs out before endsLookup stops the search. With two servers that both
  // time out and the default counts, T_PTR returns the time-out status, while the other names,
  // T_PTR_ALL included, return 0.
  return check->type == kTypePTR && std::strcmp(check->typeName, "T_PTR") == 0 ? status : 0;
}

}  // namespace zv::dns

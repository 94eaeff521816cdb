// The resolver-library variant behind ZVNTDNS: the system resolver over the
// machine's name servers plus those given to DNSInitialize, its queries
// serialised across processes by the named mutex "DNSRequest", record
// queries by class and type name, and no blacklist check. Everything it has
// to say is printed on standard output.
#pragma once

#include <resolv.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/logging_hook.h"

namespace zv::dns {

// -1 for a name the tables do not know. Names compare without regard to
// case, with or without the "C_" / "T_" prefix.
int GetDNSClassNumber(const char* name);
int GetDNSTypeNumber(const char* name);

// Value joins of the result texts (4095 characters at most; a value that
// does not fit is left out with "DNS Overflow" printed).
void AppendHostName(const std::string& name, std::string& text);
// Takes the value only when the record's type is the asked one, or every
// value when the asked type is 255.
void AppendRecordValue(int askedType, int recordType, const std::string& value, std::string& text);

constexpr int kMutexWaitMs = 20000;
inline constexpr const char kRequestMutexName[] = "DNSRequest";

class NtResolver {
 public:
  NtResolver();
  ~NtResolver();
  NtResolver(const NtResolver&) = delete;
  NtResolver& operator=(const NtResolver&) = delete;

  // 1 when at least one item of the list is a dotted IPv4 address (with an
  // optional ":port"), else E_INVALIDARG.
  int DNSInitialize(const char* serverList);
  int DNSResolveSMTPServers(const char* domain, std::string& hosts);
  int DNSCheckForRecord(const char* name, std::string& answer, const char* className, const char* typeName);
  int SetLoggingFunction(intptr_t context, ZvLoggingCallback callback, intptr_t value1, intptr_t value2) {
    return logging_.SetLoggingFunction(context, callback, value1, value2);
  }

  // 1 when the domain has mail exchangers (their names by preference in hosts).
  int ResolveMXRecords(const std::string& domain, std::string& hosts);
  // 0 with the values found in out, E_INVALIDARG, or the resolver's failure
  // as an HRESULT (0x80072AF9 host not found, 0x80072AFA try again, ...).
  int QueryRecords(const std::string& name, std::string& out, const char* className, const char* typeName);

 private:
  // A query's reply into answer; 0 or an HRESULT.
  int query(const std::string& name, int recordClass, int type, std::vector<uint8_t>& reply);
  void initializeState(const char* serverList, int* validItems);

  std::mutex stateLock_;  // the resolver state is shared by the threads of the process
  struct __res_state state_;
  bool stateReady_ = false;
  std::atomic<bool> mutexCreated_{false};
  LoggingHook logging_;
};

}  // namespace zv::dns

// The plug-in's road to the DNS library ZVWINDNS: loaded from the
// application directory on the first look-up (a message that asks nothing
// costs no load), handed the logging callback, initialised with the server
// list; every forwarder looks its export up at each call and gives 0 when
// the library or the export is missing, so nothing is ever found listed
// without it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/logging_hook.h"
#include "platform/loader.h"

namespace zv::mtafilter {

class DnsBinding {
 public:
  DnsBinding() = default;
  ~DnsBinding();
  DnsBinding(const DnsBinding&) = delete;
  DnsBinding& operator=(const DnsBinding&) = delete;

  // Loads <applicationDirectory>/ZVWINDNS.DLL, installs the callback (when
  // loggingMutex is set) and returns DNSInitialize (server list); 0 when the
  // library or DNSInitialize is missing.
  int LoadDNSLibrary(const std::string& applicationDirectory, const std::string& serverList, intptr_t context,
                     ZvLoggingCallback callback, intptr_t userData, intptr_t loggingMutex);
  // Keeps what LoadDNSLibrary needs; the first forwarder call loads it (once).
  void LoadDNSLibraryOnFirstUse(const std::string& applicationDirectory, const std::string& serverList,
                                intptr_t context, ZvLoggingCallback callback, intptr_t userData,
                                intptr_t loggingMutex);
  // SetLoggingFunction of the loaded library; 0 without library or mutex.
  int InstallLoggingCallback(intptr_t context, ZvLoggingCallback callback, intptr_t userData,
                             intptr_t loggingMutex) const;
  void Unload();
  bool loaded() const { return library_ != nullptr; }

  int HasORBDBEntry(const char* name, const char* address, char* response, char* listName) const;
  int DNSResolveSMTPServers(const char* domain, char* hosts) const;
  int DNSCheckForRecord(const char* name, char* answer, const char* className, const char* typeName) const;

 private:
  struct Pending {
    std::string applicationDirectory, serverList;
    intptr_t context = 0;
    ZvLoggingCallback callback = nullptr;
    intptr_t userData = 0, loggingMutex = 0;
  };
  // The library, loading it first when a load is pending.
  zv::loader::LibraryHandle library() const;
  int loadNow(const Pending& load) const;

  mutable zv::loader::LibraryHandle library_ = nullptr;
  mutable std::mutex loading_;
  mutable bool pending_ = false;
  Pending load_;
};

}  // namespace zv::mtafilter

// Helpers of the postoffice front's operation tests. Each case runs in a
// child (front_test_support.h) with ZVAIPO over the real tab-delimited
// backend ZVAIPOTD, a mail root and a configuration directory of its own.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "providers/interfaces/po_records.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace fronttest {

struct TabInstallation {
  std::string mailRoot;  // <home>/mail, CONNECTORS\SF `Mail Root Directory`
  std::string config;    // <home>/config, `Configuration Directory`
};

// True when the build holds ZVAIPOTD (the tests that need it skip otherwise).
bool haveTabBackend();
// Inside a child, before the front is loaded: the registry for ZVAIPO over
// ZVAIPOTD and both folders (config/POSTOFFICES made).
TabInstallation configureTabInstallation();
// Inside a child: sets a CONNECTORS\SF number (the quota settings).
void setConnectorNumber(const char* name, uint32_t value);
// Inside a child: a host entry for the administration host on loopback at
// port, and a short exchange time-out.
void addAdminHost(const char* name, int port);

// The front's export of that name called with these arguments (-100 when missing).
template <class... Args>
int callExport(void* front, const char* name, Args*... args) {
  void* function = exportOf(front, name);
  return function ? reinterpret_cast<int (*)(Args*...)>(function)(args...) : -100;
}

PostofficeRecord postofficeRecord(const char* name, const char* account);
MailboxRecord mailboxRecord(const char* postoffice, const char* mailbox, const char* redirect = "",
                            int32_t sizeLimit = -1, int32_t status = 1);

// Every entry below root as "a", "a/b", ... (links not followed); empty
// when root is missing.
std::set<std::string> treeBelow(const std::string& root);
void writeFile(const std::string& path, const std::string& bytes);  // makes the folders
std::string readFile(const std::string& path);

// "Mon, 02 Jan 2006 15:04:05 +0100": the current-date form of the Date: header.
bool isRfc822Date(std::string_view text);
// text is before, "Date: <an RFC 822 date>\r\n", after.
bool isFreshlyDated(const std::string& text, const std::string& before, const std::string& after);

}  // namespace fronttest


// ZVAISM loaded as its callers load it (dlopen, RTLD_LOCAL): over the real
// tab-delimited backend, over a stand-in that has Initialize and
// UnInitialize, without a usable backend, and with an unreachable host.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/registry_access.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "providers/interfaces/directory/tests/remote_host_support.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace {

using fronttest::configureArea;
using fronttest::exportOf;
using fronttest::runInChild;

constexpr char kSmtpAreaKey[] = ZV_ROOT_KEY "\\Connectors\\SMTP\\Providers\\Configuration";

void* openSmtpFront() {
  void* front = dlopen(ZV_APP_DIR "/ZVAISM.so", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(front, nullptr) << dlerror();
  return front;
}

// The child's configuration directory, named in its registry.
std::string useConfigurationDirectory() {
  std::string folder = std::string(getenv("ZELVANE_HOME")) + "/config";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", folder));
  return folder;
}

std::string fileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

template <class Record>
int callRecord(void* front, const char* name, Record* record) {
  auto function = reinterpret_cast<int (*)(Record*)>(exportOf(front, name));
  return function ? function(record) : -99;
}
template <class Record>
int callEdit(void* front, const char* name, Record* match, Record* values) {
  auto function = reinterpret_cast<int (*)(Record*, Record*)>(exportOf(front, name));
  return function ? function(match, values) : -99;
}
int callPlain(void* front, const char* name) {
  auto function = reinterpret_cast<int (*)()>(exportOf(front, name));
  return function ? function() : -99;
}

TEST(SmtpFront, ForwardsEveryFamilyToTheTabDelimitedBackend) {
  auto outcome = runInChild([] {
    configureArea(kSmtpAreaKey, "Tab Delimited", "ZVAISMTD.DLL");
    std::string config = useConfigurationDirectory();
    void* front = openSmtpFront();
    ASSERT_NE(front, nullptr);

    SMTPAccessRecord rule{};
    rule.Mode = 0;
    strcpy(rule.AddressMask, "127.0.0.*");
    rule.Status = 1;
    strcpy(rule.Account, "SYSTEM");
    strcpy(rule.AccessRight, "CONNECT");
    EXPECT_EQ(callRecord(front, "SMTPAccessAdd", &rule), 1);
    EXPECT_EQ(fileBytes(config + "/SMTP-ACCESS.TAB"), "127.0.0.*\t1\tCONNECT\tSYSTEM");

    SMTPAccessRecord client{};
    strcpy(client.AddressMask, "127.0.0.1");
    client.Status = -1;
    EXPECT_EQ(callRecord(front, "SMTPAccessFindFirst", &client), 1);
    EXPECT_STREQ(client.AddressMask, "127.0.0.*");
    EXPECT_EQ(callRecord(front, "SMTPAccessFindNext", &client), 0);

    SMTPBlacklistRecord entry{};
    strcpy(entry.TargetDomainName, "example.com");
    strcpy(entry.BannedDomainName, "spam.test");
    strcpy(entry.Account, "Main");
    EXPECT_EQ(callRecord(front, "SMTPBlacklistAdd", &entry), 1);
    EXPECT_EQ(fileBytes(config + "/SMTP-BLACKLIST.TAB"), "example.com\tspam.test\t0\tMain");

    SMTPDomainRecord domain{};
    strcpy(domain.DomainName, "example.com");
    strcpy(domain.Account, "Main");
    domain.Status = 1;
    EXPECT_EQ(callRecord(front, "SMTPDomainAdd", &domain), 1);
    SMTPDomainRecord values = domain;
    values.RedirectionStatus = 1;
    EXPECT_EQ(callEdit(front, "SMTPDomainEdit", &domain, &values), 1);
    EXPECT_EQ(fileBytes(config + "/DOMAIN.TAB"), "example.com\t1\t1\t\tMain\t0\t0\t\t0\t0\t");
    SMTPDomainRecord found{};
    strcpy(found.DomainName, "EXAMPLE.COM");
    found.Status = found.RedirectionStatus = -1;
    EXPECT_EQ(callRecord(front, "SMTPDomainGet", &found), 1);
    EXPECT_EQ(found.RedirectionStatus, 1);
    EXPECT_EQ(callRecord(front, "SMTPDomainRemove", &found), 1);
    EXPECT_EQ(fileBytes(config + "/DOMAIN.TAB"), "");

    // The tab-delimited backend has neither.
    EXPECT_EQ(callPlain(front, "Initialize"), 0);
    EXPECT_EQ(callPlain(front, "UnInitialize"), 0);
    EXPECT_EQ(callPlain(front, "SMTPGetLastError"), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "");
}

TEST(SmtpFront, InitializeResultsAndTheCallersOwnBuffersReachTheBackend) {
  auto outcome = runInChild([] {
    configureArea(kSmtpAreaKey, "Probe", "smtpprobebackend.DLL");
    void* front = openSmtpFront();
    ASSERT_NE(front, nullptr);
    void* backend = dlopen(ZV_APP_DIR "/smtpprobebackend.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(backend, nullptr);
    auto lastCall = reinterpret_cast<const char* (*)(const void**, const void**)>(dlsym(backend, "ProbeLastCall"));
    ASSERT_NE(lastCall, nullptr);
    const void* first = nullptr;
    const void* second = nullptr;

    EXPECT_EQ(callPlain(front, "Initialize"), 7);
    EXPECT_STREQ(lastCall(&first, &second), "Initialize");
    EXPECT_EQ(callPlain(front, "UnInitialize"), 8);

    SMTPAccessRecord match{}, values{};
    match.Mode = 5;
    EXPECT_EQ(callEdit(front, "SMTPAccessEdit", &match, &values), 4);
    EXPECT_STREQ(lastCall(&first, &second), "SMTPAccessEdit");
    EXPECT_EQ(first, &match);
    EXPECT_EQ(second, &values);
    EXPECT_EQ(match.Mode, 5);
    EXPECT_EQ(callRecord(front, "SMTPAccessGet", &match), 3);
    EXPECT_EQ(lastCall(&first, &second), std::string("SMTPAccessGet"));
    EXPECT_EQ(first, &match);

    // Exports the backend lacks return 0.
    SMTPDomainRecord domain{};
    EXPECT_EQ(callRecord(front, "SMTPDomainGet", &domain), 0);
    dlclose(backend);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(SmtpFront, WithoutBackendOrReachableHostEveryCallReturnsZero) {
  auto outcome = runInChild([] {
    configureArea(kSmtpAreaKey, std::nullopt);
    void* front = openSmtpFront();
    ASSERT_NE(front, nullptr);
    SMTPAccessRecord rule{};
    EXPECT_EQ(callRecord(front, "SMTPAccessAdd", &rule), 0);
    EXPECT_EQ(callPlain(front, "Initialize"), 0);
    EXPECT_TRUE(zv::eventlog::readEvents().empty());
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "Unable to Load Provider DLL\n");

  outcome = runInChild([] {
    configureArea(kSmtpAreaKey, "Probe", "smtpprobebackend.DLL");
    void* front = openSmtpFront();
    ASSERT_NE(front, nullptr);
    auto setCurrentHost = reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"));
    ASSERT_NE(setCurrentHost, nullptr);
    EXPECT_EQ(setCurrentHost("unknown-host"), 1);
    SMTPAccessRecord match{}, values{};
    strcpy(match.AddressMask, "as-passed");
    SMTPAccessRecord before = match;
    EXPECT_EQ(callEdit(front, "SMTPAccessEdit", &match, &values), 0);
    EXPECT_EQ(callRecord(front, "SMTPAccessGet", &match), 0);
    EXPECT_EQ(callPlain(front, "Initialize"), 0);
    EXPECT_EQ(memcmp(&match, &before, sizeof match), 0);
    EXPECT_EQ(callPlain(front, "SMTPGetLastError"), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace

namespace {

using admin_test::FakeAdminHost;
using remotetest::element;
using remotetest::execRequest;
using remotetest::resultElement;

TEST(SmtpFront, ARemoteHostRunsTheCallsAndOnlyRecordCallsTakeItsRecordBack) {
  auto outcome = runInChild([] {
    SMTPAccessRecord onHost{};
    strcpy(onHost.AddressMask, "host copy");
    FakeAdminHost host(remotetest::answeringExec("<DATA>" + resultElement(1) + element(1, &onHost, 712) +
                                                 element(2, &onHost, 712) + "</DATA>"));
    remotetest::addHost("mail", host.port());
    configureArea(kSmtpAreaKey, "Probe", "smtpprobebackend.DLL");
    void* front = openSmtpFront();
    ASSERT_NE(front, nullptr);
    auto setCurrentHost = reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"));
    ASSERT_EQ(setCurrentHost("mail"), 1);

    SMTPAccessRecord match{}, values{};
    strcpy(match.AddressMask, "10.0.0.1");
    values = match;
    values.Status = 1;
    const SMTPAccessRecord matchBefore = match, valuesBefore = values;
    EXPECT_EQ(callEdit(front, "SMTPAccessEdit", &match, &values), 1);
    EXPECT_EQ(memcmp(&match, &matchBefore, sizeof match), 0);
    EXPECT_EQ(memcmp(&values, &valuesBefore, sizeof values), 0);

    SMTPAccessRecord client{};
    strcpy(client.AddressMask, "10.0.0.1");
    const SMTPAccessRecord clientBefore = client;
    EXPECT_EQ(callRecord(front, "SMTPAccessFindFirst", &client), 1);
    EXPECT_STREQ(client.AddressMask, "host copy");
    EXPECT_EQ(callRecord(front, "SMTPAccessFindNext", &client), 1);
    EXPECT_EQ(callPlain(front, "Initialize"), 1);

    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 9u);  // a PING before each call after the first
    EXPECT_EQ(requests[1], remotetest::loadRequest("ZVAISM.DLL"));
    EXPECT_EQ(requests[2], execRequest("SMTPAccessEdit", element(1, &matchBefore, 712) + element(2, &valuesBefore, 712)));
    EXPECT_EQ(requests[4], execRequest("SMTPAccessFindFirst", element(1, &clientBefore, 712)));
    EXPECT_EQ(requests[6], execRequest("SMTPAccessFindNext", element(1, &onHost, 712)));
    EXPECT_EQ(requests[8].rfind("<DATA><METHOD>EXEC</METHOD><FUNCTION>Initialize</FUNCTION>", 0), 0u) << requests[8];
    EXPECT_EQ(requests[8].find("<PARAMETER1"), std::string::npos);
    // Nothing ran locally.
    void* backend = dlopen(ZV_APP_DIR "/smtpprobebackend.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(backend, nullptr);
    auto lastCall = reinterpret_cast<const char* (*)(const void**, const void**)>(dlsym(backend, "ProbeLastCall"));
    const void* first = nullptr;
    const void* second = nullptr;
    EXPECT_STREQ(lastCall(&first, &second), "");
    dlclose(backend);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace

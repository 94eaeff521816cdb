// The three libraries as callers load them: their exports, the dispatcher
// with and without a resolver library beside it, and the try counts the
// per-server resolver reads when it is loaded. Each load runs in a child
// process, so that every one starts the library afresh.
#include <dlfcn.h>

#include <cstring>

#include "common/registry_access.h"
#include "dns/dns_resolver.h"
#include "dns/tests/dns_test_support.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace {

using namespace dnstest;

template <class Export>
Export exportOf(void* library, const char* name) {
  return reinterpret_cast<Export>(dlsym(library, name));
}

std::string appDirectory() {
  char folder[1024] = "";
  GetApplicationDirectory(folder);
  return folder;
}

void setAppDirectory(const std::string& folder) {
  WriteRegistryString(ZV_ROOT_KEY, "Application Directory", folder.c_str());
}

TEST(DnsLibraries, EachExportsTheFiveCallsAndNothingElse) {
  for (const char* name : {"ZVWINDNS", "ZVW2KDNS", "ZVNTDNS"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(ZV_APP_DIR) + "/" + name + ".so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* call : {"DNSInitialize", "DNSResolveSMTPServers", "DNSCheckForRecord", "HasORBDBEntry",
                             "SetLoggingFunction"})
      EXPECT_NE(dlsym(library, call), nullptr) << call;
    EXPECT_EQ(dlsym(library, "ReadRegistryDword"), nullptr);
    dlclose(library);
  }
}

// Loads the dispatcher from the build's application directory with the
// registry's Application Directory set to folder, and resolves one name
// through it; returns what the child printed, with the results after it.
std::string throughDispatcher(const std::string& folder, const std::string& servers) {
  static int count = 0;
  setAppDirectory(folder);
  const testsupport::ChildOutcome outcome = testsupport::RunInChild(
      [&] {
        void* library = dlopen(ZV_APP_DIR "/ZVWINDNS.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return 10;
        LogCapture capture;
        const int logging = exportOf<zv::dns::SetLoggingFunctionCall>(library, "SetLoggingFunction")(
            reinterpret_cast<intptr_t>(&capture), &LogCapture::callback, 0, 0);
        const int initialized = exportOf<zv::dns::DNSInitializeCall>(library, "DNSInitialize")(servers.c_str());
        char hosts[4096] = "stale";
        const int resolved =
            exportOf<zv::dns::DNSResolveSMTPServersCall>(library, "DNSResolveSMTPServers")("zone.test", hosts);
        char answer[4096] = "stale";
        const int checked = exportOf<zv::dns::DNSCheckForRecordCall>(library, "DNSCheckForRecord")(
            "zone.test", answer, "C_IN", "T_TXT");
        char response[1024] = "", listName[1024] = "";
        const int listed = exportOf<zv::dns::HasORBDBEntryCall>(library, "HasORBDBEntry")("", "192.0.2.10", response,
                                                                                          listName);
        std::printf("logging=%d initialized=%d resolved=%d hosts=%s checked=%d answer=%s listed=%d name=%s logged=%d\n",
                    logging, initialized, resolved, hosts, checked, answer, listed, listName,
                    static_cast<int>(capture.lines.size()));
        std::fflush(stdout);
        dlclose(library);
        return 0;
      },
      home().path("dispatcher-" + std::to_string(++count) + ".txt"));
  EXPECT_EQ(outcome.exitCode, 0);
  return outcome.output;
}

TEST(DnsDispatcher, ForwardsToTheResolverBesideIt) {
  home();
  const std::string before = appDirectory();
  LoopbackNameServer server;
  server.add(DnsRecord::mx("zone.test", 10, "mx.zone.test"));
  server.add(DnsRecord::txt("zone.test", {"hello"}));
  server.add(DnsRecord::a("10.2.0.192.bl.test", "127.0.0.2"));
  BlacklistService service;
  service.name = "dispatched";
  service.zone = "bl.test";
  service.listName = "dispatched list";
  configureBlacklists({service});
  // The resolver prints what it found; the logging callback gets the
  // initialisation line, the search lines and the hit.
  EXPECT_EQ(throughDispatcher(ZV_APP_DIR, server.address()),
            "Found: mx.zone.test Preference: 10\n"
            "logging=1 initialized=1 resolved=0 hosts=mx.zone.test checked=1 answer=hello listed=1 "
            "name=dispatched list logged=5\n");
  setAppDirectory(before);
}

TEST(DnsDispatcher, WithoutAResolverEveryCallAnswersZero) {
  home();
  const std::string before = appDirectory();
  const std::string empty = testsupport::MakeTempFolder("dns-empty-app");
  LoopbackNameServer server;
  server.add(DnsRecord::mx("zone.test", 10, "mx.zone.test"));
  // Success with an empty hosts text: callers look at the text.
  EXPECT_EQ(throughDispatcher(empty, server.address()),
            "Unable to Load Provider DLL\n"
            "logging=0 initialized=0 resolved=0 hosts=stale checked=0 answer=stale listed=0 name= logged=0\n");
  EXPECT_TRUE(server.log().empty());
  setAppDirectory(before);
  testsupport::RemoveTree(empty);
}

TEST(W2kLibrary, TryCountsAreReadWhenTheLibraryIsLoaded) {
  home();
  auto servers = makeServers(3);
  for (auto& server : servers) server->setMode(Mode::NameError);
  std::string list = serverList(servers);
  struct Case {
    const char* notFound;  // nullptr: the value is missing
    size_t asked;
  };
  for (const Case& c : {Case{nullptr, 1}, Case{"2", 2}, Case{"3", 3}}) {
    if (c.notFound != nullptr)
      WriteRegistryDword(ZV_SMTP_CONNECTOR_KEY, "DNS Not Found Try Count", static_cast<uint32_t>(std::atoi(c.notFound)));
    const testsupport::ChildOutcome outcome = testsupport::RunInChild([&] {
      void* library = dlopen(ZV_APP_DIR "/ZVW2KDNS.so", RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) return 10;
      exportOf<zv::dns::DNSInitializeCall>(library, "DNSInitialize")(list.c_str());
      char hosts[4096];
      const int result = exportOf<zv::dns::DNSResolveSMTPServersCall>(library, "DNSResolveSMTPServers")(
          "missing.zone.test", hosts);
      return result == zv::dns::kNameError ? 0 : 1;
    });
    EXPECT_EQ(outcome.exitCode, 0);
    size_t asked = 0;
    for (auto& server : servers) asked += server->log().empty() ? 0 : 1;
    EXPECT_EQ(asked, c.asked) << (c.notFound ? c.notFound : "default");
    // Fresh servers with empty logs for the next round.
    servers = makeServers(3);
    for (auto& server : servers) server->setMode(Mode::NameError);
    list = serverList(servers);
  }
  WriteRegistryDword(ZV_SMTP_CONNECTOR_KEY, "DNS Not Found Try Count", 1);
}

TEST(NtLibrary, InvalidServerListThroughTheExport) {
  home();
  const testsupport::ChildOutcome outcome = testsupport::RunInChild(
      [] {
        void* library = dlopen(ZV_APP_DIR "/ZVNTDNS.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return 10;
        const int result = exportOf<zv::dns::DNSInitializeCall>(library, "DNSInitialize")("nowhere");
        return result == static_cast<int>(0x80070057u) ? 0 : 1;
      },
      home().path("nt-invalid.txt"));
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "Invalid DNS server addresses (nowhere).\n");
}

}  // namespace

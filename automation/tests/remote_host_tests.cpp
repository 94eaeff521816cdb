// Objects whose Host names a remote host entry: zvradms runs on loopback
// over an installation of its own with the tab-delimited providers, while
// the script host's installation has no provider at all, so whatever lands
// in the host's tables came over the wire.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "automation/tests/remote_admin.h"
#include "automation/tests/script_host.h"
#include "automation/tests/tab_backends.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "platform/registry.h"

namespace automationtest {
namespace {

// Three objects share one host selection: the postoffice objects switch it with SetHost, and the
// mailbox object, which never does, follows whichever switched last.
TEST(RemoteHost, TheLastSetHostSendsEveryObjectsCallsToThatHost) {
  const std::string hostHome = installation() + "/remote";
  RemoteAdministration radms(hostHome, "mailhost");
  ASSERT_GT(radms.port(), 0);
  // The real front, and no provider of this installation's own.
  useApplicationDirectory(ZV_APP_DIR);
  withoutLocalProviders();

  ScriptHost host(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "5000"}});
  int64_t remote = host.create("ZVAOPO.Postoffice");
  int64_t local = host.create("ZVAOPO.Postoffice");
  int64_t mailbox = host.create("ZVAOPO.Mailbox");
  host.put(remote, "Host", jsonText("mailhost"));
  // An empty Host stands for this machine. The switch itself is made by the SetHost calls further
  // down.
  host.put(local, "Host", jsonText(""));

  EXPECT_EQ(resultNumber(host.call(remote, "SetHost")), 1);
  host.put(remote, "Name", jsonText("Remote"));
  host.put(remote, "Status", "1");
  host.put(remote, "Account", jsonText("Remote"));
  ASSERT_EQ(resultNumber(host.call(remote, "AddPostoffice")), 1);
  EXPECT_NE(fileNoCase(hostHome + "/config", "POSTOFFICE.TAB").find("Remote"), std::string::npos);
  testsupport::MakeFolder(hostHome + "/config/POSTOFFICES/Remote");

  // The mailbox object never selected a host: the front's selection holds.
  host.put(mailbox, "Postoffice", jsonText("Remote"));
  // The name goes out as UTF-8, where the u with diaeresis is the two bytes C3 BC; the host's
  // table must hold it as the single byte FC, followed by status 1 and limit -1 in tab-separated
  // columns.
  host.put(mailbox, "Mailbox", jsonText("j\xC3\xBCrgen"));
  host.put(mailbox, "Status", "1");
  host.put(mailbox, "Limit", "-1");
  EXPECT_EQ(resultNumber(host.call(mailbox, "AddMailbox")), 1);
  EXPECT_NE(fileNoCase(hostHome + "/config", "POSTOFFICES/Remote/MAILBOX.TAB").find("j\xFCrgen\t1\t-1"),
            std::string::npos);

  // The other object selects this machine, which has nothing.
  EXPECT_EQ(resultNumber(host.call(local, "SetHost")), 1);
  host.put(mailbox, "Mailbox", jsonText("J\xC3\x9CRGEN"));
  // This machine has no provider, so the look-up finds nothing although the mailbox still exists
  // on the remote host.
  EXPECT_EQ(resultNumber(host.call(mailbox, "GetMailbox")), 0);

  // And back: the remote host answers again, case as stored.
  EXPECT_EQ(resultNumber(host.call(remote, "SetHost")), 1);
  host.put(mailbox, "Mailbox", jsonText("j\xC3\xBCrgen"));
  // 77 is a value the stored mailbox does not have; the look-up has to replace it with the stored
  // -1, so a property merely left in place would show.
  host.put(mailbox, "Limit", "77");
  EXPECT_EQ(resultNumber(host.call(mailbox, "GetMailbox")), 1);
  EXPECT_EQ(resultText(host.get(mailbox, "Mailbox")), "j\xC3\xBCrgen");
  EXPECT_EQ(resultNumber(host.get(mailbox, "Limit")), -1);
}

// Two failures come at different moments: an unknown entry name makes SetHost return 0, while an
// entry with a wrong password can be selected and fails only at the first call that needs the
// host.
TEST(RemoteHost, AnUndescribedHostCannotBeSelectedAndAWrongLoginIsTheHostsRefusal) {
  RemoteAdministration radms(installation() + "/remote-refusal", "goodhost");
  ASSERT_GT(radms.port(), 0);
  useApplicationDirectory(ZV_APP_DIR);
  withoutLocalProviders();
  // A second entry for the same running host, differing from the good one only in its name and
  // credentials, so the refusal can only be due to the login.
  const std::string badKey = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\badlogin";
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, badKey, "Address", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::CurrentUser, badKey, "Port", static_cast<uint32_t>(radms.port())));
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, badKey, "Credentials", "admin:not-the-password"));
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, badKey, "Authentication Protocol", "BASIC"));

  ScriptHost host(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "5000"}});
  int64_t office = host.create("ZVAOPO.Postoffice");
  host.put(office, "Host", jsonText("nowhere"));
  EXPECT_EQ(resultNumber(host.call(office, "SetHost")), 0);
  host.put(office, "Host", jsonText(""));
  EXPECT_EQ(resultNumber(host.call(office, "SetHost")), 1);

  host.put(office, "Host", jsonText("badlogin"));
  ASSERT_EQ(resultNumber(host.call(office, "SetHost")), 1);
  host.put(office, "Name", jsonText("Anything"));
  // The refusal arrives as an error reply, not as result 0, so a script can tell it from a look-up
  // that finds nothing.
  const zv::automation::Json refused = host.call(office, "GetPostoffice");
  EXPECT_EQ(errorNumber(refused), static_cast<int32_t>(0x800A0046));
  const zv::automation::Json* error = refused.member("error");
  ASSERT_NE(error, nullptr);
  const zv::automation::Json* description = error->member("description");
  ASSERT_NE(description, nullptr);
  EXPECT_NE(description->text.find("Remote host badlogin: the host refused AUTH"), std::string::npos)
      << description->text;
  // The message may name the host entry, but must not repeat the password.
  EXPECT_EQ(description->text.find("not-the-password"), std::string::npos);
}

// The object layer's C call in this process, on a remote host: its
// standard output is the caller's own and gets nothing.
TEST(RemoteHost, ARemoteCallInProcessWritesNothingToStandardOutput) {
  RemoteAdministration radms(installation() + "/remote-quiet", "quiethost");
  ASSERT_GT(radms.port(), 0);
  useApplicationDirectory(ZV_APP_DIR);
  withoutLocalProviders();
  const std::string captured = installation() + "/in-process.out";
  // The calls run in a child, so that its whole standard output can be captured and compared. The
  // exit code tells how far it came: 10 for loading, 11 for the missing function, 12 for a failed
  // request, 13 for a last reply without result 1.
  const testsupport::ChildOutcome child = testsupport::RunInChild(
      [] {
        void* library = dlopen(ZV_APP_DIR "/ZVAUTOMATION.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return 10;
        auto request = reinterpret_cast<int (*)(const char*, char*, int)>(dlsym(library, "AutomationRequest"));
        if (request == nullptr) return 11;
        char reply[4096];
        // The requests name object 1 without reading the create reply, which relies on the first
        // object made in a fresh child getting that number.
        const char* lines[] = {
            R"({"op":"create","progid":"ZVAOPO.Postoffice"})",
            R"({"op":"put","object":1,"name":"Host","value":"quiethost"})",
            R"({"op":"call","object":1,"name":"SetHost","args":[]})",
            R"({"op":"put","object":1,"name":"Name","value":"Quiet"})",
            R"({"op":"put","object":1,"name":"Status","value":1})",
            R"({"op":"put","object":1,"name":"Account","value":"Quiet"})",
            R"({"op":"call","object":1,"name":"AddPostoffice","args":[]})",
        };
        for (const char* line : lines)
          if (request(line, reply, sizeof reply) <= 0 || std::strstr(reply, "\"error\"") != nullptr) return 12;
        // reply is overwritten by each request, so here it holds the answer to AddPostoffice.
        return std::strstr(reply, "\"result\":1") != nullptr ? 0 : 13;
      },
      captured);
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output, "");
  // Proves that the work was done on the remote host; without it, empty output could also come
  // from a call that did nothing.
  EXPECT_NE(fileNoCase(installation() + "/remote-quiet/config", "POSTOFFICE.TAB").find("Quiet"), std::string::npos);
}

TEST(RemoteHost, ADomainAndAListAreEditedOnTheRemoteHost) {
  RemoteAdministration radms(installation() + "/remote-edit", "edithost");
  ASSERT_GT(radms.port(), 0);
  useApplicationDirectory(ZV_APP_DIR);
  withoutLocalProviders();
  ScriptHost host(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "5000"}});

  int64_t domain = host.create("ZVAOSM.Domain");
  host.put(domain, "Host", jsonText("edithost"));
  ASSERT_EQ(resultNumber(host.call(domain, "SetHost")), 1);
  host.put(domain, "DomainName", jsonText("remote.example"));
  host.put(domain, "Status", "1");
  host.put(domain, "AccountName", jsonText("Remote"));
  host.put(domain, "UpStreamHost", jsonText("up.remote.example"));
  host.put(domain, "PollInterval", "30");
  ASSERT_EQ(resultNumber(host.call(domain, "AddDomain")), 1);
  // The arguments are the new name, status, redirection status, redirection hosts and account. The
  // upstream host and poll interval are not among them, so they have to survive from the stored
  // domain.
  EXPECT_EQ(resultNumber(host.call(domain, "EditDomain", "[\"remote.example\",0,1,\"relay.example\",\"Remote\"]")), 1);
  // A fresh object has none of the values yet, so what it returns was read from the host; it makes
  // no SetHost of its own and uses the selection in force.
  int64_t reader = host.create("ZVAOSM.Domain");
  host.put(reader, "DomainName", jsonText("remote.example"));
  // -1 leaves a status open: the stored value is 0 after the edit, and the look-up still finds the
  // domain.
  host.put(reader, "Status", "-1");
  host.put(reader, "DomainRedirectionStatus", "-1");
  ASSERT_EQ(resultNumber(host.call(reader, "GetDomain")), 1);
  EXPECT_EQ(resultNumber(host.get(reader, "Status")), 0);
  EXPECT_EQ(resultText(host.get(reader, "DomainRedirectionHosts")), "relay.example");
  // Kept through the remote look-up of the stored domain.
  EXPECT_EQ(resultText(host.get(reader, "UpStreamHost")), "up.remote.example");
  EXPECT_EQ(resultNumber(host.get(reader, "PollInterval")), 30);

  int64_t postoffice = host.create("ZVAOPO.Postoffice");
  host.put(postoffice, "Host", jsonText("edithost"));
  ASSERT_EQ(resultNumber(host.call(postoffice, "SetHost")), 1);
  host.put(postoffice, "Name", jsonText("Remote"));
  host.put(postoffice, "Status", "1");
  host.put(postoffice, "Account", jsonText("Remote"));
  // The list names this postoffice as its account, and its table is later looked for in the folder
  // POSTOFFICES/Remote.
  ASSERT_EQ(resultNumber(host.call(postoffice, "AddPostoffice")), 1);
  int64_t list = host.create("ZVAOLS.List");
  host.put(list, "Host", jsonText("edithost"));
  ASSERT_EQ(resultNumber(host.call(list, "SetHost")), 1);
  host.put(list, "ListName", jsonText("news"));
  host.put(list, "AccountName", jsonText("Remote"));
  host.put(list, "Owner", jsonText("owner@remote.example"));
  host.put(list, "Password", jsonText("s3cret"));
  ASSERT_EQ(resultNumber(host.call(list, "AddList")), 1);
  // Neither the owner address nor the password appears among the arguments; that both read back
  // unchanged below shows the edit takes them from the stored list.
  EXPECT_EQ(resultNumber(host.call(list, "EditList",
                                   "[\"Remote news\",\"Remote\",\"news\",1,1,0,\"\",0,\"\",\"\",\"news@remote.example\"]")),
            1);
  int64_t listReader = host.create("ZVAOLS.List");
  host.put(listReader, "ListName", jsonText("news"));
  host.put(listReader, "AccountName", jsonText("Remote"));
  ASSERT_EQ(resultNumber(host.call(listReader, "GetList")), 1);
  EXPECT_EQ(resultText(host.get(listReader, "Description")), "Remote news");
  EXPECT_EQ(resultText(host.get(listReader, "Owner")), "owner@remote.example");
  EXPECT_EQ(resultText(host.get(listReader, "Password")), "s3cret");
  EXPECT_NE(fileNoCase(radms.configuration(), "POSTOFFICES/Remote/LIST.TAB").find("Remote news"), std::string::npos);
}

}  // namespace
}  // namespace automationtest

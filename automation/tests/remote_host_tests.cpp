// Objects whose Host names a remote host entry: zvradms runs on loopback
// over an installation of its own with the tab-delimited providers, while
// the script host's installation has no provider at all, so whatever lands
// in the host's tables came over the wire.
#include <string>

#include <gtest/gtest.h>

#include "automation/tests/remote_admin.h"
#include "automation/tests/script_host.h"
#include "automation/tests/tab_backends.h"
#include "testsupport/files.h"

namespace automationtest {
namespace {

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
  host.put(mailbox, "Mailbox", jsonText("j\xC3\xBCrgen"));
  host.put(mailbox, "Status", "1");
  host.put(mailbox, "Limit", "-1");
  EXPECT_EQ(resultNumber(host.call(mailbox, "AddMailbox")), 1);
  EXPECT_NE(fileNoCase(hostHome + "/config", "POSTOFFICES/Remote/MAILBOX.TAB").find("j\xFCrgen\t1\t-1"),
            std::string::npos);

  // The other object selects this machine, which has nothing.
  EXPECT_EQ(resultNumber(host.call(local, "SetHost")), 1);
  host.put(mailbox, "Mailbox", jsonText("J\xC3\x9CRGEN"));
  EXPECT_EQ(resultNumber(host.call(mailbox, "GetMailbox")), 0);

  // And back: the remote host answers again, case as stored.
  EXPECT_EQ(resultNumber(host.call(remote, "SetHost")), 1);
  host.put(mailbox, "Mailbox", jsonText("j\xC3\xBCrgen"));
  host.put(mailbox, "Limit", "77");
  EXPECT_EQ(resultNumber(host.call(mailbox, "GetMailbox")), 1);
  EXPECT_EQ(resultText(host.get(mailbox, "Mailbox")), "j\xC3\xBCrgen");
  EXPECT_EQ(resultNumber(host.get(mailbox, "Limit")), -1);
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
  EXPECT_EQ(resultNumber(host.call(domain, "EditDomain", "[\"remote.example\",0,1,\"relay.example\",\"Remote\"]")), 1);
  int64_t reader = host.create("ZVAOSM.Domain");
  host.put(reader, "DomainName", jsonText("remote.example"));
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
  ASSERT_EQ(resultNumber(host.call(postoffice, "AddPostoffice")), 1);
  int64_t list = host.create("ZVAOLS.List");
  host.put(list, "Host", jsonText("edithost"));
  ASSERT_EQ(resultNumber(host.call(list, "SetHost")), 1);
  host.put(list, "ListName", jsonText("news"));
  host.put(list, "AccountName", jsonText("Remote"));
  host.put(list, "Owner", jsonText("owner@remote.example"));
  host.put(list, "Password", jsonText("s3cret"));
  ASSERT_EQ(resultNumber(host.call(list, "AddList")), 1);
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

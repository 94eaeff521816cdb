// The connector's address handling and its cluster election, as tables.
#include <gtest/gtest.h>

#include <string>

#include "common/registry_access.h"
#include "connectors/queue/cluster_role.h"
#include "connectors/postoffice/delivery_notices.h"
#include "connectors/postoffice/delivery_thread.h"
#include "testsupport/files.h"
#include "connectors/postoffice/tests/postoffice_test_home.h"

namespace {

using namespace zv::poc;

using postofficetest::Home;

TEST(Recipients, LocalAddressesSplitIntoPostofficeAndMailbox) {
  const struct {
    const char* recipient;
    int result;
    const char* postoffice;
    const char* mailbox;
  } cases[] = {
      {"[SF:sales/anna]", 1, "sales", "anna"},
      {"[SF:sales/anna.b]", 1, "sales", "anna.b"},
      {"[SMTP:anna@example.test]", 0, "", ""},
      {"[LS:list]", 0, "", ""},
      {"[SF:sales/anna", -1, "", ""},
      {"[SF:sales/]", -1, "", ""},
      {"[SF:sales/]x]", 1, "sales", "]x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipient);
    std::string postoffice, mailbox;
    EXPECT_EQ(c.result, ParseLocalRecipient(c.recipient, postoffice, mailbox));
    if (c.result == 1) {
      EXPECT_EQ(c.postoffice, postoffice);
      EXPECT_EQ(c.mailbox, mailbox);
    }
  }
  std::string connector;
  EXPECT_EQ(1, GetAddressConnector("[SF:sales/anna]", connector));
  EXPECT_EQ("SF", connector);
  EXPECT_EQ(0, GetAddressConnector("SF sales", connector));
}

TEST(Recipients, SendersResolveToTheAddressTheirNoticeGoesTo) {
  const struct {
    const char* address;
    int result;
    const char* domain;
    const char* resolved;
  } cases[] = {
      {"anna@remote.test", 1, "remote.test", "anna@remote.test"},
      {"@relay.test:anna@remote.test", 1, "relay.test", "anna@remote.test"},
      {"@one.test,@two.test:anna@remote.test", 1, "one.test", "@two.test:anna@remote.test"},
      {"anna", 0, "", "POSTMASTER@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::string domain, resolved;
    EXPECT_EQ(c.result, ResolveSMTPAddress(c.address, domain, resolved));
    EXPECT_EQ(c.domain, domain);
    EXPECT_EQ(c.resolved, resolved);
  }
  std::string out = "kept";
  ExtractAddress("no brackets", out);
  EXPECT_EQ("kept", out);
  ExtractAddress("[SMTP:anna@remote.test]", out);
  EXPECT_EQ("anna@remote.test", out);
}

TEST(ClusterRole, OneHolderOfTheBlockFileIsMasterUntilItsProcessEnds) {
  const std::string directory = testsupport::FreshFolder(Home().path("cluster"));
  WriteRegistryString(ZV_ROOT_KEY, "Cluster Directory", directory.c_str());
  ClusterService first, second;
  for (ClusterService* s : {&first, &second}) {
    Cluster_Service_Initialize(*s);
    std::snprintf(s->ServiceName, sizeof s->ServiceName, "SF");
    Cluster_Service_GetConfiguration(*s);
    EXPECT_EQ(1, s->ClusterMode);  // no Cluster Mode value: elect by lock file
  }
  EXPECT_EQ(1, Cluster_Service_AcquireRole(first));
  EXPECT_EQ(0, Cluster_Service_AcquireRole(second));
  EXPECT_EQ(1, Cluster_Service_AcquireRole(first));  // a master keeps its role
  EXPECT_EQ(0, testsupport::ReadBytes(directory + "/SF-OU.ACT").rfind("Server=", 0));

  // Mode 2 elects nobody and makes no file.
  const std::string open = testsupport::FreshFolder(Home().path("open"));
  WriteRegistryString(ZV_ROOT_KEY, "Cluster Directory", open.c_str());
  WriteRegistryDword(ZV_ROOT_KEY "\\CONNECTORS\\SF", "Cluster Mode", 2);
  ClusterService third;
  Cluster_Service_Initialize(third);
  std::snprintf(third.ServiceName, sizeof third.ServiceName, "SF");
  Cluster_Service_GetConfiguration(third);
  EXPECT_EQ(1, Cluster_Service_AcquireRole(third));
  EXPECT_FALSE(testsupport::Exists(open + "/SF-OU.BLK"));
  EXPECT_FALSE(testsupport::Exists(open + "/SF-OU.ACT"));
}

}  // namespace

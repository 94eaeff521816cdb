// The SMTP access rules, blacklist entries and domains through the script
// host on the tab-delimited backend: the refusing widths, the edit
// copy-back, the domain edit that keeps the stored settings and the edit
// from tagged values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/tests/tab_backends.h"
#include "platform/automation/automation_error.h"

namespace automationtest {
namespace {

using zv::automation::Json;

class Smtp : public ::testing::Test {
 protected:
  ScriptHost& host() { return setup_.host(); }
  // Makes the object and fills its properties without calling a method on it; the same helper thus
  // prepares a rule to add and a search pattern, where status -1 and empty texts leave a field
  // open.
  int64_t access(int mode, const std::string& mask, int status, const std::string& account, const std::string& right) {
    int64_t id = host().create("ZVAOSM.Access");
    EXPECT_GT(id, 0);
    host().put(id, "Mode", std::to_string(mode));
    host().put(id, "AddressMask", jsonText(mask));
    host().put(id, "Status", std::to_string(status));
    host().put(id, "Account", jsonText(account));
    host().put(id, "Right", jsonText(right));
    return id;
  }
  // Every rule of the mode, as "mask right" lines.
  std::vector<std::string> rules(int mode) {
    int64_t id = access(mode, "", -1, "", "");
    std::vector<std::string> out;
    for (auto reply = host().call(id, "FindFirstAccess"); resultNumber(reply) == 1;
         reply = host().call(id, "FindNextAccess")) {
      out.push_back(resultText(host().get(id, "AddressMask")) + " " + resultText(host().get(id, "Right")));
      // A hit overwrites the properties, and FindNextAccess takes them as its criteria again, so
      // they are opened before the next step. Left as they were, they would narrow the search to
      // the rule just found.
      host().put(id, "AddressMask", jsonText(""));
      host().put(id, "Right", jsonText(""));
      host().put(id, "Account", jsonText(""));
      host().put(id, "Status", "-1");
    }
    return out;
  }

  // gtest makes a fixture object per test, so each test gets its own TabBackends and with it its
  // own script host.
  TabBackends setup_;
};

TEST_F(Smtp, AccessTextsReachingTheirFieldWidthAreRefusedUnsent) {
  struct Case {
    const char* what;
    size_t mask, account, right;
    int64_t result;
  };
  // A width counts one more than the longest text: 511 characters pass for a mask of width 512,
  // and 512 are refused. The refused rows each exceed a single field, so the result points at that
  // field.
  const Case cases[] = {
      {"all just fit", 511, 127, 63, 1}, {"mask 512", 512, 1, 5, 0},    {"account 128", 5, 128, 5, 0},
      {"right 64", 6, 1, 64, 0},         {"right far over", 7, 1, 900, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t id = access(0, std::string(c.mask, 'm'), 1, std::string(c.account, 'a'), std::string(c.right, 'r'));
    EXPECT_EQ(resultNumber(host().call(id, "AddAccess")), c.result);
    // Unchanged properties after a refusal.
    EXPECT_EQ(resultText(host().get(id, "Right")), std::string(c.right, 'r'));
  }
  auto stored = rules(0);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], std::string(511, 'm') + " " + std::string(63, 'r'));
}

// The object's properties say which rule to edit; the arguments are the new mode, mask, status,
// account and right.
TEST_F(Smtp, EditAccessRefusesOverLongNewValuesAndCopiesTheMatchBack) {
  int64_t id = access(0, "10.0.0.*", 1, "", "RELAY");
  ASSERT_EQ(resultNumber(host().call(id, "AddAccess")), 1);
  for (const char* args : {"[0,\"10.1.0.*\",1,\"\",\"" "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR" "\"]"}) {
    EXPECT_EQ(resultNumber(host().call(id, "EditAccess", args)), 0);
  }
  EXPECT_EQ(resultNumber(host().call(id, "EditAccess", "[0,\"" + std::string(512, '1') + "\",1,\"\",\"RELAY\"]")), 0);
  EXPECT_EQ(resultNumber(host().call(id, "EditAccess", "[0,\"10.1.0.*\",1,\"" + std::string(128, 'a') + "\",\"RELAY\"]")), 0);
  EXPECT_EQ(rules(0), std::vector<std::string>{"10.0.0.* RELAY"});
  EXPECT_EQ(resultText(host().get(id, "AddressMask")), "10.0.0.*");

  EXPECT_EQ(resultNumber(host().call(id, "EditAccess", "[0,\"10.1.0.*\",1,\"\",\"CONNECT\"]")), 1);
  // The store has the new rule while the object keeps the old one, so the change is read through
  // the fresh object made by rules().
  EXPECT_EQ(rules(0), std::vector<std::string>{"10.1.0.* CONNECT"});
  // The properties come from the match record.
  EXPECT_EQ(resultText(host().get(id, "AddressMask")), "10.0.0.*");
  EXPECT_EQ(resultText(host().get(id, "Right")), "RELAY");
}

TEST_F(Smtp, RelayRulesAreListedByRightWithEverythingElseOpen) {
  for (auto [mask, right] : {std::pair{"10.0.0.*", "RELAY"}, {"192.168.1.*", "CONNECT"}, {"127.0.0.1", "RELAY"}})
    ASSERT_EQ(resultNumber(host().call(access(0, mask, 1, "", right), "AddAccess")), 1);
  // Right is the only text set, so it is what selects: two of the three rules are RELAY.
  int64_t id = access(0, "", -1, "", "RELAY");
  std::vector<std::string> masks;
  for (auto reply = host().call(id, "FindFirstAccess"); resultNumber(reply) == 1;
       reply = host().call(id, "FindNextAccess")) {
    masks.push_back(resultText(host().get(id, "AddressMask")));
    // Right stays as it is, being the criterion. The account needs no reset here, because the
    // rules were stored with an empty one.
    host().put(id, "AddressMask", jsonText(""));
    host().put(id, "Status", "-1");
  }
  EXPECT_EQ(masks, (std::vector<std::string>{"10.0.0.*", "127.0.0.1"}));
}

TEST_F(Smtp, BlacklistWidthsAndEdit) {
  int64_t id = host().create("ZVAOSM.Blacklist");
  // Always writes status 1, so the searches below put -1 after it; the order of these two steps
  // matters.
  auto set = [&](const std::string& target, const std::string& banned, const std::string& account) {
    host().put(id, "TargetDomainName", jsonText(target));
    host().put(id, "BannedDomainName", jsonText(banned));
    host().put(id, "Status", "1");
    host().put(id, "Account", jsonText(account));
  };
  set(std::string(512, 't'), "spam.example", "Sales");
  EXPECT_EQ(resultNumber(host().call(id, "AddBlacklist")), 0);
  set("sales.example", "spam.example", std::string(128, 'a'));
  EXPECT_EQ(resultNumber(host().call(id, "AddBlacklist")), 0);
  set(std::string(511, 't'), std::string(511, 'b'), std::string(127, 'a'));
  EXPECT_EQ(resultNumber(host().call(id, "AddBlacklist")), 1);
  set("", "", "");
  host().put(id, "Status", "-1");
  ASSERT_EQ(resultNumber(host().call(id, "FindFirstBlacklist")), 1);
  EXPECT_EQ(resultText(host().get(id, "BannedDomainName")), std::string(511, 'b'));

  set(std::string(511, 't'), std::string(511, 'b'), std::string(127, 'a'));
  // The call to set above names the stored entry again as the one to edit. Each argument list then
  // has one text at its width: target, banned, account.
  const std::string tooLong[] = {
      "[" + jsonText(std::string(512, 'n')) + ",\"b.example\",1,\"Sales\"]",
      "[\"n.example\"," + jsonText(std::string(512, 'n')) + ",1,\"Sales\"]",
      "[\"n.example\",\"b.example\",1," + jsonText(std::string(128, 'n')) + "]",
  };
  for (const std::string& args : tooLong) EXPECT_EQ(resultNumber(host().call(id, "EditBlacklist", args)), 0);
  Json reply = host().call(id, "EditBlacklist", "[\"sales.example\",\"junk.example\",1,\"Sales\"]");
  EXPECT_EQ(resultNumber(reply), 1);
  ASSERT_NE(reply.member("byref"), nullptr);
  EXPECT_EQ(reply.member("byref")->items[0].text, "sales.example");
  set("sales.example", "", "");
  host().put(id, "Status", "-1");
  ASSERT_EQ(resultNumber(host().call(id, "FindFirstBlacklist")), 1);
  EXPECT_EQ(resultText(host().get(id, "BannedDomainName")), "junk.example");
  EXPECT_EQ(resultNumber(host().call(id, "FindNextBlacklist")), 0);
}

class Domain : public Smtp {
 protected:
  void SetUp() override {
    domain_ = host().create("ZVAOSM.Domain");
    ASSERT_GT(domain_, 0);
    // The values are raw JSON, so texts carry their own quotes and numbers do not. The settings
    // from RetainMode on are neither 0 nor empty, so an edit that loses one of them shows.
    put({{"DomainName", "\"sales.example\""}, {"Status", "1"}, {"DomainRedirectionStatus", "0"},
         {"DomainRedirectionHosts", "\"\""}, {"AccountName", "\"Sales\""}, {"RetainMode", "2"},
         {"PollForMessages", "1"}, {"UpStreamHost", "\"up.example\""}, {"PollInterval", "15"}, {"AliasMode", "1"},
         {"Alias", "\"alias.example\""}});
    ASSERT_EQ(resultNumber(host().call(domain_, "AddDomain")), 1);
  }
  void put(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, json] : values) host().put(domain_, name, json);
  }
  // The stored domain, read by a fresh object: every property as text.
  std::string stored(const std::string& name = "sales.example") {
    // A fresh object with the two statuses open shows what the backend has, not what domain_
    // holds. The word missing takes the place of the properties when the look-up finds no domain,
    // which the rename test expects for the old name.
    int64_t reader = host().create("ZVAOSM.Domain");
    host().put(reader, "DomainName", jsonText(name));
    host().put(reader, "Status", "-1");
    host().put(reader, "DomainRedirectionStatus", "-1");
    if (resultNumber(host().call(reader, "GetDomain")) != 1) return "missing";
    return properties(reader);
  }
  // Joins name and value pairs in the order of kNames, as in DomainName=sales.example;Status=1; so
  // changing that order changes the expected texts below.
  std::string properties(int64_t id) {
    std::string out;
    for (const char* name : kNames) {
      Json reply = host().get(id, name);
      Json value = reply.member("result") ? *reply.member("result") : Json();
      out += std::string(name) + "=" +
             (value.kind == Json::Kind::String ? value.text : std::to_string(value.integer)) + ";";
    }
    return out;
  }
  static constexpr const char* kNames[] = {"DomainName",  "Status",          "DomainRedirectionStatus",
                                           "DomainRedirectionHosts", "AccountName", "RetainMode",
                                           "PollForMessages", "UpStreamHost", "PollInterval",
                                           "AliasMode",   "Alias"};
  int64_t domain_ = -1;
};

TEST_F(Domain, AliasAndUpstreamHostKeepTheirOwnFields) {
  EXPECT_EQ(stored(),
            "DomainName=sales.example;Status=1;DomainRedirectionStatus=0;DomainRedirectionHosts=;AccountName=Sales;"
            "RetainMode=2;PollForMessages=1;UpStreamHost=up.example;PollInterval=15;AliasMode=1;Alias=alias.example;");
  EXPECT_EQ(resultText(host().get(domain_, "Alias")), "alias.example");
  EXPECT_EQ(resultText(host().get(domain_, "UpStreamHost")), "up.example");
}

TEST_F(Domain, EditKeepsTheStoredSettingsAlsoAfterTheStatusPropertyChanged) {
  // As read, then with a status the stored domain does not have.
  for (auto [status, redirection] : {std::pair{"1", "0"}, {"7", "-1"}}) {
    // The second pass starts from the first one's outcome: the stored status is 0 and the object
    // carries 7, which the stored domain does not have.
    SCOPED_TRACE(status);
    host().put(domain_, "Status", status);
    host().put(domain_, "DomainRedirectionStatus", redirection);
    host().put(domain_, "DomainRedirectionHosts", "\"\"");
    // Only name, statuses, redirection hosts and account are arguments. In the second pass the
    // object's own RetainMode is already 0, so RetainMode=2 in the next check can come only from
    // the stored domain.
    Json reply = host().call(domain_, "EditDomain", "[\"sales.example\",0,1,\"relay.example\",\"Sales\"]");
    EXPECT_EQ(resultNumber(reply), 1);
    EXPECT_EQ(stored(),
              "DomainName=sales.example;Status=0;DomainRedirectionStatus=1;DomainRedirectionHosts=relay.example;"
              "AccountName=Sales;RetainMode=2;PollForMessages=1;UpStreamHost=up.example;PollInterval=15;"
              "AliasMode=1;Alias=alias.example;");
    // The object now holds the match record, which carries five fields only.
    EXPECT_EQ(properties(domain_), std::string("DomainName=sales.example;Status=") + status +
                                       ";DomainRedirectionStatus=" + redirection +
                                       ";DomainRedirectionHosts=;AccountName=Sales;"
                                       "RetainMode=0;PollForMessages=0;UpStreamHost=;PollInterval=0;AliasMode=0;"
                                       "Alias=;");
  }
  EXPECT_EQ(resultNumber(host().call(domain_, "EditDomain",
                                     "[" + jsonText(std::string(512, 'd')) + ",1,0,\"\",\"Sales\"]")),
            0);
  EXPECT_EQ(resultText(host().get(domain_, "DomainName")), "sales.example");
}

TEST_F(Domain, EveryTextIsRefusedAtItsFieldWidth) {
  struct Case {
    const char* property;
    size_t width;
  };
  const Case cases[] = {{"DomainName", 512}, {"DomainRedirectionHosts", 2048}, {"AccountName", 128},
                        {"UpStreamHost", 512}, {"Alias", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    for (size_t length : {c.width - 1, c.width}) {
      int64_t id = host().create("ZVAOSM.Domain");
      // The name is built from length and property, as w511Alias.example, so that the accepted
      // domains do not collide. In the DomainName case the put after next replaces it with the
      // long text.
      host().put(id, "DomainName", jsonText("w" + std::to_string(length) + c.property + ".example"));
      host().put(id, "AccountName", jsonText("Sales"));
      host().put(id, c.property, jsonText(std::string(length, 'w')));
      EXPECT_EQ(resultNumber(host().call(id, "AddDomain")), length < c.width ? 1 : 0);
      // The searching and removing methods refuse the same length that AddDomain does. They are
      // not called for the fitting length, whose domain stays stored.
      for (const char* method : {"GetDomain", "FindFirstDomain", "RemoveDomain"})
        if (length == c.width) {
          EXPECT_EQ(resultNumber(host().call(id, method)), 0) << method;
        }
      EXPECT_EQ(resultText(host().get(id, c.property)), std::string(length, 'w'));
    }
  }
}

// Only the status tag varies. The other values carry special cases: blanks around the redirection
// status, entities in the upstream host and alias, and a negative poll interval.
std::string allTags(const std::string& status) {
  return "<DomainName>new.example</DomainName>" + status +
         "<DomainRedirectionStatus> 1 </DomainRedirectionStatus>"
         "<DomainRedirectionHosts>a.example;b.example</DomainRedirectionHosts><AccountName>Sales</AccountName>"
         "<RetainMode>3</RetainMode><PollForMessages>0</PollForMessages><UpStreamHost>u&amp;p</UpStreamHost>"
         "<PollInterval>-5</PollInterval><AliasMode>0</AliasMode><Alias>&lt;x&gt;</Alias>";
}

TEST_F(Domain, ExecuteMethodEditsFromTaggedValues) {
  const std::string before = stored();
  struct Failure {
    const char* what;
    std::string xml;
    int32_t error;
  };
  // Each row spoils the status alone. 2147483648 is one above the largest signed 32-bit number and
  // gives the overflow error; a tag with an attribute is not recognised and ends in the same error
  // as a missing one.
  const Failure failures[] = {
      {"missing Status", allTags(""), zv::automation::kTypeMismatch},
      {"empty Status", allTags("<Status></Status>"), zv::automation::kTypeMismatch},
      {"word", allTags("<Status>on</Status>"), zv::automation::kTypeMismatch},
      {"attribute hides the tag", allTags("<Status id=\"1\">1</Status>"), zv::automation::kTypeMismatch},
      {"over 32 bits", allTags("<Status>2147483648</Status>"), zv::automation::kOverflow},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    Json reply = host().call(domain_, "ExecuteMethod", "[\"EDIT\"," + jsonText(f.xml) + "]");
    EXPECT_EQ(errorNumber(reply), f.error);
    // Neither the stored domain nor the object may change, so a bad value has to stop the edit
    // before anything is written.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(resultText(host().get(domain_, "Alias")), "alias.example");
  }
  // Not an edit: nothing happens.
  EXPECT_EQ(resultNumber(host().call(domain_, "ExecuteMethod", "[\"DELETE\"," + jsonText(allTags("<Status>1</Status>")) + "]")), 0);
  EXPECT_EQ(stored(), before);

  // Lower-case method and tag names; entities kept as they are.
  std::string xml = allTags("<status>1</status>");
  // 11 and 12 are the lengths of the opening and closing tag. Afterwards the two differ in case
  // from each other, not only from the property name.
  xml.replace(xml.find("<AliasMode>"), 11, "<aliasmode>");
  xml.replace(xml.find("</AliasMode>"), 12, "</ALIASMODE>");
  EXPECT_EQ(resultNumber(host().call(domain_, "ExecuteMethod", "[\"edit\"," + jsonText(xml) + "]")), 1);
  // The edit renamed the domain: the tagged name is the new one, while the object's own DomainName
  // said which to change.
  EXPECT_EQ(stored("sales.example"), "missing");
  // The redirection status sent with blanks around it is stored as 1. The alias ends in two
  // semicolons, one from its kept entity and one from the separator.
  EXPECT_EQ(stored("new.example"),
            "DomainName=new.example;Status=1;DomainRedirectionStatus=1;DomainRedirectionHosts=a.example;b.example;"
            "AccountName=Sales;RetainMode=3;PollForMessages=0;UpStreamHost=u&amp;p;PollInterval=-5;AliasMode=0;"
            "Alias=&lt;x&gt;;");
  // The properties hold the match record.
  EXPECT_EQ(resultText(host().get(domain_, "DomainName")), "sales.example");
  // The alias is among the settings the match record does not carry, so it reads empty although it
  // was set before the edit.
  EXPECT_EQ(resultText(host().get(domain_, "Alias")), "");
}

}  // namespace
}  // namespace automationtest

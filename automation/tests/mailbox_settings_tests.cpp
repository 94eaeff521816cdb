// The mailbox settings through the script host on the tab-delimited
// backends: the auto-responder files, the options, the time-zone offsets
// and the signature.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/tests/tab_backends.h"
#include "platform/automation/object_factory.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace automationtest {
namespace {

using zv::automation::Json;

class MailboxSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    mailbox_ = setup_.host().create("ZVAOPO.Mailbox");
    ASSERT_GT(mailbox_, 0);
    name("Sales", "anna");
    folder_ = setup_.mailRoot() + "/Sales/MAILROOT/anna";
    testsupport::MakeFolder(folder_);
    testsupport::MakeFolder(setup_.configuration() + "/POSTOFFICES/Sales");
  }
  ScriptHost& host() { return setup_.host(); }
  void name(const std::string& postoffice, const std::string& mailbox) {
    host().put(mailbox_, "Postoffice", jsonText(postoffice));
    host().put(mailbox_, "Mailbox", jsonText(mailbox));
  }
  std::string stored() { return testsupport::ReadBytes(folder_ + "/AUTORESPOND.CF_"); }
  bool active(std::string* bytes = nullptr) {
    if (bytes) *bytes = testsupport::ReadBytes(folder_ + "/AUTORESPOND.CFG");
    return testsupport::Exists(folder_ + "/AUTORESPOND.CFG");
  }
  int64_t setContents(const std::string& headers, const std::string& body) {
    return resultNumber(host().call(mailbox_, "SetAutoResponderContents", "[" + jsonText(headers) + "," + jsonText(body) + "]"));
  }
  std::string contents() { return resultText(host().call(mailbox_, "GetAutoResponderContents")); }
  bool status() {
    Json reply = host().call(mailbox_, "GetAutoResponderStatus");
    const Json* r = reply.member("result");
    EXPECT_TRUE(r != nullptr && r->kind == Json::Kind::Boolean);
    return r != nullptr && r->boolean;
  }
  int64_t switchTo(bool on) {
    return resultNumber(host().call(mailbox_, "SetAutoResponderStatus", on ? "[true]" : "[false]"));
  }

  TabBackends setup_;
  int64_t mailbox_ = -1;
  std::string folder_;
};

TEST_F(MailboxSettings, AutoResponderFilesFollowContentsAndStatus) {
  // A read before anything was stored leaves an empty stored reply.
  EXPECT_EQ(contents(), "");
  EXPECT_TRUE(testsupport::Exists(folder_ + "/AUTORESPOND.CF_"));
  EXPECT_EQ(stored(), "");
  // Switching on with nothing stored copies the empty file; with no stored
  // file at all it changes nothing.
  ASSERT_EQ(0, unlink((folder_ + "/AUTORESPOND.CF_").c_str()));
  EXPECT_EQ(switchTo(true), 1);
  EXPECT_FALSE(status());

  EXPECT_EQ(setContents("Subject: Away", "Back on Monday.\r\nGr\xC3\xBC\xC3\x9F" "e"), 1);
  EXPECT_EQ(stored(), "Subject: Away\r\n\r\nBack on Monday.\r\nGr\xFC\xDF" "e");
  EXPECT_FALSE(active());
  EXPECT_EQ(contents(), "Back on Monday.\r\nGr\xC3\xBC\xC3\x9F" "e");

  EXPECT_EQ(switchTo(true), 1);
  std::string reply;
  EXPECT_TRUE(active(&reply));
  EXPECT_EQ(reply, stored());
  EXPECT_TRUE(status());

  // New contents wait for the next switch.
  EXPECT_EQ(setContents("", "Only a body"), 1);
  EXPECT_EQ(stored(), "\r\n\r\nOnly a body");
  EXPECT_EQ(contents(), "Only a body");
  active(&reply);
  EXPECT_EQ(reply, "Subject: Away\r\n\r\nBack on Monday.\r\nGr\xFC\xDF" "e");

  EXPECT_EQ(setContents("X-A: 1\r\n\r\nX-B: 2", "body"), 1);
  EXPECT_EQ(contents(), "X-B: 2\r\n\r\nbody");
  EXPECT_EQ(switchTo(true), 1);
  active(&reply);
  EXPECT_EQ(reply, "X-A: 1\r\n\r\nX-B: 2\r\n\r\nbody");

  // Off removes the active reply even when it is read-only.
  ASSERT_EQ(0, chmod((folder_ + "/AUTORESPOND.CFG").c_str(), 0444));
  EXPECT_EQ(switchTo(false), 1);
  EXPECT_FALSE(active());
  EXPECT_FALSE(status());
  EXPECT_EQ(switchTo(false), 1);
  EXPECT_EQ(stored(), "X-A: 1\r\n\r\nX-B: 2\r\n\r\nbody");
}

TEST_F(MailboxSettings, NamesThatLeaveTheirFolderAreRefused) {
  struct Case {
    const char* postoffice;
    const char* mailbox;
  };
  const Case cases[] = {{"Sales", ".."},   {"Sales", "."},    {"Sales", "a/b"}, {"Sales", "a\\b"},
                        {"..", "anna"},    {"Sales/..", "x"}, {"", "anna"},     {"Sales", ""}};
  testsupport::MakeFolder(folder_ + "/b");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.postoffice) + " / " + c.mailbox);
    name(c.postoffice, c.mailbox);
    EXPECT_EQ(setContents("Subject: x", "y"), 0);
    EXPECT_EQ(contents(), "");
    EXPECT_EQ(switchTo(true), 1);
    EXPECT_FALSE(status());
  }
  // Nothing was written anywhere below the mail root.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(setup_.mailRoot()))
    if (entry.is_regular_file()) found.push_back(entry.path().string());
  EXPECT_TRUE(found.empty()) << found.front();
}

TEST_F(MailboxSettings, TheLocalMailRootIsUsedWhateverHostSays) {
  host().put(mailbox_, "Host", jsonText("elsewhere.example"));
  host().call(mailbox_, "SetHost");
  EXPECT_EQ(setContents("Subject: Away", "Later"), 1);
  EXPECT_EQ(stored(), "Subject: Away\r\n\r\nLater");
  EXPECT_EQ(switchTo(true), 1);
  EXPECT_TRUE(active());
}

TEST_F(MailboxSettings, OptionsAreKeptPerMailboxWithTheWebMailCharacterSetAsFallback) {
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\webmail\\Options",
                                 "Default Characterset", "iso-8859-15"));
  EXPECT_EQ(resultText(host().call(mailbox_, "GetCharset")), "iso-8859-15");
  Json set = host().call(mailbox_, "SetCharset", "[\"utf-8\"]");
  ASSERT_NE(set.member("result"), nullptr);
  EXPECT_EQ(set.member("result")->kind, Json::Kind::Null);
  EXPECT_EQ(resultText(host().call(mailbox_, "GetCharset")), "utf-8");
  host().call(mailbox_, "SetCharset", "[\"   \"]");
  EXPECT_EQ(resultText(host().call(mailbox_, "GetCharset")), "iso-8859-15");

  EXPECT_EQ(resultNumber(host().call(mailbox_, "SetTimeZone", "[\"W. Europe Standard Time\"]")), 1);
  EXPECT_EQ(resultText(host().call(mailbox_, "GetTimeZone")), "W. Europe Standard Time");
  // Another mailbox of the postoffice has its own options.
  name("Sales", "bert");
  EXPECT_EQ(resultText(host().call(mailbox_, "GetTimeZone")), "");
  EXPECT_EQ(resultText(host().call(mailbox_, "GetCharset")), "iso-8859-15");
}

TEST_F(MailboxSettings, AutomaticSignatureStatusIsOneOnlyForAOne) {
  int64_t option = host().create("ZVAOSO.Option");
  ASSERT_GT(option, 0);
  host().put(option, "Scope", "2");
  host().put(option, "Query", jsonText("Sales/anna"));
  host().put(option, "ValueName", jsonText("AutoSignitureStatus"));
  struct Case {
    const char* stored;
    int64_t status;
  };
  for (const Case& c : {Case{"1", 1}, Case{"  1  ", 1}, Case{"0", 0}, Case{"true", 0}, Case{"1 1", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.stored);
    host().put(option, "Value", jsonText(c.stored));
    EXPECT_EQ(resultNumber(host().call(option, "SetOption")), 1);
    EXPECT_EQ(resultNumber(host().call(mailbox_, "GetAutoSignatureStatus", "[\"Sales\",\"anna\"]")), c.status);
  }
  // Never stored.
  EXPECT_EQ(resultNumber(host().call(mailbox_, "GetAutoSignatureStatus", "[\"Sales\",\"carl\"]")), 0);
  // Set through the mailbox as the decimal text of the number.
  EXPECT_EQ(resultNumber(host().call(mailbox_, "SetAutoSignatureStatus", "[\"Sales\",\"carl\",1]")), 1);
  EXPECT_EQ(resultNumber(host().call(mailbox_, "GetAutoSignatureStatus", "[\"Sales\",\"carl\"]")), 1);
  EXPECT_EQ(resultNumber(host().call(mailbox_, "SetAutoSignatureStatus", "[\"Sales\",\"carl\",-7]")), 1);
  host().put(option, "Query", jsonText("Sales/carl"));
  EXPECT_EQ(resultNumber(host().call(option, "GetOption")), 1);
  EXPECT_EQ(resultText(host().get(option, "Value")), "-7");
}

TEST_F(MailboxSettings, SignaturesAreAnnotationsOfTheListFront) {
  const std::string text = "Best regards,\nAnna \xE2\x82\xAC";
  EXPECT_EQ(resultNumber(host().call(mailbox_, "SetSignature", "[\"Sales\",\"anna\"," + jsonText(text) + "]")), 1);
  EXPECT_EQ(testsupport::ReadBytes(setup_.configuration() + "/POSTOFFICES/Sales/ANNOTATIONS/anna-AUTOSIG.TXT"),
            "Best regards,\r\nAnna \x80");
  EXPECT_EQ(resultText(host().call(mailbox_, "GetSignature", "[\"Sales\",\"anna\"]")), text);
  EXPECT_EQ(resultText(host().call(mailbox_, "GetSignature", "[\"Sales\",\"bert\"]")), "");
  EXPECT_EQ(resultNumber(host().call(mailbox_, "SetSignature", "[\"Sales\",\"../x\",\"t\"]")), 0);
}

// In-process, where the subtype of the result is visible.
TEST(GmtAdjustment, EachOffsetHasItsNamesComparedExactly) {
  useApplicationDirectory(ZV_APP_DIR);
  zv::automation::ObjectRef mailbox = zv::automation::createObject("ZVAOPO.Mailbox");
  struct Case {
    const char* zone;
    int16_t minutes;
  };
  const Case cases[] = {
      {"Dateline Standard Time", 720},       {"Samoa Standard Time", 660},         {"Hawaiian Standard Time", 600},
      {"Alaskan Standard Time", 540},        {"Pacific Standard Time", 480},       {"Mountain Standard Time", 420},
      {"Canada Central Standard Time", 360}, {"US Eastern Standard Time", 300},    {"Pacific SA Standard Time", 240},
      {"Newfoundland Standard Time", 210},   {"Greenland Standard Time", 180},     {"Mid-Atlantic Standard Time", 120},
      {"Cape Verde Standard Time", 60},      {"GMT Standard Time", 0},             {"W. Central Africa Standard Time", -60},
      {"Israel Standard Time", -120},        {"Arab Standard Time", -180},         {"Iran Standard Time", -210},
      {"Caucasus Standard Time", -240},      {"Afghanistan Standard Time", -270},  {"West Asia Standard Time", -300},
      {"India Standard Time", -330},         {"Nepal Standard Time", -345},        {"Sri Lanka Standard Time", -360},
      {"Myanmar Standard Time", -390},       {"North Asia Standard Time", -420},   {"Taipei Standard Time", -480},
      {"Yakutsk Standard Time", -540},       {"AUS Central Standard Time", -570},  {"Vladivostok Standard Time", -600},
      {"Central Pacific Standard Time", -660}, {"Fiji Standard Time", -720},       {"Tonga Standard Time", -780},
      {"india standard time", 0},            {"India", 0},                         {"Mars Standard Time", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    std::vector<zv::automation::Variant> args{zv::automation::Variant::text(c.zone)};
    zv::automation::Variant result = zv::automation::callMethod(mailbox, "GetGMTAdjustment", args);
    EXPECT_EQ(result.type(), zv::automation::Variant::Type::Integer);
    EXPECT_EQ(result.rawNumber(), c.minutes);
  }
}

}  // namespace
}  // namespace automationtest

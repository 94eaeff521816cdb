// The pages of the list server sheets through the request protocol: the
// List Server node's Logging page.
#include <gtest/gtest.h>

#include "admin/lists/tests/ls_test_support.h"

namespace lstest {
namespace {

using Texts = std::vector<std::string>;

class Logging : public ::testing::Test {
 protected:
  void SetUp() override {
    freshLs();
    removeValue(kLsKey, "Activity Log Directory");
    removeValue(kLsKey, "Debug Log File Directory");
  }
  Json open() {
    Json reply = console_(R"({"do":"verb","path":)" + lsPath() + R"(,"verb":"properties"})");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    sheet_ = std::to_string(sheetId(reply));
    return reply;
  }
  Json set(const std::string& control, const std::string& value) {
    return console_(R"({"do":"set","sheet":)" + sheet_ + R"(,"page":"Logging","control":")" + control +
                    R"(","value":)" + quoted(value) + "}");
  }
  Json apply() { return console_(R"({"do":"apply","sheet":)" + sheet_ + R"(,"answers":["ok"]})"); }
  std::string value(const Json& reply, const std::string& control) {
    return text(sheetControl(sheetOf(reply), "Logging", control)->member("value"));
  }
  bool enabled(const Json& reply, const std::string& control) {
    return sheetControl(sheetOf(reply), "Logging", control)->member("enabled")->boolean;
  }
  Texts stored() {
    Texts out;
    for (const char* name : {"Denied Posting Notification Status", "Activity Log Enabled", "Debug Enabled",
                             "Activity Log Directory", "Debug Log File Directory"})
      out.push_back(svctest::stored(kLsKey, name));
    return out;
  }
  Console console_;
  std::string sheet_;
};

TEST_F(Logging, AnEmptyKeyLoadsUntickedAndItsApplyWritesZerosAndEmptyPaths) {
  Json reply = open();
  for (const char* box : {"chkNoNotifications", "chkActivityLog", "chkDebugLog"}) EXPECT_EQ(value(reply, box), "0") << box;
  EXPECT_EQ(value(reply, "txtActivityLogPath"), "");
  EXPECT_FALSE(enabled(reply, "txtActivityLogPath"));
  EXPECT_FALSE(enabled(reply, "cmdBrowseDebug"));
  // Applying what was loaded: nothing changed, nothing written, no notice.
  reply = apply();
  EXPECT_TRUE(promptTexts(reply).empty());
  set("chkNoNotifications", "1");
  reply = set("chkNoNotifications", "0");
  reply = apply();
  EXPECT_EQ(stored(), (Texts{"dword:0", "dword:0", "dword:0", "sz:", "sz:"}));
  EXPECT_EQ(promptTexts(reply),
            (Texts{"The changes you have made require a restart of the list service before they become active."}));
}

TEST_F(Logging, StoredValuesLoadAndTheNoticeComesOncePerSheet) {
  setDword(kLsKey, "Denied Posting Notification Status", 2);
  setDword(kLsKey, "Debug Enabled", 1);
  setText(kLsKey, "Debug Log File Directory", "/var/log/ls");
  Json reply = open();
  EXPECT_EQ(value(reply, "chkNoNotifications"), "0");
  EXPECT_EQ(value(reply, "chkDebugLog"), "1");
  EXPECT_TRUE(enabled(reply, "txtDebugLogPath"));
  EXPECT_EQ(value(reply, "txtDebugLogPath"), "/var/log/ls");
  set("chkActivityLog", "1");
  set("txtActivityLogPath", "/var/log/activity");
  reply = apply();
  EXPECT_EQ(promptTexts(reply).size(), 1u);
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_EQ(stored(), (Texts{"dword:0", "dword:1", "dword:1", "sz:/var/log/activity", "sz:/var/log/ls"}));
  set("chkNoNotifications", "1");
  reply = apply();
  EXPECT_TRUE(promptTexts(reply).empty());
  EXPECT_EQ(svctest::stored(kLsKey, "Denied Posting Notification Status"), "dword:1");
}

TEST_F(Logging, ARemoteServerHasNoBrowseButtons) {
  auto console = loopbackConsole();
  Json reply = (*console)(R"({"do":"verb","path":)" + lsPath({}, kRemote) + R"(,"verb":"properties"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  for (const char* button : {"cmdBrowseActivity", "cmdBrowseDebug"})
    EXPECT_FALSE(sheetControl(sheetOf(reply), "Logging", button)->member("visible")->boolean) << button;
}

}  // namespace
}  // namespace lstest

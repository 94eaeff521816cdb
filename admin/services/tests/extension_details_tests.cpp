// The "Messages" dialog in the variant the POP retrieval connector's node
// uses, called directly with a scripted Ui: times without zone conversion,
// an unreadable command file as the caller's error, and the fields of a
// server the extensions take for a remote one through
// ZVAOSP.MessageControl (the folder and the name sent apart).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "admin/common/message_details.h"
#include "admin/services/tests/extension_test_support.h"
#include "platform/console/prompt_ui.h"

namespace svctest {
namespace {

using zv::console::ScriptedUi;
using zv::console::ext::frmMessageDetails;
using zv::console::ext::kLocalTimeDetails;
using zv::console::ext::kRetrievalDetails;

// The boxes of the details form the Ui showed, in the dialog's order.
std::vector<std::string> shownBoxes(ScriptedUi& ui) {
  for (const Json& p : ui.takePrompts())
    if (text(p.member("kind")) == "form") {
      std::vector<std::string> out;
      for (const char* name : {"txtSender", "txtRecipients", "txtRetryCount", "txtStatus", "txtPriority", "txtCreated",
                               "txtNextSendTime", "cmdView"}) {
        const Json* control = formControl(*p.member("form"), name);
        out.push_back(std::string(name) == "cmdView" ? (control->member("visible")->boolean ? "view" : "no view")
                                                     : text(control->member("value")));
      }
      return out;
    }
  return {"<no form>"};
}

class RetrievalDetails : public ::testing::Test {
 protected:
  void SetUp() override {
    freshLogs();
    inbound_ = treetest::store().queues + "/POP/Inbound";
    old_ = getenv("TZ") ? getenv("TZ") : "";
    setenv("TZ", "EST5", 1);
    tzset();
  }
  void TearDown() override {
    if (old_.empty()) unsetenv("TZ");
    else setenv("TZ", old_.c_str(), 1);
    tzset();
  }
  std::string inbound_, old_;
  ScriptedUi ui_;
};

TEST_F(RetrievalDetails, TimesWithoutZoneConversionAndErrorsForTheCaller) {
  treetest::queueItem(inbound_, "R1.MAI",
                      "Sender=[SMTP:far@example.net]\r\nRecipients=[SF:Main/postmaster]\r\nRetries=0\r\n"
                      "TimeAcquired=0\r\nNextSendTime=later\r\nStatus=UnDelivered\r\nPriority=High\r\n",
                      "m");
  ui_.answer(Json::fromText("cancel"));
  frmMessageDetails::DisplayMessage(ui_, "", inbound_ + "/R1.MAI", kRetrievalDetails);
  EXPECT_EQ(shownBoxes(ui_), (std::vector<std::string>{"[SMTP:far@example.net]", "[SF:Main/postmaster]", "0",
                                                       "UnDelivered", "High", "1970-01-01 00:00:00", "", "view"}));
  // The connector's own variant: local time.
  ui_.answer(Json::fromText("cancel"));
  frmMessageDetails::DisplayMessage(ui_, "localhost", inbound_ + "/R1.MAI", kLocalTimeDetails);
  EXPECT_EQ(shownBoxes(ui_)[5], "1969-12-31 19:00:00");
  // Gone: an error for the caller, no dialog.
  EXPECT_THROW(frmMessageDetails::DisplayMessage(ui_, "", inbound_ + "/GONE.MAI", kRetrievalDetails), std::runtime_error);
  EXPECT_EQ(ui_.takePrompts().size(), 0u);
}

TEST_F(RetrievalDetails, ARemoteServersFieldsThroughTheMessageControlObject) {
  treetest::queueItem(inbound_, "R2.MAI",
                      "Sender=[SMTP:far@example.net]\r\nRecipients=[SF:Main/postmaster]\r\nRetries=3\r\n"
                      "TimeAcquired=86400\r\nNextSendTime=90000\r\nStatus=UnDelivered\r\nPriority=Normal\r\n",
                      "m");
  ui_.answer(Json::fromText("cancel"));
  frmMessageDetails::DisplayMessage(ui_, kRemote, inbound_ + "/R2.MAI", kRetrievalDetails);
  EXPECT_EQ(shownBoxes(ui_), (std::vector<std::string>{"[SMTP:far@example.net]", "[SF:Main/postmaster]", "3",
                                                       "UnDelivered", "Normal", "1970-01-02 00:00:00",
                                                       "1970-01-02 01:00:00", "no view"}));
  // A remote server's times are shown without zone conversion in the local-time variant too.
  ui_.answer(Json::fromText("cancel"));
  frmMessageDetails::DisplayMessage(ui_, kRemote, inbound_ + "/R2.MAI", kLocalTimeDetails);
  EXPECT_EQ(shownBoxes(ui_)[5], "1970-01-02 00:00:00");
  // One the host cannot read: the message, and the dialog with empty boxes.
  ui_.answers({Json::fromText("ok"), Json::fromText("cancel")});
  frmMessageDetails::DisplayMessage(ui_, kRemote, inbound_ + "/GONE.MAI", kRetrievalDetails);
  std::vector<Json> prompts = ui_.takePrompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(text(prompts[0].member("text")), "Failed to load message information");
  EXPECT_EQ(text(prompts[0].member("title")), "Error");
  EXPECT_EQ(text(formControl(*prompts[1].member("form"), "txtSender")->member("value")), "");
}

}  // namespace
}  // namespace svctest

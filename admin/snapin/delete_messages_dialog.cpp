// "Delete Messages" (Inbox messages of a mailbox, of a postoffice or of the
// whole server: all of them, those over a number of days old, or those last
// modified before a date) and "Message Information" (the fields of a bad
// mail or quarantine item, its times in UTC).
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <vector>

#include "admin/common/message_details.h"
#include "admin/console/inbox_cleanup.h"
#include "admin/console/operation_support.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"

namespace zv::console {
namespace {

namespace ops = operations;

constexpr char kByDays[] = "Delete all messages over";
constexpr char kBefore[] = "Delete if messages older than";
constexpr char kAll[] = "Delete all messages";

std::string today() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[48];
  snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" as a local moment; false for
// anything else.
bool localMoment(const std::string& text, time_t& out) {
  struct tm t {};
  int consumed = 0;
  if (sscanf(text.c_str(), "%4d-%2d-%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &consumed) != 3) return false;
  if (consumed != static_cast<int>(text.size()) &&
      sscanf(text.c_str() + consumed, " %2d:%2d:%2d", &t.tm_hour, &t.tm_min, &t.tm_sec) != 3)
    return false;
  if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 59)
    return false;
  const int day = t.tm_mday, month = t.tm_mon;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  out = mktime(&t);
  // A day the month does not have (02-30) comes back moved: refused.
  return out != static_cast<time_t>(-1) && t.tm_mday == day && t.tm_mon == month - 1;
}

class DeleteMessagesForm : public Form {
 public:
  DeleteMessagesForm() : Form("frmDeleteMessages", "Delete Messages", kControls) {
    onClick("cmdDelete", [this] { remove(); });
    onClick("cmdCancel", [this] { Unload(); });
  }
  void Load() override {
    IsTabKeyPressed();
    optMethod.setListIndex(0);
    control("txtDays").setText("30");
    control("dtpDate").setText(today());
  }

  bool confirmed = false;
  int32_t days = 0;
  time_t date = 0;
  int16_t mode = 0;

 private:
  void remove() {
    const int chosen = optMethod.listIndex();
    if (chosen == 0) {
      Control& txtDays = control("txtDays");
      const std::string& typed = txtDays.text();
      const size_t first = typed.find_first_not_of(' ');
      const size_t last = typed.find_last_not_of(' ');
      const std::string digits = first == std::string::npos ? "" : typed.substr(first, last - first + 1);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        ui().MsgBox("You need to enter a number for the amount of days.", MsgButtons::Ok, MsgIcon::Warning, "Warning");
        txtDays.setFocus();
        return;
      }
      const unsigned long long value = digits.size() > 19 ? ~0ULL : std::strtoull(digits.c_str(), nullptr, 10);
      if (value > static_cast<unsigned long long>(std::numeric_limits<int32_t>::max())) {
        ui().MsgBox("Overflow", MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
      days = static_cast<int32_t>(value);
      date = time(nullptr);
      mode = kDeleteOlderThanDays;
    } else if (chosen == 1) {
      if (!localMoment(control("dtpDate").text(), date)) {
        ui().MsgBox("Not a valid date: " + control("dtpDate").text(), MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
      days = 0;
      mode = kDeleteBeforeDate;
    } else {
      days = 0;
      date = time(nullptr);
      mode = kDeleteAllMessages;
    }
    confirmed = true;
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Select Deletion Method", .frame = {8, 8, 330, 112}},
      {.name = "optMethod", .kind = ControlKind::Option, .frame = {16, 28, 180, 84}, .items = {kByDays, kBefore, kAll},
       .buttons = {"optDeleteByDays", "optDeleteBefore", "optDeleteAll"}, .container = "Frame1"},
      {.name = "txtDays", .kind = ControlKind::Text, .frame = {200, 28, 50, 20}, .keys = KeyFilter::Digits,
       .container = "Frame1"},
      {.name = "lblDaysOld", .kind = ControlKind::Label, .label = "days old", .frame = {256, 30, 60, 18},
       .container = "Frame1"},
      {.name = "dtpDate", .kind = ControlKind::Date, .frame = {200, 56, 120, 20}, .container = "Frame1"},
      {.name = "cmdDelete", .kind = ControlKind::Button, .label = "Delete", .frame = {168, 128, 80, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {258, 128, 80, 24},
       .isCancel = true},
  };
  Control& optMethod = control("optMethod");
};

}  // namespace

void frmDeleteMessages::DeleteMessages(Zelvane& console, const std::string& postoffice, const std::string& mailbox) {
  Ui& ui = console.ui();
  if (IsRemoteHost(console.CurrentHost)) {
    ui.MsgBox("The mail folders of a remote server are on that server: its messages can only be deleted there.",
              MsgButtons::Ok, MsgIcon::Information, "Zelvane");
    return;
  }
  DeleteMessagesForm form;
  form.confirmed = false;
  ui.ShowModal(form);
  if (!form.confirmed) return;
  std::string error;
  try {
    error = deleteInboxMessages(ops::mailRoot(console.config(), console.CurrentHost), form.days, form.date, postoffice,
                                form.mode, mailbox);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Something may have gone before an error: the error is what is shown.
  if (!error.empty()) ui.MsgBox(error, MsgButtons::Ok, MsgIcon::Error, "Error");
  else ui.MsgBox("Messages have been deleted.", MsgButtons::Ok, MsgIcon::Information, "Zelvane");
}

void frmMessageDetails::DisplayMessage(Zelvane& console, const std::string& commandFile) {
  ext::frmMessageDetails::DisplayMessage(console.ui(), console.CurrentHost, commandFile, ext::kConsoleDetails);
}

}  // namespace zv::console

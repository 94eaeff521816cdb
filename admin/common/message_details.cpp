// The "Messages" dialog.
#include "admin/common/message_details.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "admin/console/bound_object.h"
#include "admin/console/console_messages.h"
#include "admin/console/console_utilities.h"
#include "admin/console/mod_time.h"
#include "platform/console/controls.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

// Whole seconds as a text holds them; false for anything else.
bool secondsOf(const std::string& raw, long long& seconds) {
  size_t start = raw.find_first_not_of(" \t");
  size_t end = raw.find_last_not_of(" \t");
  if (start == std::string::npos) return false;
  const std::string text = raw.substr(start, end - start + 1);
  errno = 0;
  char* rest = nullptr;
  seconds = std::strtoll(text.c_str(), &rest, 10);
  return rest && *rest == '\0' && errno != ERANGE;
}

class MessageDetailsForm : public Form {
 public:
  MessageDetailsForm(const std::string& host, const std::string& commandFile, const MessageDetailsVariant& variant)
      : Form("frmMessageDetails", variant.caption, kControls), host_(host), path_(commandFile), variant_(variant) {
    onClick("cmdClose", [this] { Unload(); });
    onClick("cmdView", [this] { view(); });
  }

  // Fills the boxes; false when the dialog must not open.
  bool load() {
    if (IsRemoteHost(host_)) {
      cmdView.setVisible(false);
      loadFromMessageControl();
      return true;
    }
    cmdView.setVisible(true);
    return loadFromCommandFile() || variant_.openAfterWarning;
  }

 private:
  std::string timeText(long long seconds, bool local) const {
    std::string text = dateTimeText(static_cast<time_t>(seconds), !local);
    if (variant_.dateAloneAtMidnight && text.ends_with(" 00:00:00")) text.resize(text.size() - 9);
    return text;
  }

  bool loadFromCommandFile() {
    std::string content;
    zv::path::DirEntry entry;
    const std::string resolved = zv::path::resolve(path_);
    const bool exists = zv::path::stat(resolved, entry);
    if (!exists || entry.isDirectory || !zv::path::readFile(resolved, content)) {
      if (!variant_.warnOnUnreadable) throw std::runtime_error(exists ? "Permission denied" : "File not found");
      if (!exists)
        ui().MsgBox("Could not open file, since it has already been processed.", MsgButtons::Ok, MsgIcon::Information,
                    "Warning");
      else
        ui().MsgBox("Could not read queue file.", MsgButtons::Ok, MsgIcon::Error, "Error");
      return false;
    }
    size_t start = 0;
    while (start < content.size()) {
      size_t end = content.find('\n', start);
      std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? content.size() : end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = line.substr(0, equals);
      const std::string value = line.substr(equals + 1);
      if (key == "Sender") txtSender.setText(value);
      else if (key == "Recipients") txtRecipients.setText(value);
      else if (key == "Retries") txtRetryCount.setText(value);
      else if (key == "Priority") txtPriority.setText(value);
      else if (key == "Status") txtStatus.setText(value);
      else if (key == "TimeAcquired" || key == "NextSendTime") {
        long long seconds = 0;
        if (secondsOf(value, seconds))
          (key == "TimeAcquired" ? txtCreated : txtNextSendTime).setText(timeText(seconds, variant_.localTimes));
      }
    }
    return true;
  }

  void loadFromMessageControl() {
    BoundObject control("ZVAOSP.MessageControl", host_);
    // The folder and the name apart: the object reads <Folderpath>/<MessageID>.
    control.setText("Folderpath", zv::path::parent(zv::path::toNative(path_)));
    control.setText("MessageID", zv::path::fileName(zv::path::toNative(path_)));
    for (const char* name : {"ComputerName", "DomainName", "Recipients", "MsgSender", "Priority", "Status"})
      control.setText(name, "");
    for (const char* name : {"TimeAcquired", "NextSendTime", "NumRetries", "CurrentState"}) control.setNumber(name, -1);
    if (control.call("GetCommandMessage") != 1) {
      ui().MsgBox("Failed to load message information", MsgButtons::Ok, MsgIcon::Error, "Error");
      return;
    }
    txtSender.setText(control.text("MsgSender"));
    txtRecipients.setText(control.text("Recipients"));
    txtRetryCount.setText(std::to_string(control.number("NumRetries")));
    txtPriority.setText(control.text("Priority"));
    txtStatus.setText(control.text("Status"));
    txtCreated.setText(timeText(control.number("TimeAcquired"), false));
    txtNextSendTime.setText(timeText(control.number("NextSendTime"), false));
  }

  void view() {
    const std::string native = zv::path::toNative(path_);
    try {
      ui().ViewFile(zv::path::join(zv::path::parent(native), "messages"), zv::path::fileName(native),
                    zv::path::fileName(native));
    } catch (const std::exception&) {
      ui().MsgBox("Error trying to view file. It may have been processed.", MsgButtons::Ok, MsgIcon::Warning, "Warning");
    }
  }

  static ControlSpec box(const char* name, const char* label, int top) {
    return {.name = name, .kind = ControlKind::Text, .label = label, .frame = {130, top, 240, 20}, .locked = true,
            .container = "fraDetails"};
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraDetails", .kind = ControlKind::Frame, .label = "Message Details", .frame = {8, 8, 380, 214}},
      box("txtSender", "Sender:", 24),
      box("txtRecipients", "Recipients:", 50),
      box("txtRetryCount", "Retry Count:", 76),
      box("txtStatus", "Status:", 102),
      box("txtPriority", "Priority:", 128),
      box("txtCreated", "Created:", 154),
      box("txtNextSendTime", "Next send time:", 180),
      {.name = "cmdView", .kind = ControlKind::Button, .label = "View...", .frame = {8, 230, 80, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {308, 230, 80, 24},
       .isDefault = true, .isCancel = true},
  };
  Control& txtSender = control("txtSender");
  Control& txtRecipients = control("txtRecipients");
  Control& txtRetryCount = control("txtRetryCount");
  Control& txtStatus = control("txtStatus");
  Control& txtPriority = control("txtPriority");
  Control& txtCreated = control("txtCreated");
  Control& txtNextSendTime = control("txtNextSendTime");
  Control& cmdView = control("cmdView");

  std::string host_;
  std::string path_;
  MessageDetailsVariant variant_;
};

}  // namespace

void frmMessageDetails::DisplayMessage(Ui& ui, const std::string& host, const std::string& commandFile,
                                       const MessageDetailsVariant& variant) {
  MessageDetailsForm form(host, commandFile, variant);
  // The loaders show their boxes before the dialog opens.
  form.attachUi(&ui);
  if (form.load()) ui.ShowModal(form);
}

}  // namespace zv::console::ext

// The Actions tab of a mailbox: ppgMailboxAutoresponder (the automatic reply
// in AUTORESPOND.CF_, live while its copy AUTORESPOND.CFG exists, and the
// delivery event) and, for the postmaster, ppgMailboxPostmasterActions (the
// delivery event only). The delivery event is two mailbox options: the
// program as typed and whether it runs; the postoffice connector runs it
// with an argument vector, never through a shell.
#include "admin/console/error_report.h"
#include "admin/console/operation_support.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"

namespace zv::console {
namespace {

constexpr char kStoredReply[] = "AUTORESPOND.CF_";
constexpr char kLiveReply[] = "AUTORESPOND.CFG";
constexpr char kDefaultSubject[] = "[AUTORESPONSE] - Automatic Mailbox Response";

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A text read or written as a mailbox option (scope 2).
class MailboxOptions {
 public:
  MailboxOptions(const std::string& host, const std::string& postoffice, const std::string& mailbox)
      : option_(boundOption(host)) {
    option_.setNumber("Scope", 2);
    option_.setText("Query", postoffice + "/" + mailbox);
  }
  std::string get(const char* name) {
    option_.setText("ValueName", name);
    option_.setText("Value", "");
    option_.call("GetOption");
    return option_.text("Value");
  }
  void set(const char* name, const std::string& value) {
    option_.setText("ValueName", name);
    option_.setText("Value", value);
    option_.call("SetOption");
  }

 private:
  BoundObject option_;
};

// The delivery event frame both pages carry: check box, program box and
// the file chooser.
class DeliveryEventPage : public ConsolePage {
 protected:
  DeliveryEventPage(Zelvane& console, std::string name, const std::vector<ControlSpec>& controls)
      : ConsolePage(console, std::move(name), controls, "zvhelp.chm::/mailboxactions.htm") {
    onClick("chkPickup", [this] {
      markChanged();
      showPickup(chkPickup.checked());
    });
    onChange("txtProgram", [this] { markChanged(); });
    onClick("cmdBrowse", [this] {
      try {
        FileChoice choice;
        choice.filter = "All Files (*.*)|*.*";
        choice.initial = txtProgram.text();
        const std::string chosen = ui().ChooseFile(choice);
        if (!chosen.empty()) txtProgram.setText(chosen);
      } catch (const std::exception&) {
        // A chooser that fails changes nothing.
      }
    });
  }

  void readContext(PageData& data) {
    context_ = &data.as<PageContextDictionary>();
    mailbox_ = (*context_)["mailbox"];
    postoffice_ = (*context_)["postoffice"];
    host_ = (*context_)["host"];
  }

  void readDeliveryEvent(MailboxOptions& options) {
    const bool on = options.get("MailBox-DropEventStatus") == "1";
    chkPickup.setChecked(on);
    showPickup(on);
    txtProgram.setText(options.get("MailBox-DropEvent"));
  }

  // False when refused (blank program while on): nothing of it written.
  bool checkDeliveryEvent() {
    if (chkPickup.checked() && trimmed(txtProgram.text()).empty()) {
      refuse("You must enter a delivery event.", MsgIcon::Warning, "Error", &txtProgram);
      return false;
    }
    return true;
  }

  void writeDeliveryEvent(MailboxOptions& options) {
    if (chkPickup.checked()) {
      options.set("MailBox-DropEventStatus", "1");
      options.set("MailBox-DropEvent", txtProgram.text());
    } else {
      // The program stays stored for the next time it is switched on.
      options.set("MailBox-DropEventStatus", "0");
    }
  }

  void showPickup(bool on) {
    txtProgram.setEnabled(on);
    cmdBrowse.setEnabled(on);
  }

  static void deliveryEventControls(std::vector<ControlSpec>& controls, int top) {
    controls.push_back({.name = "fraPickup", .kind = ControlKind::Frame, .frame = {8, top, 340, 84}});
    controls.push_back({.name = "chkPickup", .kind = ControlKind::Check, .label = "Enable delivery event",
                        .frame = {16, 0, 180, 20}, .container = "fraPickup"});
    controls.push_back({.name = "Label1", .kind = ControlKind::Label, .label = "Program to execute on mail file:",
                        .frame = {16, 26, 240, 16}, .container = "fraPickup"});
    controls.push_back({.name = "txtProgram", .kind = ControlKind::Text, .frame = {16, 46, 230, 20},
                        .enabled = false, .container = "fraPickup"});
    controls.push_back({.name = "cmdBrowse", .kind = ControlKind::Button, .label = "Browse...",
                        .frame = {252, 44, 80, 24}, .enabled = false, .container = "fraPickup"});
  }

  PageContextDictionary* context_ = nullptr;
  std::string mailbox_, postoffice_, host_;
  Control& chkPickup = control("chkPickup");
  Control& txtProgram = control("txtProgram");
  Control& cmdBrowse = control("cmdBrowse");
};

class ppgMailboxAutoresponder : public DeliveryEventPage {
 public:
  explicit ppgMailboxAutoresponder(Zelvane& console)
      : DeliveryEventPage(console, "ppgMailboxAutoresponder", controls()) {
    onClick("chkAutoRespond", [this] {
      markChanged();
      showReply(chkAutoRespond.checked());
    });
    onChange("txtSubject", [this] { markChanged(); });
    onChange("txtMessage", [this] { markChanged(); });
  }

  void Initialize(PageData& data) override {
    try {
      loaded_ = false;
      readContext(data);
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("IMMCPropertyPage_Initialize:") + e.what());
      return;
    }
    remote_ = IsRemoteHost(host_);
    if (remote_) {
      // The files are the other host's: this page neither reads nor writes them.
      lblRemote.setVisible(true);
      for (Control* c : {&chkAutoRespond, &txtSubject, &txtMessage, &chkPickup, &txtProgram, &cmdBrowse})
        c->setEnabled(false);
      return;
    }
    std::string content;
    const std::string stored = file(kStoredReply);
    if (!stored.empty()) {
      if (!zv::path::exists(stored)) zv::path::writeFileAtomic(stored, "");
      if (!zv::path::readFile(stored, content)) content.clear();
    }
    const size_t headerEnd = content.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
      txtMessage.setText(content);
    } else {
      const size_t subject = content.find("\r\nSubject: ");
      if (subject != std::string::npos && subject < headerEnd) {
        const size_t from = subject + 11;
        txtSubject.setText(content.substr(from, content.find("\r\n", from) - from));
      }
      txtMessage.setText(content.substr(headerEnd + 4));
    }
    const std::string live = file(kLiveReply);
    const bool on = !live.empty() && zv::path::exists(live);
    chkAutoRespond.setChecked(on);
    showReply(on);
    try {
      if (!mailbox_.empty()) {
        MailboxOptions options(host_, postoffice_, mailbox_);
        readDeliveryEvent(options);
      }
    } catch (const std::exception&) {
      // An option that cannot be read shows as off.
    }
    loaded_ = true;
  }

  void ApplyChanges() override {
    if (remote_) return;
    // On the new-mailbox sheet General has stored the name by now, when it
    // created the mailbox in this apply.
    if (context_) mailbox_ = (*context_)["mailbox"];
    if (mailbox_.empty()) return;
    ReportErrors(ui(), {.prefix = "Error saving events:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      MailboxOptions options(host_, postoffice_, mailbox_);
      std::string replyAddress = options.get("ReplyAddress");
      const std::string displayName = options.get("DisplayName");
      if (replyAddress.empty()) replyAddress = config().text(Setting::BadMailNotificationSenderAddress, host_);
      std::string subject = trimmed(txtSubject.text());
      // Each becomes one header line of the reply.
      if (!isSingleLine(subject) || !isSingleLine(replyAddress) || !isSingleLine(displayName))
        return refuse("Error saving events:The subject, the reply address and the display name must each be one line.",
                      MsgIcon::Error, "Error", &txtSubject);
      if (subject.empty()) subject = kDefaultSubject;
      const std::string header =
          "From: " + (displayName.empty() ? replyAddress : "\"" + displayName + "\" <" + replyAddress + ">") +
          "\r\nSubject: " + subject + "\r\nReply-To: <" + replyAddress + ">\r\n";
      const std::string reply = header + "\r\n" + txtMessage.text();
      const std::string stored = file(kStoredReply);
      const std::string live = file(kLiveReply);
      // Each file is written whole; the live one is a copy of the finished reply.
      if (!stored.empty()) zv::path::writeFileAtomic(stored, reply);
      if (!live.empty()) {
        if (chkAutoRespond.checked())
          zv::path::writeFileAtomic(live, reply);
        else
          zv::path::removeFile(live);
      }
      if (!checkDeliveryEvent()) return;
      writeDeliveryEvent(options);
    });
  }

 private:
  // A file of the mailbox's folder, in its case on disk ("" without a mailbox).
  std::string file(const char* name) const {
    if (mailbox_.empty()) return "";
    return zv::store::MailLayout(operations::mailRoot(config(), host_)).mailboxFile(postoffice_, mailbox_, name);
  }

  void showReply(bool on) {
    txtSubject.setEnabled(on);
    txtMessage.setEnabled(on);
  }

  static const std::vector<ControlSpec>& controls() {
    static const std::vector<ControlSpec> table = [] {
      std::vector<ControlSpec> c = {
          {.name = "fraReply", .kind = ControlKind::Frame, .frame = {8, 8, 340, 214}},
          {.name = "chkAutoRespond", .kind = ControlKind::Check, .label = "Enable autoresponder",
           .frame = {16, 0, 180, 20}, .container = "fraReply"},
          {.name = "lblSubject", .kind = ControlKind::Label, .label = "Subject:", .frame = {16, 26, 120, 16},
           .container = "fraReply"},
          {.name = "txtSubject", .kind = ControlKind::Text, .frame = {16, 44, 316, 20}, .enabled = false,
           .container = "fraReply"},
          {.name = "lblContents", .kind = ControlKind::Label, .label = "Contents of message:",
           .frame = {16, 70, 200, 16}, .container = "fraReply"},
          {.name = "txtMessage", .kind = ControlKind::Text, .frame = {16, 88, 316, 116}, .multiLine = true,
           .enabled = false, .container = "fraReply"},
      };
      deliveryEventControls(c, 232);
      c.push_back({.name = "lblRemote", .kind = ControlKind::Label,
                   .label = "The autoresponder and delivery event of a remote server's mailbox are not set here.",
                   .frame = {8, 324, 340, 32}, .visible = false});
      return c;
    }();
    return table;
  }

  Control& chkAutoRespond = control("chkAutoRespond");
  Control& txtSubject = control("txtSubject");
  Control& txtMessage = control("txtMessage");
  Control& lblRemote = control("lblRemote");
  bool remote_ = false;
};

class ppgMailboxPostmasterActions : public DeliveryEventPage {
 public:
  explicit ppgMailboxPostmasterActions(Zelvane& console)
      : DeliveryEventPage(console, "ppgMailboxPostmasterActions", controls()) {}

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "IMMCPropertyPage_Initialize:"}, [&] {
      loaded_ = false;
      readContext(data);
      MailboxOptions options(host_, postoffice_, mailbox_);
      readDeliveryEvent(options);
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    ReportErrors(ui(), {.prefix = "Error saving events:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      if (!checkDeliveryEvent()) return;
      MailboxOptions options(host_, postoffice_, mailbox_);
      writeDeliveryEvent(options);
    });
  }

 private:
  static const std::vector<ControlSpec>& controls() {
    static const std::vector<ControlSpec> table = [] {
      std::vector<ControlSpec> c = {
          {.name = "frWarning", .kind = ControlKind::Frame, .label = "Autoresponder", .frame = {8, 8, 340, 60}},
          {.name = "Label2", .kind = ControlKind::Label,
           .label = "Autoresponders cannot be configured for the Postmaster mailbox. ", .frame = {16, 24, 316, 28},
           .container = "frWarning"},
      };
      deliveryEventControls(c, 80);
      return c;
    }();
    return table;
  }
};

}  // namespace

ZV_CONSOLE_PAGE(ppgMailboxAutoresponder);
ZV_CONSOLE_PAGE(ppgMailboxPostmasterActions);

}  // namespace zv::console

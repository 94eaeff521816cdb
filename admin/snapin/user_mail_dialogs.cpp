// The dialogs that put mail into the postoffice connector's inbound queue
// of this machine: "Email Users" (one message to a mailbox, a postoffice or
// every mailbox of the server) and "Forward Email" (every Inbox message of a
// mailbox to one address), and "Recover messages", which asks what to do
// with the Inbox of a left-over mailbox folder. The queue and the mail
// folders are files of this machine: for a remote host the dialogs say so
// and touch nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <vector>

#include "admin/console/base64_class.h"
#include "admin/console/bound_object.h"
#include "admin/console/mod_time.h"
#include "admin/console/operation_support.h"
#include "admin/console/small_modules.h"
#include "admin/console/user_mail.h"
#include "admin/console/validation.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/api/mailbox_delivery.h"

namespace zv::console {
namespace {

namespace ops = operations;

constexpr char kRemoteRefused[] =
    "The mail folders and queues of a remote server are on that server: this can only be done there.";

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool refuseRemote(Zelvane& console) {
  if (!IsRemoteHost(console.CurrentHost)) return false;
  console.ui().MsgBox(kRemoteRefused, MsgButtons::Ok, MsgIcon::Information, "Zelvane");
  return true;
}

// The Inbox of a mailbox of this machine, as it is on disk.
std::string inboxFolder(Zelvane& console, const std::string& postoffice, const std::string& mailbox) {
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox)) return "";
  const zv::store::MailLayout layout(ops::mailRoot(console.config(), console.CurrentHost));
  return layout.mailboxFolder(postoffice, mailbox, "Inbox");
}

// ---- Email Users --------------------------------------------------------------

class EmailUsersForm : public Form {
 public:
  EmailUsersForm(Zelvane& console, std::string postoffice, std::string mailbox)
      : Form("frmEmailUsers", "Email Users", kControls),
        console_(console),
        postoffice_(std::move(postoffice)),
        mailbox_(std::move(mailbox)) {
    onClick("cmdOK", [this] { send(); });
    onClick("cmdCancel", [this] { Unload(); });
    onClick("cmdAdd", [this] {
      FileChoice choice;
      choice.title = "Add Attachment";
      choice.filter = "All files (*.*)|*.*";
      const std::string chosen = ui().ChooseFile(choice);
      if (!chosen.empty()) lstAttachments.addItem(chosen);
    });
    onClick("cmdRemove", [this] {
      if (lstAttachments.listIndex() >= 0) lstAttachments.removeItem(lstAttachments.listIndex());
    });
    if (!mailbox_.empty()) {
      control("lblCaption").setCaption("Sending email to mailbox " + mailbox_);
      chkOnlyEnabled.setVisible(false);
    } else if (!postoffice_.empty()) {
      control("lblCaption").setCaption("Sending email to all mailboxes in post office " + postoffice_);
      chkOnlyEnabled.setCaption("Only send to enabled mailboxes");
    } else {
      control("lblCaption").setCaption("Sending email to all mailboxes on system");
    }
    control("txtDisplayName").setText("");
    chkOnlyEnabled.setChecked(true);
  }
  void Load() override { IsTabKeyPressed(); }

 private:
  void warn(const char* message, Control& focus) {
    ui().MsgBox(message, MsgButtons::Ok, MsgIcon::Warning, "Warning");
    focus.setFocus();
  }

  void send() {
    Control& txtFrom = control("txtFrom");
    Control& txtSubject = control("txtSubject");
    Control& txtMessage = control("txtMessage");
    Control& txtDisplayName = control("txtDisplayName");
    UserMail mail;
    mail.from = trimmed(txtFrom.text());
    if (mail.from.empty() || !IsValidEmailAddress(mail.from))
      return warn("You need to enter an email address for the 'From' field.", txtFrom);
    if (trimmed(txtSubject.text()).empty()) return warn("You need to enter a subject.", txtSubject);
    if (trimmed(txtMessage.text()).empty()) return warn("You need to enter a message.", txtMessage);
    // A line break would end the header line and start one of its own.
    if (holdsLineBreak(txtDisplayName.text()))
      return warn("The display name must be on one line.", txtDisplayName);
    if (holdsLineBreak(txtSubject.text())) return warn("The subject must be on one line.", txtSubject);
    mail.displayName = txtDisplayName.text();
    mail.subject = txtSubject.text();
    mail.message = txtMessage.text();
    mail.html = control("chkHTML").checked();
    for (int i = 0; i < lstAttachments.listCount(); ++i) mail.attachments.push_back(lstAttachments.item(i));
    onlyEnabled_ = chkOnlyEnabled.checked();
    const std::string& host = console_.CurrentHost;
    writer_.emplace(std::move(mail),
                    postofficeInboundFolder(console_.config().text(Setting::ConnectorRootDirectory, host)),
                    console_.config().text(Setting::LocalDomainName, host),
                    [](const std::string& path) { return Base64().encodeFromFile(path); });
    std::string error;
    bool sent = true;
    try {
      if (!mailbox_.empty()) sent = writer_->write(postoffice_, mailbox_, error);
      else if (!postoffice_.empty()) sent = mailPostoffice(postoffice_, error);
      else sent = mailAllPostoffices(error);
    } catch (const std::exception& e) {
      sent = false;
      error = e.what();
    }
    if (!sent)
      ui().MsgBox("Error sending email: " + error + "\r\n" + std::to_string(writer_->written()) +
                      " copies were queued before the error.",
                  MsgButtons::Ok, MsgIcon::Error, "Error");
    Unload();
  }

  bool mailAllPostoffices(std::string& error) {
    BoundObject po("ZVAOPO.Postoffice", console_.CurrentHost);
    auto query = [&] {
      po.setText("Account", "");
      po.setText("Name", "");
      po.setNumber("Status", -1);
    };
    query();
    for (int32_t found = po.call("FindFirstPostoffice"); found == 1; found = (query(), po.call("FindNextPostoffice"))) {
      if (onlyEnabled_ && po.number("Status") != 1) continue;
      if (!mailPostoffice(po.text("Name"), error)) return false;
    }
    return true;
  }

  bool mailPostoffice(const std::string& postoffice, std::string& error) {
    BoundObject box("ZVAOPO.Mailbox", console_.CurrentHost);
    ops::setMailboxQuery(box, postoffice, "");
    for (int32_t found = box.call("FindFirstMailbox"); found == 1;
         found = (ops::setMailboxQuery(box, postoffice, ""), box.call("FindNextMailbox"))) {
      if (onlyEnabled_ && box.number("Status") != 1) continue;
      if (!writer_->write(postoffice, box.text("Mailbox"), error)) return false;
    }
    return true;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblCaption", .kind = ControlKind::Label, .frame = {12, 8, 420, 18}},
      {.name = "txtDisplayName", .kind = ControlKind::Text, .label = "From display name (optional):",
       .frame = {200, 32, 232, 20}},
      {.name = "txtFrom", .kind = ControlKind::Text, .label = "From (email address):", .frame = {200, 58, 232, 20}},
      {.name = "txtSubject", .kind = ControlKind::Text, .label = "Subject:", .frame = {200, 84, 232, 20}},
      {.name = "chkHTML", .kind = ControlKind::Check,
       .label = "HTML email (the plain text alternative will automatically be created)", .frame = {12, 110, 420, 18}},
      {.name = "txtMessage", .kind = ControlKind::Text,
       .label = "Enter message below. If sending a HTML email, you can enter the HTML contents:",
       .frame = {12, 150, 420, 160}, .multiLine = true},
      {.name = "lstAttachments", .kind = ControlKind::List, .label = "Attachments:", .frame = {12, 334, 330, 60}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {352, 334, 80, 24}},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {352, 364, 80, 24}},
      {.name = "chkOnlyEnabled", .kind = ControlKind::Check, .label = "Only send to enabled post offices and mailboxes",
       .frame = {12, 404, 420, 18}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "Send", .frame = {262, 432, 80, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {352, 432, 80, 24},
       .isCancel = true},
  };
  Zelvane& console_;
  std::string postoffice_, mailbox_;
  Control& lstAttachments = control("lstAttachments");
  Control& chkOnlyEnabled = control("chkOnlyEnabled");
  bool onlyEnabled_ = true;
  std::optional<UserMailWriter> writer_;
};

// ---- Forward Email ------------------------------------------------------------

class ForwardMailForm : public Form {
 public:
  ForwardMailForm(Zelvane& console, std::string postoffice, std::string mailbox)
      : Form("frmForwardMail", "Forward Email", kControls),
        console_(console),
        postoffice_(std::move(postoffice)),
        mailbox_(std::move(mailbox)) {
    onClick("cmdForward", [this] { forward(); });
    onClick("cmdClose", [this] { Unload(); });
  }
  void Load() override { IsTabKeyPressed(); }

  bool deleted = false;

 private:
  void forward() {
    Control& txtFrom = control("txtFrom");
    Control& txtTo = control("txtTo");
    // Tested as typed: a blank around the address is refused.
    if (!IsValidEmailAddress(txtFrom.text())) {
      ui().MsgBox("You need to enter a valid from address.", MsgButtons::Ok, MsgIcon::Warning, "Error");
      txtFrom.setFocus();
      return;
    }
    if (!IsValidEmailAddress(txtTo.text())) {
      ui().MsgBox("You need to enter a valid to address.", MsgButtons::Ok, MsgIcon::Warning, "Error");
      txtTo.setFocus();
      return;
    }
    std::string error;
    if (!forwardAll(txtTo.text(), txtFrom.text(), error)) {
      ui().MsgBox("Error forwarding items:" + error, MsgButtons::Ok, MsgIcon::Error, "Error");
      return;
    }
    Unload();
  }

  bool forwardAll(const std::string& to, const std::string& from, std::string& error) {
    const std::string inbox = inboxFolder(console_, postoffice_, mailbox_);
    if (inbox.empty()) {
      error = zv::path::errorText(3);
      return false;
    }
    // The Inbox and every folder above it up to the mail root are opened
    // as they are: a link in their place is refused, not followed.
    const zv::nofollow::Folder folder =
        openMailFolder(ops::mailRoot(console_.config(), console_.CurrentHost), inbox);
    if (!folder) {
      error = folder.error == 3 ? zv::path::errorText(3) : folder.refusal;
      return false;
    }
    const std::string queue =
        postofficeInboundFolder(console_.config().text(Setting::ConnectorRootDirectory, console_.CurrentHost));
    const bool remove = control("chkDelete").checked();
    std::vector<zv::nofollow::Entry> files;
    if (!zv::nofollow::regularFiles(folder.fd.get(), "*.MAI", files)) {
      error = zv::path::errorText(zv::path::win32Error(errno));
      return false;
    }
    for (const zv::nofollow::Entry& file : files) {
      std::string bytes;
      if (!zv::nofollow::readAt(folder.fd.get(), file.name, bytes)) {
        error = zv::path::errorText(zv::path::win32Error(errno));
        return false;
      }
      const std::string id = createGUIDString();
      if (!writeQueueItem(queue, id, bytes, forwardCommandFile(to, from, file.name, time(nullptr)), error))
        return false;
      if (!remove) continue;
      if (!zv::nofollow::removeAt(folder.fd.get(), file.name)) {
        error = zv::path::errorText(zv::path::win32Error(errno));
        return false;
      }
      deleted = true;
    }
    // The store works the Inbox's size and index out again from what is left.
    if (deleted) {
      zv::store::DiscardFolderIndex(inbox);
    }
    return true;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtTo", .kind = ControlKind::Text, .label = "Forward to:", .frame = {90, 12, 240, 20}},
      {.name = "txtFrom", .kind = ControlKind::Text, .label = "From:", .frame = {90, 40, 240, 20}},
      {.name = "chkDelete", .kind = ControlKind::Check, .label = "Delete email from local mailbox",
       .frame = {12, 70, 318, 18}},
      {.name = "cmdForward", .kind = ControlKind::Button, .label = "Forward", .frame = {160, 98, 80, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {250, 98, 80, 24}, .isCancel = true},
  };
  Zelvane& console_;
  std::string postoffice_, mailbox_;
};

// ---- Recover messages ---------------------------------------------------------

constexpr size_t kRecoverRows = 200;

class RecoverOrphanForm : public Form {
 public:
  explicit RecoverOrphanForm(std::string inbox)
      : Form("frmRecoverOrphan", "Recover messages", kControls), inbox_(std::move(inbox)) {
    onClick("cmdRecover", [this] { close(1); });
    onClick("cmdOverwrite", [this] { close(2); });
    onClick("cmdCancel", [this] { close(3); });
    onDblClick("lstMessages", [this] {
      Control::Row* row = control("lstMessages").selectedRow();
      if (row == nullptr || inbox_.empty()) return;
      try {
        ui().ViewFile(inbox_, row->key, row->key);
      } catch (const std::exception&) {
        // As the list said: a message that went meanwhile is not shown.
      }
    });
    fill();
  }

  int32_t answer = 0;

 private:
  void close(int32_t value) {
    answer = value;
    Unload();
  }

  void fill() {
    Control& list = control("lstMessages");
    list.setColumns({"Filename", "Size", "Date"});
    if (inbox_.empty()) return;
    for (const zv::path::DirEntry& file : zv::path::list(inbox_)) {
      if (list.rows().size() >= kRecoverRows) break;
      if (file.isDirectory) continue;
      list.addRow(file.name, {file.name, std::to_string(file.size), dateTimeText(file.modified)});
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "An orphaned mailbox has been found in this post office with the same name as the one you are trying "
                "to create. This could have been caused by a new installation of Zelvane over an existing version, "
                "or a previous error in the removal of a mailbox.",
       .frame = {12, 8, 420, 48}},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "Do you wish to recover the following messages? They will be left in the mailbox you are creating. "
                "Double-click to view.",
       .frame = {12, 60, 420, 32}},
      {.name = "lstMessages", .kind = ControlKind::ListView, .frame = {12, 96, 420, 160},
       .columns = {"Filename", "Size", "Date"}},
      {.name = "cmdRecover", .kind = ControlKind::Button, .label = "Recover", .frame = {172, 266, 80, 24},
       .isDefault = true},
      {.name = "cmdOverwrite", .kind = ControlKind::Button, .label = "Overwrite", .frame = {262, 266, 80, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {352, 266, 80, 24},
       .isCancel = true},
  };
  std::string inbox_;
};

}  // namespace

void frmEmailUsers::SendMail(Zelvane& console, const std::string& postoffice, const std::string& mailbox) {
  if (refuseRemote(console)) return;
  EmailUsersForm form(console, postoffice, mailbox);
  console.ui().ShowModal(form);
}

bool frmForwardMail::ForwardMail(Zelvane& console, const std::string& postoffice, const std::string& mailbox) {
  if (refuseRemote(console)) return false;
  ForwardMailForm form(console, postoffice, mailbox);
  form.deleted = false;
  console.ui().ShowModal(form);
  return form.deleted;
}

int32_t frmRecoverOrphan::DoRecover(Zelvane& console, const std::string& postoffice, const std::string& mailbox) {
  std::string inbox = inboxFolder(console, postoffice, mailbox);
  zv::path::DirEntry entry;
  if (!inbox.empty() && !(zv::path::stat(inbox, entry) && entry.isDirectory)) inbox.clear();
  RecoverOrphanForm form(inbox);
  form.answer = 0;
  console.ui().ShowModal(form);
  return form.answer;
}

}  // namespace zv::console

// ppgMailbox, the General tab of a mailbox's sheet: the name and the login
// of mail clients, the password (never shown: the box holds the host's
// marker while the stored password stands), rights, quota, the two disable
// flags, the folder's size against the quota, and the creation of a new
// mailbox when the context's "mailbox" is empty.
#include <cerrno>
#include <cmath>
#include <vector>

#include "admin/console/error_report.h"
#include "admin/console/mail_folder_sizes.h"
#include "admin/console/operation_support.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "common/files.h"
#include "platform/automation/variant.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"

namespace zv::console {
namespace {

using automation::Variant;
namespace ops = operations;

constexpr const char* kRights[] = {"USER", "ADMIN", "SYSADMIN"};
constexpr int kBarWidth = 279;

const char* const kPolicyMessage =
    "The password you have entered does not meet the policy requirements. Passwords must:\r\n"
    "-be longer than 6 characters\r\n"
    "-not contain the text 'password'\r\n"
    "-not contain the post office name";

void setLoginQuery(BoundObject& login, const std::string& account, const std::string& userName) {
  login.setText("Account", account);
  login.setText("Description", "");
  login.setText("Password", "");
  login.setText("Rights", "");
  login.setNumber("Status", -1);
  login.setText("UserName", userName);
}

class ppgMailbox : public ConsolePage {
 public:
  explicit ppgMailbox(Zelvane& console)
      : ConsolePage(console, "ppgMailbox", kControls, "zvhelp.chm::/mailboxgeneral.htm") {
    imgProgress.maximum = kBarWidth;
    imgProgressRed.maximum = kBarWidth;
    onClick("cboType", [this] { markChanged(); });
    onClick("chkDisabled", [this] { markChanged(); });
    onChange("txtPassword", [this] { markChanged(); });
    onChange("txtMaxSize", [this] { markChanged(); });
    onChange("txtMailbox", [this] {
      markChanged();
      txtPopLogon.setText(txtMailbox.text() + "@" + postoffice_);
    });
    onClick("chkDisabledMailbox", [this] {
      markChanged();
      // Disabling the mailbox stops its login too; enabling allows it again.
      chkDisabled.setChecked(chkDisabledMailbox.checked());
      listChanged_ = true;
    });
    onClick("chkUnlimited", [this] { chkUnlimited_Click(); });
    onClick("cmdSetRandomPassword", [this] {
      std::string password = frmPasswordReset::SelectRandomPassword(snapIn());
      if (!password.empty()) txtPassword.setText(password);
    });
    onClick("cmdDeleteMessages", [this] {
      if (!postoffice_.empty() && !mailbox_.empty())
        frmDeleteMessages::DeleteMessages(snapIn(), postoffice_, mailbox_);
      RefreshMailboxSize();
      listChanged_ = true;
    });
  }

  void Initialize(PageData& data) override {
    std::string step;
    try {
      loaded_ = false;
      listChanged_ = false;
      auto& context = data.as<PageContextDictionary>();
      context_ = &context;
      mailbox_ = context["mailbox"];
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      cboType.clearItems();
      for (const char* rights : kRights) cboType.addItem(rights);
      cboType.setListIndex(0);
      isNew_ = mailbox_.empty();
      const bool remote = IsRemoteHost(host_);
      if (remote) cmdDeleteMessages.setVisible(false);
      double size = 0;
      int32_t quota = 0;
      if (isNew_) {
        txtMailbox.setLocked(false);
        quota = config().number(Setting::DefaultMailboxQuota, snapIn().CurrentHost);
        txtPopLogon.setText(mailbox_ + "@" + postoffice_);
        showQuota(quota != 0, quota);
      } else {
        txtMailbox.setText(mailbox_);
        txtPopLogon.setText(mailbox_ + "@" + postoffice_);
        // The stored password stays with the login; the box only says it is set.
        const std::string stored = ModMain(ui(), snapIn().CurrentHost).GetMailboxPassword(mailbox_, postoffice_, host_);
        txtPassword.setText(stored.empty() ? "" : Control::kPasswordMarker);
        if (remote)
          lblSize.setCaption("Unavailable for remote server");
        else
          size = measureFolder(true);
        quota = config().getMailboxQuota(postoffice_, mailbox_, host_);
        step = "Could not create ZVAOPO object.";
        BoundObject box("ZVAOPO.Mailbox", host_);
        step.clear();
        ops::setMailboxQuery(box, postoffice_, mailbox_);
        box.call("GetMailbox");
        chkDisabledMailbox.setChecked(box.number("Status") == 0);
        step = "Could not create ZVAOAU object";
        BoundObject login("ZVAOAU.Login", host_);
        step.clear();
        setLoginQuery(login, postoffice_, txtPopLogon.text());
        login.call("GetLogin");
        const std::string rights = login.text("Rights");
        for (int i = 0; i < 3; ++i)
          if (rights == kRights[i]) cboType.setListIndex(i);
        chkDisabled.setChecked(login.number("Status") != 1);
        showQuota(quota != -1, quota);
      }
      if (remote) {
        Shape1.setVisible(false);
      } else {
        lblSize.setCaption(bytesText(size));
        sizeKB_ = roundHalfEven(size / 1024.0);
        barLimit_ = quota;
        drawBar();
      }
      loaded_ = true;
      if (isNew_) txtMailbox.setFocus();
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error when loading default mailbox properties:") + e.what() + ":" + step,
                  MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    ReportErrors(ui(), {.prefix = "Error saving the mailbox details: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      const std::string name = txtMailbox.text();
      if (name.empty()) return refuse("You need to enter a mailbox name", MsgIcon::Warning, "Error", &txtMailbox);
      if (!IsValidMailboxName(name)) return refuse("Not a valid mailbox name", MsgIcon::Warning, "Error", &txtMailbox);
      if (txtPassword.text().empty())
        return refuse("You must enter a password for this mailbox.", MsgIcon::None, "Error", &txtPassword);
      const bool keepPassword = txtPassword.text() == Control::kPasswordMarker;
      if (config().number(Setting::AuthPolicyStatus, host_) == 1) {
        const std::string password = keepPassword ? storedPassword(name) : txtPassword.text();
        if (!ModConfig::isPasswordAllowed(password, postoffice_))
          return refuse(kPolicyMessage, MsgIcon::Error, "Error", &txtPassword);
      }
      const std::optional<int32_t> typedLimit = textToNumber(txtMaxSize.text());
      if (chkUnlimited.checked() && !typedLimit)
        return refuse("You must enter a number for mailbox size (in bytes).", MsgIcon::Warning, "Error", &txtMaxSize);
      if (chkUnlimited.checked() && *typedLimit <= 0)
        return refuse("The mailbox quota must be greater than zero.", MsgIcon::Warning, "Error", &txtMaxSize);
      mailbox_ = name;

      if (isNew_ && !create(typedLimit.value_or(-1))) return;

      BoundObject box("ZVAOPO.Mailbox", host_);
      ops::setMailboxQuery(box, postoffice_, mailbox_);
      box.call("GetMailbox");
      const int32_t limit = chkUnlimited.checked() ? *typedLimit : -1;
      box.call("EditMailbox", {Variant::text(postoffice_), Variant::text(mailbox_),
                               Variant::text(box.text("RedirectAddress")),
                               Variant::longValue(box.number("RedirectStatus")),
                               Variant::longValue(chkDisabledMailbox.checked() ? 0 : 1), Variant::longValue(limit),
                               Variant::longValue(box.number("Size"))});

      BoundObject login("ZVAOAU.Login", host_);
      setLoginQuery(login, postoffice_, txtPopLogon.text());
      login.call("GetLogin");
      // The marker keeps the stored password: it goes back as it was found.
      const std::string password = keepPassword ? login.text("Password") : txtPassword.text();
      const int32_t edited = login.call(
          "EditLogin", {Variant::text(txtPopLogon.text()), Variant::longValue(chkDisabled.checked() ? 0 : 1),
                        Variant::text(password), Variant::text(postoffice_), Variant::text(login.text("Description")),
                        Variant::longValue(login.number("LoginAttempts")),
                        Variant::longValue(login.number("LastAttempt")),
                        Variant::longValue(login.number("LastSuccessfulLogin")), Variant::text(cboType.text())});
      if (edited == 0)
        ui().MsgBox("Failed to add the username/password combination to the configuration.", MsgButtons::Ok,
                    MsgIcon::Error, "Error");

      barLimit_ = limit;
      if (!IsRemoteHost(host_)) drawBar();
      if (isNew_) {
        isNew_ = false;
        (*context_)["mailbox"] = mailbox_;
        // The name is the mailbox's now: a later apply saves this mailbox.
        txtMailbox.setLocked(true);
        if (ScopeItem* node = sheet().scopeItem()) node->PropertyChanged("newmailbox");
      }
      if (listChanged_) {
        listChanged_ = false;
        if (!sheet().listItems().empty()) sheet().listItems().front()->PropertyChanged("newmailbox");
      }
    });
  }

  // After "Delete Messages...": the folder is measured again.
  void RefreshMailboxSize() {
    if (IsRemoteHost(host_)) return;
    const std::string folder = mailboxFolder();
    if (folder.empty() || !ops::isFolder(folder)) return;
    const double size = getFolderSize(mailWalkRoot(ops::mailRoot(config(), host_), folder), folder);
    lblSize.setCaption(bytesText(size));
    sizeKB_ = roundHalfEven(size / 1024.0);
    drawBar();
  }

 private:
  // The steps of a new mailbox before it is saved; false when it was not
  // made (the message was shown), so nothing else is written.
  bool create(int32_t limit) {
    if (operations().MailboxExists(postoffice_, mailbox_)) {
      ui().MsgBox("That mailbox name already exists for this Post Office. Please choose another.", MsgButtons::Ok,
                  MsgIcon::None, "Error");
      return false;
    }
    if (!IsRemoteHost(host_) && !recoverLeftOverFolder()) {
      SetChanged();
      return false;
    }
    ModMain main = operations();
    if (!main.CreateMailbox(postoffice_, mailbox_, txtPassword.text(), limit, "USER")) {
      SetChanged();
      return false;
    }
    if (config().number(Setting::CreateEmailsForAllDomains, snapIn().CurrentHost) == 1)
      main.AddMailboxDomainAddresses(postoffice_, mailbox_);
    BoundObject map("ZVAOAM.AddressMap", host_);
    map.setText("Account", postoffice_);
    map.setText("DestinationAddress", SFAddressOf(postoffice_, mailbox_));
    map.setText("Scope", "");
    map.setText("SourceAddress", "");
    if (map.call("FindFirstAddressMap") == 1) {
      const std::string reply = GetSMTPAddress(map.text("SourceAddress"));
      BoundObject option = boundOption(host_);
      option.setNumber("Scope", 2);
      option.setText("Query", postoffice_ + "/" + mailbox_);
      option.setText("ValueName", "ReplyAddress");
      option.setText("Value", reply);
      option.call("SetOption");
    }
    return true;
  }

  // A folder of the same name with messages in its inbox: recover them,
  // remove them first, or cancel. False when cancelled.
  // A link in place of the folder or its Inbox is refused (false) and
  // left alone.
  bool recoverLeftOverFolder() {
    const std::string folder = mailboxFolder();
    if (folder.empty()) return true;
    const std::string root = ops::mailRoot(config(), host_);
    const zv::nofollow::Folder opened = openMailFolder(root, folder);
    if (!opened) return refuseLink(opened);
    const zv::store::MailLayout layout(root);
    const std::string inbox = layout.mailboxFolder(postoffice_, mailbox_, "Inbox");
    const zv::nofollow::Folder inboxOpened = openMailFolder(root, inbox);
    if (!inboxOpened) return refuseLink(inboxOpened);
    std::vector<zv::nofollow::Entry> messages;
    if (!zv::nofollow::regularFiles(inboxOpened.fd.get(), "*", messages) || messages.empty()) return true;
    const int32_t choice = frmRecoverOrphan::DoRecover(snapIn(), postoffice_, mailbox_);
    if (choice == 3) return false;
    // DeleteDirectoryTree removes links as links and enters none.
    if (choice == 2 && DeleteDirectoryTree(folder.c_str()) != 1) {
      bool removed = true;
      std::vector<zv::nofollow::Entry> files;
      zv::nofollow::regularFiles(opened.fd.get(), "*.*", files);
      for (const zv::nofollow::Entry& file : files)
        if (!zv::nofollow::removeAt(opened.fd.get(), file.name)) removed = false;
      if (!removed)
        ui().MsgBox("Error trying to delete the messages: " + zv::path::errorText(zv::path::win32Error(errno)),
                    MsgButtons::Ok, MsgIcon::Warning, "Error");
    }
    return true;
  }

  // A folder that could not be opened: a link (or something else where the
  // folder should be) stops the creation; a missing one does not.
  bool refuseLink(const zv::nofollow::Folder& opened) {
    if (opened.error != 5) return true;
    ui().MsgBox(opened.refusal, MsgButtons::Ok, MsgIcon::Warning, "Error");
    return false;
  }

  // <mail root>/<postoffice>/MAILROOT/<mailbox> in its case on disk; "" for
  // a name that is no single path component.
  std::string mailboxFolder() const {
    if (mailbox_.empty()) return "";
    return zv::store::MailLayout(ops::mailRoot(config(), host_)).mailboxDirectory(postoffice_, mailbox_);
  }

  // The folder's size in bytes; a missing folder is made again (empty),
  // after the warning, when create is set.
  double measureFolder(bool create) {
    const std::string folder = mailboxFolder();
    if (folder.empty()) return 0;
    if (ops::isFolder(folder)) return getFolderSize(mailWalkRoot(ops::mailRoot(config(), host_), folder), folder);
    if (!create) return 0;
    ui().MsgBox("Mailbox folder does not exist! It will now be created.", MsgButtons::Ok, MsgIcon::Warning, "Error");
    zv::store::MailLayout(ops::mailRoot(config(), host_)).createMailboxFolders(postoffice_, mailbox_);
    return 0;
  }

  std::string storedPassword(const std::string& mailbox) const {
    BoundObject login("ZVAOAU.Login", host_);
    setLoginQuery(login, postoffice_, ModMain::LoginName(postoffice_, mailbox));
    login.call("GetLogin");
    return login.text("Password");
  }

  static std::string bytesText(double size) {
    return std::to_string(static_cast<long long>(std::llround(size))) + " bytes";
  }

  // The limit box: ticked and editable with the number, or unticked,
  // greyed and "Unlimited".
  void showQuota(bool limited, int32_t quota) {
    chkUnlimited.setChecked(limited);
    txtMaxSize.setEnabled(limited);
    txtMaxSize.setText(limited ? std::to_string(quota) : "Unlimited");
  }

  void chkUnlimited_Click() {
    markChanged();
    if (chkUnlimited.checked()) {
      if (txtMaxSize.text() == "Unlimited") txtMaxSize.setText("0");
      txtMaxSize.setEnabled(true);
    } else {
      if (txtMaxSize.text() == "0") txtMaxSize.setText("Unlimited");
      txtMaxSize.setEnabled(false);
    }
  }

  // The usage bar against barLimit: green up to the limit, the full red
  // bar at or over it, none without a limit.
  void drawBar() {
    if (barLimit_ > 0 && sizeKB_ < barLimit_) {
      imgProgress.setValue(roundHalfEven(static_cast<double>(sizeKB_) / barLimit_ * kBarWidth));
      imgProgress.setVisible(true);
      imgProgressRed.setValue(1);
      imgProgressRed.setVisible(false);
    } else if (barLimit_ > 0) {
      imgProgressRed.setValue(kBarWidth);
      imgProgressRed.setVisible(true);
      imgProgress.setValue(1);
      imgProgress.setVisible(false);
    } else {
      imgProgress.setValue(0);
      imgProgress.setVisible(false);
      imgProgressRed.setVisible(false);
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtMailbox", .kind = ControlKind::Text, .label = "Mailbox Name:", .frame = {150, 12, 180, 20},
       .keys = KeyFilter::NoSpaces, .locked = true},
      {.name = "txtPopLogon", .kind = ControlKind::Text, .label = "Username for mail clients:",
       .frame = {150, 40, 180, 20}, .locked = true},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {150, 68, 120, 20},
       .maxLength = 32, .keys = KeyFilter::NoSpaces, .password = true},
      {.name = "cmdSetRandomPassword", .kind = ControlKind::Button, .label = "Select random...",
       .frame = {276, 66, 100, 24}},
      {.name = "cboType", .kind = ControlKind::Combo, .label = "Mailbox Type:", .frame = {150, 98, 120, 20}},
      {.name = "chkUnlimited", .kind = ControlKind::Check, .label = "Mailbox has a size limit",
       .frame = {12, 130, 220, 20}},
      {.name = "txtMaxSize", .kind = ControlKind::Text, .label = "Mailbox quota:", .frame = {150, 156, 80, 20},
       .keys = KeyFilter::Digits},
      {.name = "lblKilobytes", .kind = ControlKind::Label, .label = "kilobytes", .frame = {236, 158, 80, 16}},
      {.name = "chkDisabled", .kind = ControlKind::Check, .label = "Prevent user from authenticating",
       .frame = {12, 188, 260, 20}},
      {.name = "chkDisabledMailbox", .kind = ControlKind::Check, .label = "Mailbox is Disabled",
       .frame = {12, 212, 260, 20}},
      {.name = "lblSizeCaption", .kind = ControlKind::Label, .label = "Mailbox Size:", .frame = {12, 246, 120, 16}},
      {.name = "lblSize", .kind = ControlKind::Label, .label = "0 bytes", .frame = {150, 246, 200, 16}},
      {.name = "Shape1", .kind = ControlKind::Frame, .frame = {8, 320, 281, 17}},
      {.name = "imgProgress", .kind = ControlKind::Bar, .frame = {9, 321, 279, 15}, .visible = false,
       .container = "Shape1"},
      {.name = "imgProgressRed", .kind = ControlKind::Bar, .frame = {9, 321, 279, 15}, .visible = false,
       .container = "Shape1"},
      {.name = "cmdDeleteMessages", .kind = ControlKind::Button, .label = "Delete Messages...",
       .frame = {12, 346, 120, 24}},
  };

  Control& txtMailbox = control("txtMailbox");
  Control& txtPopLogon = control("txtPopLogon");
  Control& txtPassword = control("txtPassword");
  Control& cboType = control("cboType");
  Control& chkUnlimited = control("chkUnlimited");
  Control& txtMaxSize = control("txtMaxSize");
  Control& chkDisabled = control("chkDisabled");
  Control& chkDisabledMailbox = control("chkDisabledMailbox");
  Control& lblSize = control("lblSize");
  Control& Shape1 = control("Shape1");
  Control& imgProgress = control("imgProgress");
  Control& imgProgressRed = control("imgProgressRed");
  Control& cmdDeleteMessages = control("cmdDeleteMessages");

  PageContextDictionary* context_ = nullptr;
  std::string mailbox_, postoffice_, host_;
  bool isNew_ = false;
  bool listChanged_ = false;
  int32_t sizeKB_ = 0;
  int32_t barLimit_ = 0;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgMailbox);

}  // namespace zv::console

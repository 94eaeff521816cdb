// The pages and the dialog of the test console. The General page is the
// example a newcomer reads first (see platform/console/console.h).
#include <array>
#include <map>

#include "platform/console/tests/test_console.h"

namespace consoletest {

using namespace zv::console;

// An empty name passes, so callers must test for that themselves. Dots are refused only at the
// ends: "a.b" passes, ".a" and "a." do not. The explicit ASCII ranges keep the result independent
// of the locale.
bool isValidMailboxName(const std::string& name) {
  if (!name.empty() && (name.front() == '.' || name.back() == '.')) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {

bool isNumber(const std::string& text) {
  // Nine digits at most keeps std::stoi from overflowing: 999999999 fits in an int, while some
  // ten-digit numbers do not. Signs and blanks are refused too.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The General tab of a mailbox's sheet; with an empty "mailbox" in the
// context it creates the mailbox.
class ppgMailbox : public PropertyPage {
 public:
  // The handlers are registered before any data is loaded, so those that mark the page go through
  // markChanged, which does nothing until loaded_ is set.
  ppgMailbox() : PropertyPage("ppgMailbox", kControls, "zvhelp.chm::/mailboxgeneral.htm") {
    onChange("txtPassword", [this] { markChanged(); });
    onChange("txtMaxSize", [this] { markChanged(); });
    onClick("cboType", [this] { markChanged(); });
    onClick("chkDisabled", [this] { markChanged(); });
    onChange("txtMailbox", [this] {
      markChanged();
      txtPopLogon.setText(txtMailbox.text() + "@" + postoffice_);
    });
    // The copy goes one way: disabling the mailbox also ticks chkDisabled, but a click on
    // chkDisabled leaves this box alone.
    onClick("chkDisabledMailbox", [this] {
      markChanged();
      chkDisabled.setChecked(chkDisabledMailbox.checked());
    });
    onClick("chkUnlimited", [this] { chkUnlimited_Click(); });
  }

  void Initialize(PageData& data) override {
    // Kept as a pointer because ApplyChanges writes the new name back through it, so the
    // dictionary must outlive the page's last apply.
    context_ = &data.as<PageContextDictionary>();
    // Cleared while the controls are filled, so that change events raised by the filling do not
    // count as edits by the user.
    loaded_ = false;
    mailbox_ = (*context_)["mailbox"];
    postoffice_ = (*context_)["postoffice"];
    isNew_ = mailbox_.empty();
    for (const char* type : {"USER", "ADMIN", "SYSADMIN"}) cboType.addItem(type);
    cboType.setListIndex(0);
    MailboxRecord record;
    if (isNew_) {
      // The control table declares the name locked. Only a new mailbox may be named; an existing
      // one is found in the store by its name.
      txtMailbox.setLocked(false);
      txtPopLogon.setText("@" + postoffice_);
      showLimit(-1);
    } else {
      txtMailbox.setText(mailbox_);
      txtPopLogon.setText(mailbox_ + "@" + postoffice_);
      findMailbox(postoffice_, mailbox_, record);
      txtPassword.setText(record.password);
      // A stored type that is not in the list gives a negative index, which std::max turns into 0,
      // so the combo shows USER.
      cboType.setListIndex(std::max(0, cboType.findItem(record.type)));
      chkDisabledMailbox.setChecked(record.status == 0);
      chkDisabled.setChecked(record.status == 0);
      showLimit(record.limit);
    }
    loaded_ = true;
    if (isNew_) txtMailbox.setFocus();
  }

  // Runs all checks before the first write, so a refused page leaves the store as it was. The
  // order matters: the empty name comes first because isValidMailboxName accepts it, and isNumber
  // comes before std::stoi, which throws on text that is not a number.
  void ApplyChanges() override {
    const std::string name = txtMailbox.text();
    if (name.empty()) return refuse("You need to enter a mailbox name", MsgIcon::Warning, txtMailbox);
    if (!isValidMailboxName(name)) return refuse("Not a valid mailbox name", MsgIcon::Warning, txtMailbox);
    if (txtPassword.text().empty())
      return refuse("You must enter a password for this mailbox.", MsgIcon::None, txtPassword);
    if (chkUnlimited.checked() && !isNumber(txtMaxSize.text()))
      return refuse("You must enter a number for mailbox size (in bytes).", MsgIcon::Warning, txtMaxSize);
    // Catches the "0" that chkUnlimited_Click puts in the field: it passes isNumber, but a limit
    // of zero is refused.
    if (chkUnlimited.checked() && std::stoi(txtMaxSize.text()) <= 0)
      return refuse("The mailbox quota must be greater than zero.", MsgIcon::Warning, txtMaxSize);
    MailboxRecord record;
    // Only a new mailbox can clash; for an existing one, finding the name is the normal case.
    if (isNew_ && findMailbox(postoffice_, name, record)) {
      // As the console's page does: the sheet may close with nothing created.
      ui().MsgBox("That mailbox name already exists for this Post Office. Please choose another.", MsgButtons::Ok,
                  MsgIcon::None, "Error");
      return;
    }
    // Loads the stored record first so that fields this page does not show, such as created,
    // survive the save.
    if (!isNew_) findMailbox(postoffice_, name, record);
    record.name = name;
    record.password = txtPassword.text();
    record.type = cboType.text();
    record.status = chkDisabledMailbox.checked() ? 0 : 1;
    // The check box decides, not the text: when it is off, -1 is stored even if a number is still
    // in the disabled field.
    record.limit = chkUnlimited.checked() ? std::stoi(txtMaxSize.text()) : -1;
    saveMailbox(postoffice_, record);
    if (isNew_) {
      // From here on the page edits the mailbox it has just made. Without this a second apply
      // would find its own record and report a duplicate. The name goes into the shared context so
      // that a page initialized later can read it.
      isNew_ = false;
      mailbox_ = name;
      (*context_)["mailbox"] = name;
      txtMailbox.setLocked(true);
      // The sheet may have no scope item, so the pointer is tested before the node is told about
      // the new mailbox.
      if (ScopeItem* node = sheet().scopeItem()) node->PropertyChanged("newmailbox");
    }
  }

 private:
  void markChanged() {
    if (loaded_) SetChanged();
  }

  void refuse(const std::string& message, MsgIcon icon, Control& focus) {
    // Marks the page changed again, because the user's input has not been saved. Focus moves only
    // after the message box, to the control that needs correcting.
    SetChanged();
    ui().MsgBox(message, MsgButtons::Ok, icon, "Error");
    focus.setFocus();
  }

  // Shows a stored limit, where -1 means none. Despite its name, chkUnlimited is ticked when there
  // is a limit: 500 gives a ticked box and an enabled "500", -1 gives a clear box and a disabled
  // "Unlimited".
  void showLimit(int32_t limit) {
    chkUnlimited.setChecked(limit != -1);
    txtMaxSize.setEnabled(limit != -1);
    txtMaxSize.setText(limit == -1 ? "Unlimited" : std::to_string(limit));
  }

  // Swaps only the placeholder texts. Ticking turns "Unlimited" into "0" and clearing does the
  // reverse, but a real number such as "500" stays in the field, so ticking the box again brings
  // it back.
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

  // The names are the keys that the event registrations and the control() calls use, so a rename
  // must be made in all of these places.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtMailbox", .kind = ControlKind::Text, .label = "Mailbox Name:", .frame = {140, 12, 180, 20},
       .maxLength = 64, .keys = KeyFilter::NoSpaces, .locked = true},
      {.name = "txtPopLogon", .kind = ControlKind::Text, .label = "Username for mail clients:",
       .frame = {140, 40, 180, 20}, .locked = true},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {140, 68, 120, 20},
       .maxLength = 32, .keys = KeyFilter::NoSpaces, .password = true},
      {.name = "cboType", .kind = ControlKind::Combo, .label = "Mailbox Type:", .frame = {140, 96, 120, 20}},
      {.name = "chkUnlimited", .kind = ControlKind::Check, .label = "Mailbox has a size limit",
       .frame = {12, 128, 200, 20}},
      {.name = "txtMaxSize", .kind = ControlKind::Text, .label = "Mailbox quota:", .frame = {140, 154, 80, 20},
       .keys = KeyFilter::Digits},
      {.name = "chkDisabled", .kind = ControlKind::Check, .label = "Prevent user from authenticating",
       .frame = {12, 186, 240, 20}},
      {.name = "chkDisabledMailbox", .kind = ControlKind::Check, .label = "Mailbox is Disabled",
       .frame = {12, 210, 240, 20}},
  };

  // These references are bound once, after the base class has been constructed from kControls.
  // They are not copies, so a call through them acts on the page's own control.
  Control& txtMailbox = control("txtMailbox");
  Control& txtPopLogon = control("txtPopLogon");
  Control& txtPassword = control("txtPassword");
  Control& cboType = control("cboType");
  Control& chkUnlimited = control("chkUnlimited");
  Control& txtMaxSize = control("txtMaxSize");
  Control& chkDisabled = control("chkDisabled");
  Control& chkDisabledMailbox = control("chkDisabledMailbox");

  PageContextDictionary* context_ = nullptr;
  std::string mailbox_, postoffice_;
  bool isNew_ = false;
  bool loaded_ = false;
};

// The Addresses tab: shows the mailbox the context names when the page is
// first shown (after a new mailbox was created on General, its new name).
class ppgMailboxMappings : public PropertyPage {
 public:
  ppgMailboxMappings() : PropertyPage("ppgMailboxMappings", kControls) {
    onClick("cmdAdd", [this] {
      std::string address = ui().InputBox("Address:", "Add Address", "");
      // An empty answer adds no row and leaves the page unmarked.
      if (address.empty()) return;
      // The address serves as the row key as well as the first column; the double-click handler
      // reads it back from the key.
      lvwAddresses.addRow(address, {address, "SMTP"});
      SetChanged();
    });
    onDblClick("lvwAddresses", [this] {
      const auto& row = lvwAddresses.rows()[static_cast<size_t>(lvwAddresses.eventItem())];
      ui().MsgBox("Address " + row.key, MsgButtons::Ok, MsgIcon::Information, "Address");
    });
  }

  void Initialize(PageData& data) override {
    auto& context = data.as<PageContextDictionary>();
    std::string mailbox = context["mailbox"];
    lblAddress.setCaption(mailbox + "@" + context["postoffice"] + ".example");
    // Read and so added empty, as the scripting dictionary does.
    lblDomain.setCaption("[" + context["domain"] + "]");
    // With no mailbox name yet, the list stays empty instead of showing a bare "@example.org".
    if (!mailbox.empty()) lvwAddresses.addRow(mailbox + "@example.org", {mailbox + "@example.org", "SMTP"});
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblAddress", .kind = ControlKind::Label, .frame = {12, 12, 300, 16}},
      {.name = "lblDomain", .kind = ControlKind::Label, .frame = {12, 32, 300, 16}},
      {.name = "lvwAddresses", .kind = ControlKind::ListView, .frame = {12, 56, 300, 160},
       .columns = {"Address", "Type"}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "&Add...", .frame = {12, 224, 80, 24}},
  };
  Control& lblAddress = control("lblAddress");
  Control& lblDomain = control("lblDomain");
  Control& lvwAddresses = control("lvwAddresses");
};

// One control of every kind, for the front ends and the tests.
class ppgControls : public PropertyPage {
 public:
  ppgControls() : PropertyPage("ppgControls", kControls) {
    // These handlers have no loaded flag to hold them back, unlike those of the mailbox page;
    // Initialize resets the changed state at its end instead.
    for (const char* name : {"optDelete", "lstFolders", "cboServer", "trvFolders", "lvwRules"})
      onClick(name, [this] { SetChanged(); });
    onChange("cboServer", [this] { SetChanged(); });
    onChange("dtpBefore", [this] { SetChanged(); });
    onChange("txtNotes", [this] { SetChanged(); });
    // Counts check events, not ticked items, so ticking and clearing one service adds 2. It does
    // not mark the page changed.
    onItemCheck("lstServices", [this] { ++itemChecks_; lblChecks.setCaption(std::to_string(itemChecks_)); });
    onItemCheck("lvwRules", [this] { SetChanged(); });
    // Inserts at the start of the selection and keeps any selected text: "Hello" with selStart 2
    // becomes "He%NAME%llo". The position must lie within the text, since substr throws beyond its
    // end.
    onClick("cmdInsert", [this] {
      std::string text = txtNotes.text();
      size_t at = static_cast<size_t>(txtNotes.selStart());
      txtNotes.setText(text.substr(0, at) + "%NAME%" + text.substr(at));
    });
    onDblClick("lstFolders", [this] {
      ui().MsgBox("Folder " + lstFolders.item(lstFolders.eventItem()), MsgButtons::Ok, MsgIcon::None, "");
    });
  }

  void Initialize(PageData&) override {
    optDelete.setListIndex(0);
    for (const char* folder : {"Inbox", "Sent", "Drafts"}) lstFolders.addItem(folder);
    for (const char* service : {"POP3", "IMAP", "SMTP"}) lstServices.addItem(service);
    for (const char* server : {"localhost", "mail.example.org"}) cboServer.addItem(server);
    trvFolders.addRow("inbox", {"Inbox"});
    // The last argument names the parent row, so "inbox" is added first.
    trvFolders.addRow("inbox/work", {"Work"}, "inbox");
    lvwRules.addRow("r1", {"Rule one", "on"});
    lvwRules.addRow("r2", {"Rule two", "off"});
    barUsage.setValue(40);
    dtpBefore.setText("2024-01-31");
    // Must stay last: it takes back any changed mark that the filling above has set.
    SetChanged(false);
  }

 private:
  // optDelete is a single control with three choices. items holds their captions and buttons their
  // names, in the same order, so the two lists must stay the same length.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraDelete", .kind = ControlKind::Frame, .label = "Delete", .frame = {8, 8, 320, 90}},
      {.name = "optDelete", .kind = ControlKind::Option, .frame = {16, 24, 300, 60},
       .items = {"Older than", "Before date", "All"}, .buttons = {"optOlder", "optBefore", "optAll"},
       .container = "fraDelete"},
      {.name = "dtpBefore", .kind = ControlKind::Date, .label = "Before:", .frame = {16, 104, 120, 20}},
      {.name = "lstFolders", .kind = ControlKind::List, .label = "Folders:", .frame = {16, 132, 140, 80},
       .multiSelect = true},
      {.name = "lstServices", .kind = ControlKind::List, .label = "Services:", .frame = {170, 132, 140, 80},
       .checkBoxes = true},
      {.name = "lblChecks", .kind = ControlKind::Label, .label = "0", .frame = {170, 216, 60, 16}},
      {.name = "cboServer", .kind = ControlKind::Combo, .label = "Server:", .frame = {16, 236, 180, 20},
       .editable = true},
      {.name = "trvFolders", .kind = ControlKind::Tree, .frame = {16, 264, 140, 80}},
      {.name = "lvwRules", .kind = ControlKind::ListView, .frame = {170, 264, 160, 80},
       .columns = {"Rule", "State"}, .checkBoxes = true},
      {.name = "txtNotes", .kind = ControlKind::Text, .label = "Notes:", .frame = {16, 352, 300, 60},
       .multiLine = true},
      {.name = "cmdInsert", .kind = ControlKind::Button, .label = "Insert &name", .frame = {16, 416, 100, 24}},
      {.name = "barUsage", .kind = ControlKind::Bar, .frame = {16, 448, 300, 12}},
      {.name = "lnkHelp", .kind = ControlKind::Link, .label = "Help on the web", .frame = {16, 468, 120, 16},
       .text = "https://example.org/help"},
      {.name = "cmdHidden", .kind = ControlKind::Button, .label = "Hidden", .frame = {200, 416, 80, 24},
       .visible = false},
      {.name = "cmdOff", .kind = ControlKind::Button, .label = "Off", .frame = {200, 440, 80, 24}, .enabled = false},
  };
  Control& optDelete = control("optDelete");
  Control& dtpBefore = control("dtpBefore");
  Control& lstFolders = control("lstFolders");
  Control& lstServices = control("lstServices");
  Control& lblChecks = control("lblChecks");
  Control& cboServer = control("cboServer");
  Control& trvFolders = control("trvFolders");
  Control& lvwRules = control("lvwRules");
  Control& txtNotes = control("txtNotes");
  Control& barUsage = control("barUsage");
  int itemChecks_ = 0;
};

// Server-wide settings, kept in memory: 8 pages of 30 controls.
constexpr int kSettingTexts = 12, kSettingChecks = 12, kSettingCombos = 3, kSettingLabels = 3;

// The keys are the page number, a dot and the control name, such as "3.txtSetting2". The page
// number is needed because each page uses the same control names. writes counts applied pages, not
// single values.
struct SettingsStore {
  std::map<std::string, std::string> values;
  int writes = 0;
};
// Created on first use and then shared by all settings pages, so values outlive the page that
// saved them and show up again when a new page is initialized.
SettingsStore& settingsStore() {
  static SettingsStore store;
  return store;
}

// Stacks the controls in one column, with y carried from loop to loop. The texts start at 8, the
// checks at 8 + 12 * 24 = 296, the combos at 296 + 12 * 22 = 560 and the labels at 560 + 3 * 24 =
// 632.
std::vector<ControlSpec> settingsControls(int page) {
  std::vector<ControlSpec> out;
  int y = 8;
  for (int i = 1; i <= kSettingTexts; ++i, y += 24)
    out.push_back({.name = "txtSetting" + std::to_string(i), .kind = ControlKind::Text,
                   .label = "Setting " + std::to_string(page) + "." + std::to_string(i) + ":", .frame = {140, y, 160, 20}});
  for (int i = 1; i <= kSettingChecks; ++i, y += 22)
    out.push_back({.name = "chkSetting" + std::to_string(i), .kind = ControlKind::Check,
                   .label = "Option " + std::to_string(i), .frame = {12, y, 200, 20}});
  for (int i = 1; i <= kSettingCombos; ++i, y += 24)
    out.push_back({.name = "cboSetting" + std::to_string(i), .kind = ControlKind::Combo,
                   .label = "Choice " + std::to_string(i) + ":", .frame = {140, y, 120, 20},
                   .items = {"Low", "Medium", "High"}});
  for (int i = 1; i <= kSettingLabels; ++i, y += 18)
    out.push_back({.name = "lblNote" + std::to_string(i), .kind = ControlKind::Label,
                   .label = "Note " + std::to_string(i), .frame = {12, y, 300, 16}});
  return out;
}

class ppgSettings : public PropertyPage {
 public:
  // The base class is constructed before page_, so its arguments use the parameter page; page_ has
  // no value yet at that point.
  explicit ppgSettings(int page) : PropertyPage("ppgSettings" + std::to_string(page), settingsControls(page)), page_(page) {
    for (Control* c : controls()) {
      if (c->kind() == ControlKind::Text) onChange(c->name(), [this] { markChanged(); });
      if (c->kind() == ControlKind::Check || c->kind() == ControlKind::Combo) onClick(c->name(), [this] { markChanged(); });
    }
  }

  void Initialize(PageData&) override {
    auto& values = settingsStore().values;
    for (Control* c : controls()) {
      std::string key = std::to_string(page_) + "." + c->name();
      auto found = values.find(key);
      // A setting that was never saved reads as "", which gives an empty text, a clear check box
      // and the first combo item.
      std::string value = found == values.end() ? "" : found->second;
      if (c->kind() == ControlKind::Text) c->setText(value);
      if (c->kind() == ControlKind::Check) c->setChecked(value == "1");
      // A combo is saved by its text, not its index, so the stored text is looked up in the list
      // again.
      if (c->kind() == ControlKind::Combo) c->setListIndex(value.empty() ? 0 : c->findItem(value));
    }
    loaded_ = true;
  }

  // Writes back every text, check and combo of the page, changed or not; labels have no value and
  // are skipped.
  void ApplyChanges() override {
    auto& store = settingsStore();
    for (Control* c : controls()) {
      std::string key = std::to_string(page_) + "." + c->name();
      if (c->kind() == ControlKind::Text) store.values[key] = c->text();
      if (c->kind() == ControlKind::Check) store.values[key] = c->checked() ? "1" : "0";
      if (c->kind() == ControlKind::Combo) store.values[key] = c->text();
    }
    ++store.writes;
    // Publishes the running total on the node under its own format name, where a node is
    // available.
    if (ScopeItem* node = sheet().scopeItem()) node->data.SetData(std::to_string(store.writes), "SETTINGS_WRITES");
  }

 private:
  void markChanged() {
    if (loaded_) SetChanged();
  }
  int page_;
  bool loaded_ = false;
};

// The new postoffice dialog.
class frmNewPostOffice : public Form {
 public:
  frmNewPostOffice() : Form("frmNewPostOffice", "New Post Office", kControls) {
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  // Both are read after the form has closed. created stays false on Cancel, which is how the
  // caller tells a cancelled dialog from a finished one.
  bool created = false;
  std::string createdName;

 private:
  void cmdOK_Click() {
    // Works on a copy without outer blanks, and that trimmed name is what gets checked and stored.
    std::string name = txtPostOffice.text();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Returns nothing, so a handler that returns void can show the message and leave in one
    // statement.
    auto fail = [&](const char* message, Control& focus) {
      ui().MsgBox(message, MsgButtons::Ok, MsgIcon::Warning, "Error");
      focus.setFocus();
    };
    if (!isValidMailboxName(name)) return fail("Not a valid post office name.", txtPostOffice);
    // Reached by an empty name because isValidMailboxName lets it through; that is why it gets a
    // message of its own.
    if (name.empty()) return fail("You need to enter a postoffice name.", txtPostOffice);
    // Two empty passwords match and pass here; the next check refuses them. On a mismatch both
    // fields are cleared, since neither can be taken as the intended one.
    if (txtPassword.text() != txtConfirmPassword.text()) {
      txtPassword.setText("");
      txtConfirmPassword.setText("");
      return fail("Your passwords need to match.", txtPassword);
    }
    // npos means there is no character other than a blank, which covers both an empty password and
    // one made of blanks.
    if (txtPassword.text().find_first_not_of(' ') == std::string::npos)
      return fail("You need to enter a password.", txtPassword);
    if (postofficeExists(name)) return fail("That postoffice has already been created. Please use another name.", txtPostOffice);
    // The postoffice comes first, then its first mailbox, which is saved under the postoffice's
    // name. The postmaster keeps the record's defaults: enabled and without a limit.
    addPostoffice(name);
    MailboxRecord postmaster;
    postmaster.name = "postmaster";
    postmaster.password = txtPassword.text();
    postmaster.type = "ADMIN";
    saveMailbox(name, postmaster);
    // The results are set before Unload, so they are in place when the caller reads them.
    createdName = name;
    created = true;
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label3", .kind = ControlKind::Label,
       .label = "Zelvane requires post offices to deliver mail to and from.", .frame = {12, 12, 320, 32}},
      {.name = "txtPostOffice", .kind = ControlKind::Text, .label = "New post office name:",
       .frame = {160, 58, 160, 20}, .keys = KeyFilter::NoSpaces},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {160, 120, 160, 20},
       .maxLength = 64, .password = true},
      {.name = "txtConfirmPassword", .kind = ControlKind::Text, .label = "Confirm Password:",
       .frame = {160, 146, 160, 20}, .maxLength = 64, .password = true},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {160, 184, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {244, 184, 76, 24},
       .isCancel = true},
  };
  Control& txtPostOffice = control("txtPostOffice");
  Control& txtPassword = control("txtPassword");
  Control& txtConfirmPassword = control("txtConfirmPassword");
};

// A service control dialog: its timer checks the service a number of times,
// then stops; at the end it closes itself, or waits for Close.
class frmServiceRefresh : public Form {
 public:
  frmServiceRefresh(int checks, bool closeAtEnd)
      : Form("frmServiceRefresh", "Service Control", kControls), checks_(checks), closeAtEnd_(closeAtEnd) {
    onClick("cmdClose", [this] { Unload(); });
    // With checks_ = 3, done goes 1, 2, 3 and the third tick stops the timer. The count goes up
    // before the test, so a value of 0 or less still makes one check.
    onTimer("tmrTimer", [this] {
      barProgress.setValue(barProgress.value() + 2);
      if (++done < checks_) return;
      // Stopped in both cases: a dialog that waits for Close must not go on counting.
      tmrTimer.setEnabled(false);
      if (closeAtEnd_) Unload();
    });
  }
  // The timer is declared disabled and starts here, so no tick comes before the form loads.
  void Load() override { tmrTimer.setEnabled(true); }

  int done = 0;

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblServiceName", .kind = ControlKind::Label, .label = "Zelvane Test Service", .frame = {12, 12, 260, 16}},
      {.name = "barProgress", .kind = ControlKind::Bar, .frame = {12, 36, 260, 14}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {196, 60, 76, 24}, .isDefault = true},
      {.name = "tmrTimer", .kind = ControlKind::Timer, .enabled = false, .interval = 20},
  };
  Control& barProgress = control("barProgress");
  Control& tmrTimer = control("tmrTimer");
  int checks_;
  bool closeAtEnd_;
};

}  // namespace

// The form lives on this stack frame, and done is read after ShowModal returns. If the user closes
// the dialog early, the result is less than checks.
int runServiceControl(Ui& ui, int checks, bool closeAtEnd) {
  frmServiceRefresh form(checks, closeAtEnd);
  ui.ShowModal(form);
  return form.done;
}

// The page classes are local to this source file, so other code gets them through these functions,
// as base class pointers that the caller owns.
std::unique_ptr<PropertyPage> newMailboxGeneralPage() { return std::make_unique<ppgMailbox>(); }
std::unique_ptr<PropertyPage> newMailboxAddressesPage() { return std::make_unique<ppgMailboxMappings>(); }
std::unique_ptr<PropertyPage> newControlsPage() { return std::make_unique<ppgControls>(); }
// n is not checked against a range; it goes into the page name, the captions and the store keys as
// it is.
std::unique_ptr<PropertyPage> newSettingsPage(int n) { return std::make_unique<ppgSettings>(n); }
int settingsWrites() { return settingsStore().writes; }

std::string createNewPostOffice(Ui& ui) {
  frmNewPostOffice form;
  ui.ShowModal(form);
  return form.created ? form.createdName : std::string();
}

}  // namespace consoletest

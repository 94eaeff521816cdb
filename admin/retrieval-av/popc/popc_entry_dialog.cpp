// frmEditPOPC, "POP Retrieval": one retrieval account of a mailbox (remote
// server, port, user name, password, APOP, only new, enabled), added or
// changed through ZVAOPC.POPRetreiver before the entry point returns.
//
// The stored password stays here: an existing entry's box shows the
// password marker, OK with the marker keeps the stored one. The connector
// sends user name and password on POP3 command lines and the store keeps
// them in a tab-delimited line, so CR, LF and TAB are refused there.
#include <charconv>

#include "admin/console/bound_object.h"
#include "admin/console/validation.h"
#include "admin/retrieval-av/popc/popc_pages.h"
#include "platform/console/ui.h"
#include "platform/names.h"

namespace zv::console::ext {

using automation::Variant;

namespace {

// Used for adding and editing alike. The spelling is part of the name the object is found by, as
// it is in the method names passed to call() below.
constexpr char kProgId[] = "ZVAOPC.POPRetreiver";

// Removes spaces only; tabs and line breaks stay for holdsLineBreakOrTab to find. For "  a b " the
// first other character is at 2 and the last at 4, so 3 characters are kept: "a b".
std::string trimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // A text of nothing but spaces ends here; substr would throw for the position npos.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool holdsLineBreakOrTab(const std::string& text) { return text.find_first_of("\r\n\t") != std::string::npos; }

// The caller fills the controls, shows the form and then looks at accepted. If it is true, the
// plain fields below hold the checked and trimmed values, and the caller uses those instead of the
// controls.
class EntryForm : public Form {
 public:
  EntryForm() : Form("frmEditPOPC", "POP Retrieval", kControls) {
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] {
      accepted = false;
      Unload();
    });
  }

  // Closing the window counts as Cancel: it is not prevented, and accepted is left false.
  bool QueryUnload() override {
    accepted = false;
    return true;
  }

  // What OK hands back.
  bool accepted = false;
  // Set by ReadFields when OK succeeds. After any other close they still have their initial
  // values, so accepted has to be tested first.
  std::string mailServer, userName, password;
  int32_t port = 0;
  int32_t apop = 0, onlyNew = 0, enabled = 0;
  // The stored password of the entry shown; the box holds the marker for it.
  std::string storedPassword;

  Control& txtMailserver = control("txtMailserver");
  Control& txtPort = control("txtPort");
  Control& txtUsername = control("txtUsername");
  Control& txtPassword = control("txtPassword");
  Control& chkAPOP = control("chkAPOP");
  Control& chkOnlynew = control("chkOnlynew");
  Control& chkEnabled = control("chkEnabled");

 private:
  // The marker counts only when there is a stored password behind it. For a new entry, or one
  // stored without a password, the same characters are taken as a typed password.
  bool keepsPassword() const { return !storedPassword.empty() && txtPassword.text() == Control::kPasswordMarker; }

  // Always false, so that valid() can show the message, move the focus and fail in one return
  // statement. The form stays open.
  bool refuse(const char* message, Control& box) {
    ui().MsgBox(message, MsgButtons::Ok, MsgIcon::Warning, "Error");
    box.setFocus();
    return false;
  }

  // Stops at the first box that fails, so the user sees one message at a time.
  bool valid() {
    // Trimmed just as ReadFields trims it, so the name that is checked is the name that is stored.
    const std::string server = trimBlanks(txtMailserver.text());
    if (server.empty()) return refuse("You must enter a mail server.", txtMailserver);
    if (!IsValidDomainName(server))
      return refuse("You must enter a domain name or IP address for the mail server.", txtMailserver);
    if (txtPort.text().empty()) return refuse("You must enter a port.", txtPort);
    if (!ParsePortText(txtPort.text())) return refuse("The port must be a number.", txtPort);
    if (txtUsername.text().empty()) return refuse("You must enter a username.", txtUsername);
    if (txtPassword.text().empty()) return refuse("You must enter a password.", txtPassword);
    if (holdsLineBreakOrTab(txtUsername.text()))
      return refuse("The username must not contain a tab or a line break.", txtUsername);
    // An untouched marker is skipped, because it is not what will be stored; ReadFields puts the
    // stored password in its place.
    if (!keepsPassword() && holdsLineBreakOrTab(txtPassword.text()))
      return refuse("The password must not contain a tab or a line break.", txtPassword);
    return true;
  }

  void cmdOK_Click() {
    if (!valid()) return;
    accepted = true;
    // Copies the values out of the controls before the form is unloaded.
    ReadFields();
    Unload();
  }

  void ReadFields() {
    mailServer = trimBlanks(txtMailserver.text());
    // After valid() the text is known to parse, so the 0 is not reached from OK.
    port = ParsePortText(txtPort.text()).value_or(0);
    userName = trimBlanks(txtUsername.text());
    // The stored password goes back exactly as it was loaded; only a newly typed one is trimmed.
    password = keepsPassword() ? storedPassword : trimBlanks(txtPassword.text());
    apop = chkAPOP.checked() ? 1 : 0;
    onlyNew = chkOnlynew.checked() ? 1 : 0;
    enabled = chkEnabled.checked() ? 1 : 0;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtMailserver", .kind = ControlKind::Text, .label = "Mail Server:", .frame = {120, 12, 220, 20}},
      {.name = "txtPort", .kind = ControlKind::Text, .label = "Port:", .frame = {120, 40, 60, 20},
       .keys = KeyFilter::Digits},
      {.name = "txtUsername", .kind = ControlKind::Text, .label = "Username:", .frame = {120, 68, 220, 20}},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {120, 96, 220, 20},
       .password = true},
      {.name = "chkAPOP", .kind = ControlKind::Check, .label = "This server requires APOP authentication",
       .frame = {12, 128, 330, 20}},
      {.name = "chkOnlynew", .kind = ControlKind::Check,
       .label = "Only download new messages (leave messages on remote server)", .frame = {12, 152, 330, 20}},
      {.name = "chkEnabled", .kind = ControlKind::Check, .label = "Enabled", .frame = {12, 176, 330, 20}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {12, 212, 80, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {260, 212, 80, 24},
       .isCancel = true},
  };
};

// Names that reach the store as folder names; an empty one would be "any".
bool isMailboxName(const std::string& postoffice, const std::string& mailbox) {
  return zv::names::isValidComponent(postoffice) && zv::names::isValidComponent(mailbox);
}

// Writes a complete new entry into the object's properties, which AddPOPRetreiver then takes from
// there. Editing passes its new values as arguments instead.
void setValues(BoundObject& object, const std::string& postoffice, const std::string& mailbox, const EntryForm& form) {
  object.setNumber("APOP", form.apop);
  object.setNumber("CheckEvery", 0);
  object.setNumber("DownloadNewOnly", form.onlyNew);
  object.setNumber("LastUsed", 0);
  // One check box drives two properties: its label promises both to download only new messages and
  // to leave them on the server.
  object.setNumber("LeaveOnServer", form.onlyNew);
  object.setText("LocalMailbox", mailbox);
  object.setText("LocalPostoffice", postoffice);
  object.setText("Mailserver", form.mailServer);
  object.setText("Password", form.password);
  object.setNumber("Port", form.port);
  object.setNumber("Status", form.enabled);
  object.setText("Username", form.userName);
}

void error(Ui& ui, const std::string& message, MsgIcon icon = MsgIcon::Warning) {
  ui.MsgBox(message, MsgButtons::Ok, icon, "Error");
}

}  // namespace

// Accepts a text only if all of it is one number. "110" gives 110; "110x" stops before the end and
// gives nothing, as do an empty text, a leading blank and a number too large for int32_t.
std::optional<int32_t> ParsePortText(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Describes the entry to look for and not its contents. Postoffice, mailbox, server, port and user
// name identify it; the other numbers are set to -1 and the password to an empty text.
void SelectRetrievalEntry(BoundObject& object, const std::string& postoffice, const std::string& mailbox,
                          const std::string& mailServer, int32_t port, const std::string& userName) {
  for (const char* any : {"APOP", "CheckEvery", "DownloadNewOnly", "LastUsed", "LeaveOnServer", "Status"})
    object.setNumber(any, -1);
  object.setText("LocalMailbox", mailbox);
  object.setText("LocalPostoffice", postoffice);
  object.setText("Mailserver", mailServer);
  object.setText("Password", "");
  object.setNumber("Port", port);
  object.setText("Username", userName);
}

// Shows an empty form and stores the entry after OK. The object is created first, but bind(host)
// and every property wait until the form was accepted, so Cancel stores nothing.
void frmEditPOPC::AddPOPRetrieval(Ui& ui, const std::string& postoffice, const std::string& mailbox,
                                  const std::string& host) {
  try {
    BoundObject object(kProgId, host, false);
    EntryForm form;
    form.attachUi(&ui);
    // 110 is the standard port of POP3.
    form.txtPort.setText("110");
    form.chkEnabled.setChecked(true);
    ui.ShowModal(form);
    if (!form.accepted) return;
    object.bind(host);
    // Tested before any property is set. error() returns nothing, so its call can stand in the
    // return statement of this void function.
    if (!isMailboxName(postoffice, mailbox)) return error(ui, "Error: Could not add POP Retrieval settings.");
    setValues(object, postoffice, mailbox, form);
    // A result of 0 means the entry was not added.
    if (object.call("AddPOPRetreiver") == 0) error(ui, "Error: Could not add POP Retrieval settings.");
  } catch (const std::exception& e) {
    // Failures thrown while creating, binding or calling the object end here as a message box and
    // do not reach the caller.
    error(ui, e.what(), MsgIcon::Error);
  }
}

// The parameters are the key of the entry as it was listed, not its new values. They select it
// twice: once to load it into the form, once more to change it.
void frmEditPOPC::EditPOPRetrieval(Ui& ui, const std::string& postoffice, const std::string& mailbox,
                                   const std::string& mailServer, const std::string& userName,
                                   const std::string& portText, const std::string& host) {
  try {
    // A port text that is not a number becomes -1, the value SelectRetrievalEntry also gives the
    // fields that do not identify the entry.
    const int32_t port = ParsePortText(portText).value_or(-1);
    BoundObject object(kProgId, host);
    SelectRetrievalEntry(object, postoffice, mailbox, mailServer, port, userName);
    // The names are tested first, and the call is skipped when they fail, so an unusable name is
    // not looked up.
    if (!isMailboxName(postoffice, mailbox) || object.call("GetPOPRetreiver") == 0) {
      error(ui, "Error: Could not load POP Retrieval settings");
      return;
    }
    EntryForm form;
    form.attachUi(&ui);
    form.txtMailserver.setText(object.text("Mailserver"));
    form.txtPort.setText(std::to_string(object.number("Port")));
    form.txtUsername.setText(object.text("Username"));
    // Kept in the form before the box gets the marker, because keepsPassword() needs both to
    // recognise an unchanged password. An entry without a password shows an empty box, and one
    // must then be typed.
    form.storedPassword = object.text("Password");
    form.txtPassword.setText(form.storedPassword.empty() ? "" : Control::kPasswordMarker);
    form.chkAPOP.setChecked(object.number("APOP") == 1);
    form.chkOnlynew.setChecked(object.number("DownloadNewOnly") == 1);
    form.chkEnabled.setChecked(object.number("Status") == 1);
    ui.ShowModal(form);
    if (!form.accepted) return;
    object.bind(host);
    // Loading has replaced the search values by those of the entry, so the old key is set again.
    // Without it a changed server, port or user name could not be traced back to the entry it
    // replaces.
    SelectRetrievalEntry(object, postoffice, mailbox, mailServer, port, userName);
    // The arguments are told apart by position alone, so their order must not change. They carry
    // the new values, while the object's properties hold the old key; onlyNew is passed twice, as
    // setValues also writes it twice.
    const int32_t done = object.call(
        "EditPOPRetreiver",
        {Variant::text(postoffice), Variant::text(mailbox), Variant::text(form.mailServer),
         Variant::longValue(form.port), Variant::longValue(form.enabled), Variant::longValue(form.onlyNew),
         Variant::longValue(form.apop), Variant::text(form.userName), Variant::text(form.password),
         Variant::longValue(form.onlyNew), Variant::longValue(0), Variant::longValue(0)});
    if (done == 0) error(ui, "Error: Failed to edit POP Retrieval settings.");
  } catch (const std::exception& e) {
    error(ui, e.what(), MsgIcon::Error);
  }
}

}  // namespace zv::console::ext

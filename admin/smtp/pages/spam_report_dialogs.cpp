// "Remove IP Block" (frmSpamReport) and "View IP block details"
// (frmSpamReportView): the block files of one address on this machine,
// <Configuration Directory>/Connections/Spam/<address>.tab and the same
// below Postoffices/<postoffice>. The address is the plain dotted text the
// entry dialog accepted (leading zeros kept), and postoffice names are used
// only when they are plain names, so no path leaves the Spam folders.
#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/ui_messages.h"
#include "admin/services/frame/service_registry.h"
#include "admin/services/frame/service_settings.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/root.h"
#include "platform/console/controls.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

// Finds the spam block files kept for one address and lets the user delete or read them.
// BlockFiles turns the address and an optional postoffice name into a path, and both dialogs work
// through it, with an empty postoffice name standing for the system folder. Each entry point
// creates the BlockFiles first, then a form that refers to it, and calls prepare to look for
// files; the form is shown only if something was found, otherwise a message box says so. Files are
// deleted only from the OK button or through RemoveIPFromBlockList.
constexpr char kNoBlocks[] = "No blocks for the entered IP address are in effect.";

bool plainAddress(const std::string& address) {
  if (address.empty()) return false;
  for (char c : address)
    if (!(c >= '0' && c <= '9') && c != '.') return false;
  return zv::names::isValidComponent(address);
}

// The block files of this machine.
class BlockFiles {
 public:
  BlockFiles(Ui& ui, std::string address) : ui_(ui), address_(std::move(address)) {}

  // The Spam folder of the system ("") or of a postoffice; "" when it names nothing.
  std::string folder(const std::string& postoffice) const {
    // Both name checks come before any path is built. The empty result makes present return false,
    // and through it remove and view do nothing to the disk.
    if (!plainAddress(address_)) return {};
    if (!postoffice.empty() && !zv::names::isValidComponent(postoffice)) return {};
    const ServiceRegistry registry(kSmtpRegistry, MessagesOn(ui_), kSmtpLibrary);
    // For a postoffice named "acme" this gives "Postoffices\acme\Connections\Spam". The
    // backslashes stay until toNative converts the combined path below.
    const std::string relative =
        postoffice.empty() ? "Connections\\Spam" : "Postoffices\\" + postoffice + "\\Connections\\Spam";
    const settings::Setting& configuration = settings::root::ConfigurationDirectory;
    // Read from the registry on each call, so nothing about the folder is cached between two
    // lookups.
    const std::string config =
        registry.GetStringValue(std::string(configuration.key), std::string(configuration.name), "");
    return zv::path::resolve(zv::path::toNative(SMTPConnectorSettings::CombinePath(config, relative)));
  }
  std::string name() const { return address_ + ".tab"; }
  bool present(const std::string& postoffice) const {
    const std::string at = folder(postoffice);
    zv::path::DirEntry entry;
    // The test for an empty folder must come first: joining an empty folder with the file name
    // would look for the file somewhere else. A directory that bears the file's name does not
    // count as a block.
    return !at.empty() && zv::path::stat(zv::path::join(at, name()), entry) && !entry.isDirectory;
  }
  bool remove(const std::string& postoffice) const {
    // The deletion is tried only for a file that present has just seen, so a missing file gives
    // false, as does a removal that fails.
    return present(postoffice) && zv::path::removeFile(zv::path::join(folder(postoffice), name()));
  }
  void view(const std::string& postoffice) const {
    // Looked up again because the file may have gone since the dialog filled its list.
    if (!present(postoffice)) {
      ui_.MsgBox("TCP/IP Address " + address_ + " was not found in spam Report list", MsgButtons::Ok,
                 MsgIcon::Information, "Warning");
      return;
    }
    ui_.ViewFile(folder(postoffice), name(), name());
  }
  // The postoffices holding a block, in the provider's order.
  void scan(Control& list, bool tick) const {
    // Postoffices added before an error stay in the list, since each one is added as soon as it is
    // found.
    ReportErrors(ui_, {.prefix = "Error trying to read spam blocks: ", .title = kSmtpLibrary}, [&] {
      BoundObject postoffice("ZVAOPO.Postoffice", "", false);
      // Sets the search criteria. Name is both a criterion and the place where the found name is
      // read, so the criteria are set again before each further search.
      auto matchAll = [&] {
        postoffice.setText("Account", "");
        postoffice.setText("Name", "");
        postoffice.setNumber("Status", -1);
      };
      matchAll();
      // Any result other than 1 ends the loop, including one from the very first search.
      for (int32_t found = postoffice.call("FindFirstPostoffice"); found == 1;
           found = postoffice.call("FindNextPostoffice")) {
        // Copied before matchAll blanks the property for the next search.
        const std::string po = postoffice.text("Name");
        if (present(po)) {
          list.addItem(po);
          // The new entry is taken to be the last one: after a fourth item is added, its index is
          // 4 - 1 = 3.
          if (tick) list.setItemSelected(list.listCount() - 1, true);
        }
        matchAll();
      }
    });
  }
  const std::string& address() const { return address_; }

 private:
  Ui& ui_;
  std::string address_;
};

// Offers the found blocks for removal, with everything ticked at first. Call prepare before
// showing the form, since it fills the list and sets the system box.
class SpamReportForm : public Form {
 public:
  explicit SpamReportForm(const BlockFiles& files) : Form("frmSpamReport", "Remove IP Block", kControls), files_(files) {
    onClick("cmdSelectAll", [this] { tickAll(true); });
    onClick("cmdSelectNone", [this] { tickAll(false); });
    onClick("cmdOK", [this] {
      // Only ticked postoffices are touched. The form closes afterwards whatever the removals
      // return, and Cancel closes it without removing anything.
      for (int i = 0; i < lstPostoffices.listCount(); ++i)
        if (lstPostoffices.itemSelected(i)) files_.remove(lstPostoffices.item(i));
      if (chkSystem.checked()) frmSpamReport::RemoveIPFromBlockList(ui(), files_.address());
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  // False: nothing to show.
  bool prepare() {
    const bool system = files_.present("");
    // The box can be ticked only when a system file exists, so OK does not ask for a system
    // removal otherwise.
    chkSystem.setEnabled(system);
    chkSystem.setChecked(system);
    if (!system)
      control("lblCaption")
          .setCaption("The IP address you have selected for removal is not blocked at the system level:");
    // Passing true ticks each postoffice found, so pressing OK straight away removes all the
    // blocks listed.
    files_.scan(lstPostoffices, true);
    // The enabled state still carries the result of the system lookup, so a system block alone is
    // enough to show the form.
    return lstPostoffices.listCount() > 0 || chkSystem.enabled();
  }

 private:
  // Covers the list only; chkSystem keeps its state for both buttons.
  void tickAll(bool on) {
    for (int i = 0; i < lstPostoffices.listCount(); ++i) lstPostoffices.setItemSelected(i, on);
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblCaption", .kind = ControlKind::Label,
       .label = "The IP address you have selected for removal is in a system level block and you can choose to "
                "remove this below:",
       .frame = {12, 12, 320, 32}},
      {.name = "chkSystem", .kind = ControlKind::Check, .label = "Remove from system block", .frame = {24, 48, 260, 20}},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "The IP address select was found in the following postoffices. Select the ones from which you wish "
                "to remove.",
       .frame = {12, 76, 320, 32}},
      {.name = "lstPostoffices", .kind = ControlKind::List, .frame = {12, 112, 230, 140}, .checkBoxes = true},
      {.name = "cmdSelectAll", .kind = ControlKind::Button, .label = "Select All", .frame = {252, 112, 80, 24}},
      {.name = "cmdSelectNone", .kind = ControlKind::Button, .label = "Select None", .frame = {252, 142, 80, 24}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {168, 262, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {252, 262, 80, 24},
       .isCancel = true},
  };
  Control& chkSystem = control("chkSystem");
  Control& lstPostoffices = control("lstPostoffices");
  // Not owned: the BlockFiles object must outlive the form, which RemoveIP ensures by declaring it
  // first.
  const BlockFiles& files_;
};

// The read-only counterpart of the removal form: it opens block files in the viewer and stays open
// until closed, so several can be read in turn.
class SpamReportViewForm : public Form {
 public:
  explicit SpamReportViewForm(const BlockFiles& files)
      : Form("frmSpamReportView", "View IP block details", kControls), files_(files) {
    onClick("cmdView", [this] { files_.view(""); });
    onDblClick("lstPostoffices", [this] {
      // The index is negative when no row is selected, and item must not be asked for such a row.
      if (lstPostoffices.listIndex() >= 0) files_.view(lstPostoffices.item(lstPostoffices.listIndex()));
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  bool prepare() {
    const bool system = files_.present("");
    control("cmdView").setEnabled(system);
    if (!system) control("lblCaption").setCaption("No system blocks for the selected IP are in effect.");
    // Passing false leaves the rows unticked, as this list has no check boxes.
    files_.scan(lstPostoffices, false);
    return lstPostoffices.listCount() > 0 || system;
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblCaption", .kind = ControlKind::Label,
       .label = "The IP address you have selected is in a system level block. Click the view button below to view "
                "details:",
       .frame = {12, 12, 320, 32}},
      {.name = "cmdView", .kind = ControlKind::Button, .label = "View system block...", .frame = {24, 48, 140, 24}},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "The IP address select was found in the following postoffices. Double click a postoffice to view "
                "the block information.",
       .frame = {12, 80, 320, 32}},
      {.name = "lstPostoffices", .kind = ControlKind::List, .frame = {12, 116, 320, 140}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Close", .frame = {252, 266, 80, 24},
       .isCancel = true},
  };
  Control& lstPostoffices = control("lstPostoffices");
  const BlockFiles& files_;
};

}  // namespace

void frmSpamReport::RemoveIP(Ui& ui, const std::string& address) {
  const BlockFiles files(ui, address);
  SpamReportForm form(files);
  // The OK handler uses the form's ui(), so it must be attached before the form is shown.
  form.attachUi(&ui);
  if (!form.prepare()) {
    ui.MsgBox(kNoBlocks, MsgButtons::Ok, MsgIcon::None, "IP Blocks");
    return;
  }
  ui.ShowModal(form);
}

int32_t frmSpamReport::RemoveIPFromBlockList(Ui& ui, const std::string& address) {
  // Concerns the system folder only, which the empty postoffice name selects. 0 covers a missing
  // file, an address that is not plain and a failed deletion alike.
  return BlockFiles(ui, address).remove("") ? 1 : 0;
}

void frmSpamReportView::ViewReport(Ui& ui, const std::string& address) {
  const BlockFiles files(ui, address);
  SpamReportViewForm form(files);
  form.attachUi(&ui);
  if (!form.prepare()) {
    ui.MsgBox(kNoBlocks, MsgButtons::Ok, MsgIcon::None, "IP Blocks");
    return;
  }
  ui.ShowModal(form);
}

}  // namespace zv::console::ext

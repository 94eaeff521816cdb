// frmFilterItem: "Add New Filter Item" (a new filter of a scope with its 23
// standard criteria) and "Filter Properties" (name and enabled state of a
// system filter, its place kept).
//
// A new filter is whole or absent: when one of the criteria cannot be
// added, the filter goes again with the criteria added so far, because the
// engine reads a filter's criteria by position. The 100-filter limit counts
// the system filters of the server the filter is added on.
#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/console/ui_messages.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/filtering_dialogs.h"
#include "admin/filtering/standard_criteria.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"

namespace zv::filtering {

using namespace zv::console;
using zv::automation::Variant;

namespace {

// The number also stands in the message text of SaveNew, so change both together.
constexpr int kFilterLimit = 100;
constexpr char kNotice[] =
    "Filters are currently disabled, so this filter will not occur until you have enabled the Zelvane Message "
    "Filter under the Filter options for the server.";

// Only the identifier selects the filter. The other texts are blanked and the scope is left empty,
// so this finds filters of the server itself and not those of a postoffice or mailbox.
void selectSystemFilter(BoundObject& filter, const std::string& filterEntryID) {
  filter.setText("FilterEntryID", filterEntryID);
  filter.setText("ActionID", "");
  filter.setText("CriteriaID", "");
  filter.setText("Description", "");
  filter.setText("Note", "");
  filter.setNumber("Status", -1);
  filter.setText("Postoffice", "");
  filter.setText("Mailbox", "");
}

// The public members are the form's parameters. They must be set before ShowModal, because Load
// reads FormMode, FilterEntryID, host and filteringActive to decide what to show.
class FilterItemForm : public Form {
 public:
  FilterItemForm() : Form("frmFilterItem", "Add New Filter Item", kControls) {
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] {
      result_ = false;
      Unload();
    });
  }

  // 1 new filter, 0 properties of an existing one.
  int FormMode = 1;
  // For an existing filter these hold what Load read. SaveProperties hands ActionID, Note and
  // CriteriaID back as they were, since EditFilter takes them along with the name and state.
  std::string FilterEntryID, CriteriaID, ActionID, Description, Note;
  int32_t Status = 1;

  std::string postoffice, mailbox, host;
  bool filteringActive = true;
  bool result() const { return result_; }

  void Load() override {
    txtName.setMaxLength(127);
    if (FormMode == 1) {
      caption = "Add New Filter Item";
      // The identifiers are emptied here and set again by SaveNew only after the store accepted
      // the filter.
      ActionID.clear();
      CriteriaID.clear();
      Description.clear();
      FilterEntryID.clear();
      Note.clear();
      txtName.setText("");
      chkStatus.setChecked(true);
      // The notice shows below the buttons only while filtering is off.
      Label2.setVisible(!filteringActive);
      return;
    }
    caption = "Filter Properties";
    Label2.setVisible(false);
    bool found = false;
    // An exception and a filter that is not there end in the same way, with the "Filter Not Found"
    // message below.
    try {
      BoundObject filter(kFilterClass, host);
      selectSystemFilter(filter, FilterEntryID);
      found = filter.call("GetFilter") == 1;
      if (found) {
        ActionID = filter.text("ActionID");
        CriteriaID = filter.text("CriteriaID");
        Description = filter.text("Description");
        FilterEntryID = filter.text("FilterEntryID");
        Note = filter.text("Note");
        Status = filter.number("Status");
      }
    } catch (const std::exception&) {
      found = false;
    }
    if (!found) {
      ui().MsgBox("Filter Not Found", MsgButtons::Ok, MsgIcon::Error, "Error");
      // The form closes itself here, before OK could write the fields of a filter that was not
      // read.
      Unload();
      return;
    }
    txtName.setText(Description);
    // Only status 1 shows as checked. Any other stored status shows as unchecked and is written as
    // 0 by the next OK.
    chkStatus.setChecked(Status == 1);
  }

  bool QueryUnload() override {
    result_ = false;
    return true;
  }

 private:
  void cmdOK_Click() {
    // This becomes true only when a save returns true. After a refused or failed save the form
    // stays open with its entries, so the user can correct them and press OK again.
    bool saved = false;
    ReportErrors(ui(), {.prefix = "Could not save filter:", .icon = MsgIcon::Error, .title = "Error"},
                 [&] { saved = FormMode == 1 ? SaveNew() : SaveProperties(); });
    if (!saved) return;
    result_ = true;
    Unload();
  }

  // Returning false lets a save step show its message and stop in one statement.
  bool fail(const char* text, MsgIcon icon, const char* title) {
    ui().MsgBox(text, MsgButtons::Ok, icon, title);
    return false;
  }

  // The limit and the name are checked before anything is written, so a refusal at either point
  // leaves the store untouched.
  bool SaveNew() {
    Description = txtName.text();
    Status = chkStatus.checked() ? 1 : 0;
    // With 99 filters listed one more is accepted; with 100 it is refused.
    if (static_cast<int>(ListFilters("", "", host).size()) >= kFilterLimit)
      return fail("A maximum of 100 filters can be created.", MsgIcon::Warning, "Warning");
    if (Description.empty()) return fail("You must specify a description for the Filter", MsgIcon::Error, "Error");
    // One GUID serves both identifiers. The Filter Management dialog finds the criteria by
    // replacing "FLT" with "CRT" in the FilterEntryID, so two different GUIDs would leave the
    // filter without its criteria there.
    const std::string g = CreateGUIDString();
    BoundObject filter(kFilterClass, host);
    filter.setText("ActionID", "");
    filter.setText("FilterEntryID", "FLT" + g);
    filter.setText("Description", Description);
    filter.setText("Note", "");
    filter.setText("CriteriaID", "CRT" + g);
    filter.setNumber("Status", Status);
    filter.setText("Postoffice", postoffice);
    filter.setText("Mailbox", mailbox);
    filter.setNumber("Order", 0);
    if (filter.call("AddFilter") == 0) return fail("Unable to Add Filter", MsgIcon::Error, "Error");
    FilterEntryID = "FLT" + g;
    CriteriaID = "CRT" + g;
    // Any non-zero result means the set is incomplete. The removal uses the same scope and host as
    // the add, and the user gets the same message as when the filter itself was refused.
    if (CreateNewCriteria(CriteriaID) != 0) {
      RemoveFilter(FilterEntryID, postoffice, mailbox, host);
      return fail("Unable to Add Filter", MsgIcon::Error, "Error");
    }
    return true;
  }

  // 0 when all 23 were added; else the RuleID that failed (those before it stay).
  int32_t CreateNewCriteria(const std::string& criteriaID) {
    // One object serves the whole loop. Each pass sets every field again, so nothing that a call
    // left in the object reaches the next criterion.
    BoundObject criteria(kCriteriaClass, host);
    for (const StandardCriterion& standard : kStandardCriteria) {
      criteria.setText("CriteriaID", criteriaID);
      criteria.setText("CriteriaType", "");
      // The criteria start switched off, so a new filter matches by none of them until the user
      // enables some.
      criteria.setNumber("Status", 0);
      criteria.setNumber("Frequency", 1);
      criteria.setText("Mailbox", mailbox);
      criteria.setText("Postoffice", postoffice);
      criteria.setText("Description", standard.description);
      criteria.setText("RuleID", std::to_string(standard.ruleID));
      criteria.setText("Values", "");
      if (criteria.call("AddCriteria") != 1) return standard.ruleID;
    }
    return 0;
  }

  // The object is pointed at the stored filter first, and the new name and state travel as
  // arguments of EditFilter. Only a result of 1 counts as saved.
  bool SaveProperties() {
    BoundObject filter(kFilterClass, host);
    selectSystemFilter(filter, FilterEntryID);
    const int32_t result = filter.call(
        "EditFilter", {Variant::text(FilterEntryID), Variant::longValue(chkStatus.checked() ? 1 : 0),
                       Variant::text(txtName.text()), Variant::text(ActionID), Variant::text(Note),
                       Variant::text(CriteriaID), Variant::longValue(0)});
    if (result != 1) return fail("The update to the filter failed.", MsgIcon::Error, "Error");
    return true;
  }

  // The names are what control and onClick look up, so a renamed control must be renamed there as
  // well.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame2", .kind = ControlKind::Frame, .label = "General Properties", .frame = {8, 8, 300, 84}},
      {.name = "Label1", .kind = ControlKind::Label, .label = "Name:", .frame = {16, 28, 60, 17},
       .container = "Frame2"},
      {.name = "txtName", .kind = ControlKind::Text, .label = "Name:", .frame = {80, 26, 220, 20}, .maxLength = 127,
       .container = "Frame2"},
      {.name = "chkStatus", .kind = ControlKind::Check, .label = "Filter is Enabled", .frame = {16, 56, 200, 20},
       .container = "Frame2"},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {140, 104, 80, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "&Cancel", .frame = {228, 104, 80, 24},
       .isCancel = true},
      {.name = "Label2", .kind = ControlKind::Label, .label = kNotice, .frame = {8, 140, 300, 56}},
  };

  // These references are bound after the base class constructor has received kControls, so the
  // controls exist by then.
  Control& txtName = control("txtName");
  Control& chkStatus = control("chkStatus");
  Control& Label2 = control("Label2");
  bool result_ = false;
};

}  // namespace

// The filtering state is fetched before the form is shown, because Load uses it to decide on the
// notice. name is overwritten even when the dialog is cancelled, with an empty text or the name
// last tried, so the caller has to look at the result first.
bool frmFilterItem::AddFilter(Ui& ui, std::string& name, const std::string& postoffice, const std::string& mailbox,
                              const std::string& host) {
  FilterItemForm form;
  form.FormMode = 1;
  form.postoffice = postoffice;
  form.mailbox = mailbox;
  form.host = host;
  form.filteringActive = GetMTAFilterStatus(host, MessagesOn(ui)) != 0;
  ui.ShowModal(form);
  name = form.Description;
  return form.result();
}

// Nothing is returned, so the caller cannot tell a save from a cancel. No scope is taken either,
// because the form looks only among the server's own filters.
void frmFilterItem::ShowProperties(Ui& ui, const std::string& filterEntryID, const std::string& host) {
  FilterItemForm form;
  form.FormMode = 0;
  form.FilterEntryID = filterEntryID;
  form.host = host;
  ui.ShowModal(form);
}

}  // namespace zv::filtering

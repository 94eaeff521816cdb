// ppgPostofficeFilters and ppgMailboxFilters, the "Filters" pages of a
// postoffice's and of a mailbox's sheet: the scope's filters in processing
// order, added, opened, deleted, enabled, disabled and moved at once, and
// the scope's filtering switch (an option of the system options, stored "1"
// or "0" on Apply). The pages never ask the engine to reload.
#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/filtering/filter_list_rows.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/filtering_dialogs.h"
#include "platform/console/ui.h"

namespace zv::filtering {

using namespace zv::console;
using zv::automation::Variant;

namespace {

struct ScopeDesign {
  const char* page;
  bool mailbox;
  int16_t optionScope;
  const char* valueName;
  const char* switchCaption;
  const char* explanation;
  const char* loadMessage;
};

constexpr ScopeDesign kPostofficeDesign{"ppgPostofficeFilters",
                                        false,
                                        1,
                                        "Postoffice-PostofficeRulesStatus",
                                        "Enable filters for this postoffice",
                                        "Filters configured for postoffice. Double click filter to edit.",
                                        "Error loading filters for postoffice:"};
constexpr ScopeDesign kMailboxDesign{"ppgMailboxFilters",
                                     true,
                                     2,
                                     "MailBox-MailboxRulesStatus",
                                     "Enable filters for this mailbox",
                                     "Filters configured for mailbox. Double click filter to edit.",
                                     "Error loading filters for mailbox:"};

std::string trimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<ControlSpec> controlsFor(const ScopeDesign& design) {
  return {
      {.name = "chkEnabled", .kind = ControlKind::Check, .label = design.switchCaption, .frame = {8, 8, 225, 17}},
      {.name = "Label1", .kind = ControlKind::Label, .label = design.explanation, .frame = {8, 32, 289, 17}},
      {.name = "lvwFilters", .kind = ControlKind::ListView, .frame = {8, 48, 281, 241},
       .columns = {"Filter Name", "Status"}},
      {.name = "cmdUp", .kind = ControlKind::Button, .label = "Up", .frame = {296, 48, 25, 25}},
      {.name = "cmdDown", .kind = ControlKind::Button, .label = "Down", .frame = {296, 80, 25, 25}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {8, 296, 89, 25}},
      {.name = "cmdEdit", .kind = ControlKind::Button, .label = "Edit...", .frame = {104, 296, 89, 25}},
      {.name = "cmdDelete", .kind = ControlKind::Button, .label = "Delete...", .frame = {200, 296, 89, 25}},
      {.name = "cmdEnable", .kind = ControlKind::Button, .label = "Enable", .frame = {8, 328, 89, 25}},
      {.name = "cmdDisable", .kind = ControlKind::Button, .label = "Disable", .frame = {104, 328, 89, 25}},
  };
}

class FiltersPage : public PropertyPage {
 public:
  explicit FiltersPage(const ScopeDesign& design)
      : PropertyPage(design.page, controlsFor(design), "zvhelp.chm::/mailboxfilters.htm"), design_(design) {
    onClick("chkEnabled", [this] {
      if (loaded_) SetChanged();
    });
    onClick("lvwFilters", [this] { lvwFilters_Click(); });
    onDblClick("lvwFilters", [this] { edit(); });
    onClick("cmdAdd", [this] { add(); });
    onClick("cmdEdit", [this] { edit(); });
    onClick("cmdDelete", [this] { remove(); });
    onClick("cmdEnable", [this] { setStatus(1); });
    onClick("cmdDisable", [this] { setStatus(0); });
    onClick("cmdUp", [this] { move(-1); });
    onClick("cmdDown", [this] { move(1); });
  }

  void Initialize(PageData& data) override {
    loaded_ = false;
    ReportErrors(ui(), {.prefix = design_.loadMessage, .icon = MsgIcon::Error, .title = "Error"}, [&] {
      context_ = &data.as<PageContextDictionary>();
      if (design_.mailbox) mailbox_ = (*context_)["mailbox"];
      postoffice_ = (*context_)["postoffice"];
      host_ = (*context_)["host"];
      RefreshFilterList();
      cmdEdit.setEnabled(false);
      cmdUp.setEnabled(false);
      cmdDown.setEnabled(false);
      BoundObject option = scopeOption();
      option.call("GetOption");
      chkEnabled.setChecked(trimBlanks(option.text("Value")) == "1");
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    const bool saved = ReportErrors(ui(), {.icon = MsgIcon::Error, .title = "Error"}, [&] {
      BoundObject option = scopeOption();
      option.setText("Value", chkEnabled.checked() ? "1" : "0");
      option.call("SetOption");
    });
    // A refused write keeps the sheet open.
    if (!saved) SetChanged();
  }

 private:
  BoundObject scopeOption() {
    BoundObject option = boundOption(host_);
    option.set("Scope", Variant::integer(design_.optionScope));
    option.setText("Query", design_.mailbox ? postoffice_ + "/" + mailbox_ : postoffice_);
    option.setText("ValueName", design_.valueName);
    return option;
  }

  void RefreshFilterList() {
    lvwFilters.clearRows();
    for (const FilterEntry& filter : ListFilters(postoffice_, mailbox_, host_))
      lvwFilters.addRow(filter.filterEntryID, {filter.description, StatusText(filter.status)});
    if (lvwFilters.rows().empty()) {
      cmdDelete.setEnabled(false);
      cmdEnable.setEnabled(false);
      cmdDisable.setEnabled(false);
    } else {
      lvwFilters.rows().front().selected = true;
    }
  }

  void lvwFilters_Click() {
    if (lvwFilters.rows().empty()) {
      cmdDown.setEnabled(false);
      cmdUp.setEnabled(false);
      cmdEdit.setEnabled(false);
      return;
    }
    cmdDelete.setEnabled(true);
    cmdEnable.setEnabled(true);
    cmdDisable.setEnabled(true);
    cmdEdit.setEnabled(true);
    UpdateMoveButtons(lvwFilters);
  }

  const Control::Row* selected() {
    const int index = SelectedIndex(lvwFilters);
    return index == 0 ? nullptr : &lvwFilters.rows()[index - 1];
  }

  void add() {
    ReportErrors(ui(), {.prefix = "Failed to add filter: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      std::string name;
      if (frmFilterItem::AddFilter(ui(), name, postoffice_, mailbox_, host_)) RefreshFilterList();
    });
  }

  void edit() {
    const Control::Row* row = selected();
    if (!row) return;
    frmManage::EditFilter(ui(), row->key, postoffice_, mailbox_, host_);
  }

  void remove() {
    const Control::Row* row = selected();
    if (!row) return;
    const Control::Row chosen = *row;
    if (ui().MsgBox("Are you sure you wish to delete the filter '" + chosen.cells.at(0) + "'?", MsgButtons::YesNo,
                    MsgIcon::Error, "Delete") != MsgAnswer::Yes)
      return;
    RemoveFilter(chosen.key, postoffice_, mailbox_, host_);
    RefreshFilterList();
  }

  void setStatus(int32_t status) {
    const Control::Row* row = selected();
    if (!row) return;
    SetFilterStatus(row->key, status, postoffice_, mailbox_, host_);
    RefreshFilterList();
  }

  void move(int step) {
    ReportErrors(ui(), {.prefix = "Error moving items:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      const int i = SelectedIndex(lvwFilters);
      if (i == 0) return;
      const int count = static_cast<int>(lvwFilters.rows().size());
      const int target = i + step;
      if (target < 1 || target > count) throw std::runtime_error("there is no filter to change places with");
      const std::string key = lvwFilters.rows()[i - 1].key;
      if (!MoveFilter(key, target, count, postoffice_, mailbox_, host_)) {
        // The filter went meanwhile: show what the store holds.
        RefreshFilterList();
        UpdateMoveButtons(lvwFilters);
        return;
      }
      ListSwap(lvwFilters, i, target);
      SelectRow(lvwFilters, target);
      UpdateMoveButtons(lvwFilters);
    });
  }

  const ScopeDesign& design_;
  Control& chkEnabled = control("chkEnabled");
  Control& lvwFilters = control("lvwFilters");
  Control& cmdUp = control("cmdUp");
  Control& cmdDown = control("cmdDown");
  Control& cmdEdit = control("cmdEdit");
  Control& cmdDelete = control("cmdDelete");
  Control& cmdEnable = control("cmdEnable");
  Control& cmdDisable = control("cmdDisable");
  PageContextDictionary* context_ = nullptr;
  std::string postoffice_, mailbox_, host_;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<PropertyPage> MakePostofficeFiltersPage() { return std::make_unique<FiltersPage>(kPostofficeDesign); }
std::unique_ptr<PropertyPage> MakeMailboxFiltersPage() { return std::make_unique<FiltersPage>(kMailboxDesign); }

}  // namespace zv::filtering

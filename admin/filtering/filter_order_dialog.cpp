// frmFilters, "Order Filters": the server's own filters in processing order,
// the selected one moved one place up or down and stored at once. A filter
// removed since the list was filled is not stored again: the list is read
// anew instead.
#include "admin/console/error_report.h"
#include "admin/filtering/filter_list_rows.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/filtering_dialogs.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"

namespace zv::filtering {

using namespace zv::console;

namespace {

class FilterOrderForm : public Form {
 public:
  FilterOrderForm() : Form("frmFilters", "Order Filters", kControls) {
    onClick("lvwFilters", [this] {
      if (!lvwFilters.rows().empty()) UpdateMoveButtons(lvwFilters);
    });
    onClick("cmdUp", [this] { move(-1); });
    onClick("cmdDown", [this] { move(1); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  std::string host;

  void Load() override {
    RefreshFilterList();
    UpdateMoveButtons(lvwFilters);
  }

 private:
  void RefreshFilterList() {
    lvwFilters.clearRows();
    for (const FilterEntry& filter : ListFilters("", "", host))
      lvwFilters.addRow(filter.filterEntryID, {filter.description, StatusText(filter.status)});
    if (!lvwFilters.rows().empty()) lvwFilters.rows().front().selected = true;
  }

  void move(int step) {
    ReportErrors(ui(), {.prefix = "Error moving items:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      const int i = SelectedIndex(lvwFilters);
      const int count = static_cast<int>(lvwFilters.rows().size());
      const int target = i + step;
      if (i < 1 || target < 1 || target > count) return;
      const std::string key = lvwFilters.rows()[i - 1].key;
      if (!MoveFilter(key, target, count, "", "", host)) {
        RefreshFilterList();
        UpdateMoveButtons(lvwFilters);
        return;
      }
      ListSwap(lvwFilters, i, target);
      SelectRow(lvwFilters, target);
      UpdateMoveButtons(lvwFilters);
    });
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lvwFilters", .kind = ControlKind::ListView, .frame = {8, 8, 300, 220},
       .columns = {"Filter Name", "Status"}},
      {.name = "cmdUp", .kind = ControlKind::Button, .label = "Up", .frame = {316, 8, 25, 25}},
      {.name = "cmdDown", .kind = ControlKind::Button, .label = "Down", .frame = {316, 40, 25, 25}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Close", .frame = {260, 236, 80, 24},
       .isCancel = true},
  };

  Control& lvwFilters = control("lvwFilters");
};

}  // namespace

void frmFilters::OrderFilters(Ui& ui, const std::string& host) {
  FilterOrderForm form;
  form.host = host;
  ui.ShowModal(form);
}

}  // namespace zv::filtering

// ppgPOPCItemList, the mailbox sheet's "POP Retrieval" page: the retrieval
// accounts of this mailbox (the password never listed), Add, Edit and
// Delete through frmEditPOPC and ZVAOPC.POPRetreiver, each written at once
// and followed by a reload. Every entry gets a row of its own: two entries
// with one server, port and user name (the store's key is postoffice and
// remote account) are told apart by a count appended to the second key.
#include <algorithm>
#include <map>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/retrieval-av/popc/popc_pages.h"
#include "platform/console/ui.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

constexpr char kProgId[] = "ZVAOPC.POPRetreiver";

class ppgPOPCItemList : public PropertyPage {
 public:
  ppgPOPCItemList() : PropertyPage("ppgPOPCItemList", kControls, "zvhelp.chm::/mailboxpopretrieval.htm") {
    onClick("cmdAdd", [this] {
      frmEditPOPC::AddPOPRetrieval(ui(), postoffice_, mailbox_, host_);
      LoadRetrievalList();
    });
    onClick("cmdEdit", [this] { edit(); });
    onDblClick("lvwItems", [this] { edit(); });
    onClick("cmdDelete", [this] { remove(); });
    onClick("lvwItems", [this] {
      if (!lvwItems.rows().empty() && lvwItems.selectedRow()) enableRowButtons(true);
    });
    onColumnClick("lvwItems", [this] { SortByColumn(lvwItems.eventItem()); });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading POP Retriever settings:", .icon = MsgIcon::Error, .title = "Error"},
                 [&] {
      auto& context = data.as<PageContextDictionary>();
      postoffice_ = context["postoffice"];
      mailbox_ = context["mailbox"];
      host_ = context["host"];
      LoadRetrievalList();
    });
  }

  void LoadRetrievalList() {
    try {
      BoundObject object(kProgId, host_, false);
      lvwItems.clearRows();
      object.bind(host_);
      // An empty or odd name would select other mailboxes' entries.
      if (zv::names::isValidComponent(postoffice_) && zv::names::isValidComponent(mailbox_)) {
        std::map<std::string, int> seen;
        SelectRetrievalEntry(object, postoffice_, mailbox_, "", -1, "");
        for (int32_t found = object.call("FindFirstPOPRetreiver"); found == 1;
             found = object.call("FindNextPOPRetreiver")) {
          addRow(object, seen);
          SelectRetrievalEntry(object, postoffice_, mailbox_, "", -1, "");
        }
      }
      if (sorted_) sortRows();
      if (lvwItems.rows().empty()) {
        enableRowButtons(false);
      } else {
        lvwItems.rows().front().selected = true;
        enableRowButtons(true);
      }
    } catch (const std::exception&) {
      // The rows loaded so far stay; the buttons keep their state.
    }
  }

  // The same column again reverses the order; another one sorts by it
  // ascending. Cells compare as text without regard to case.
  void SortByColumn(int column) {
    if (column < 0) return;
    if (sorted_ && column == sortColumn_) {
      ascending_ = !ascending_;
    } else {
      sortColumn_ = column;
      ascending_ = true;
    }
    sorted_ = true;
    sortRows();
  }

 private:
  void addRow(const BoundObject& object, std::map<std::string, int>& seen) {
    const std::string server = object.text("Mailserver");
    const std::string user = object.text("Username");
    const std::string port = std::to_string(object.number("Port"));
    std::string key = object.text("LocalPostoffice") + "-" + server + "-" + port + "-" + user;
    if (const int n = ++seen[key]; n > 1) key += "\t" + std::to_string(n);
    lvwItems.addRow(key, {server, user, object.number("Status") == 0 ? "Disabled" : "Enabled", port});
  }

  void enableRowButtons(bool on) {
    cmdEdit.setEnabled(on);
    cmdDelete.setEnabled(on);
  }

  const Control::Row* current() {
    if (lvwItems.rows().empty()) return nullptr;
    const Control::Row* row = lvwItems.selectedRow();
    return row && row->cells.size() >= 4 ? row : nullptr;
  }

  void edit() {
    const Control::Row* row = current();
    if (!row) return;
    const Control::Row chosen = *row;
    frmEditPOPC::EditPOPRetrieval(ui(), postoffice_, mailbox_, chosen.cells[0], chosen.cells[1], chosen.cells[3],
                                  host_);
    LoadRetrievalList();
  }

  void remove() {
    const Control::Row* row = current();
    if (!row) return;
    const Control::Row chosen = *row;
    if (ui().MsgBox("Are you sure you wish to delete the selected POP retrieval item?", MsgButtons::YesNo,
                    MsgIcon::None, "Delete?") != MsgAnswer::Yes)
      return;
    ReportErrors(ui(), {.icon = MsgIcon::Error, .title = "Error"}, [&] {
      BoundObject object(kProgId, host_);
      SelectRetrievalEntry(object, postoffice_, mailbox_, chosen.cells[0], ParsePortText(chosen.cells[3]).value_or(-1),
                           chosen.cells[1]);
      const bool named = zv::names::isValidComponent(postoffice_) && zv::names::isValidComponent(mailbox_);
      if (!named || object.call("RemovePOPRetreiver") == 0)
        ui().MsgBox("Error: Could not delete POP retrieval entry", MsgButtons::Ok, MsgIcon::Error, "Error");
    });
    LoadRetrievalList();
  }

  void sortRows() {
    const size_t column = static_cast<size_t>(sortColumn_);
    auto cell = [column](const Control::Row& row) {
      return column < row.cells.size() ? zv::path::upperCase(row.cells[column]) : std::string();
    };
    std::stable_sort(lvwItems.rows().begin(), lvwItems.rows().end(),
                     [&](const Control::Row& a, const Control::Row& b) {
                       return ascending_ ? cell(a) < cell(b) : cell(b) < cell(a);
                     });
  }

  // Columns of 1100, 1440, 1000 and 930 twips (15 twips a pixel).
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Current POP retrieval items:",
       .frame = {12, 12, 300, 16}},
      {.name = "lvwItems", .kind = ControlKind::ListView, .frame = {12, 32, 298, 220},
       .columns = {"Server", "Username", "Status", "Port"}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {12, 262, 80, 24}},
      {.name = "cmdEdit", .kind = ControlKind::Button, .label = "Edit...", .frame = {100, 262, 80, 24}},
      {.name = "cmdDelete", .kind = ControlKind::Button, .label = "Delete...", .frame = {188, 262, 80, 24}},
  };
  Control& lvwItems = control("lvwItems");
  Control& cmdEdit = control("cmdEdit");
  Control& cmdDelete = control("cmdDelete");

  std::string postoffice_, mailbox_, host_;
  bool sorted_ = false;
  int sortColumn_ = 0;
  bool ascending_ = true;
};

}  // namespace

std::unique_ptr<PropertyPage> MakePopcItemListPage() { return std::make_unique<ppgPOPCItemList>(); }

}  // namespace zv::console::ext

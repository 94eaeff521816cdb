// ppgMailboxMessages, the Messages tab: the newest 200 message files of the
// mailbox's inbox on this machine, newest first, each opened read-only in
// the viewer, and "Forward all email...". Against another host it shows a
// notice and touches no file. It saves nothing.
#include <algorithm>

#include "admin/console/error_report.h"
#include "admin/console/mod_time.h"
#include "admin/console/operation_support.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"

namespace zv::console {
namespace {

constexpr size_t kShownMessages = 200;

struct MessageRecord {
  std::string name;
  uint64_t size = 0;
  time_t modified = 0;
};

bool isMessageFile(const std::string& name) {
  return name.size() >= 4 && zv::path::upperCase(name.substr(name.size() - 4)) == ".MAI";
}

class ppgMailboxMessages : public ConsolePage {
 public:
  explicit ppgMailboxMessages(Zelvane& console)
      : ConsolePage(console, "ppgMailboxMessages", kControls, "zvhelp.chm::/mailboxmessages.htm") {
    onColumnClick("lstMessages", [this] { SortListByColumn(lstMessages.eventItem()); });
    onDblClick("lstMessages", [this] { openSelected(); });
    onClick("cmdForward", [this] {
      if (frmForwardMail::ForwardMail(snapIn(), postoffice_, mailbox_)) LoadMessages();
    });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading message details for mailbox:", .icon = MsgIcon::Error,
                        .title = "Error"}, [&] {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      mailbox_ = context["mailbox"];
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      if (IsRemoteHost(host_)) {
        // The inbox is a folder of the other host: nothing here to list.
        lblRemote.setVisible(true);
        for (Control* c : {&Label1, &lstMessages, &cmdForward}) c->setEnabled(false);
      } else {
        const zv::store::MailLayout layout(operations::mailRoot(config(), host_));
        // A refused or empty name (a mailbox not created yet) makes no folder;
        // an inbox there in another case is the one.
        const std::string folder = layout.mailboxDirectory(postoffice_, mailbox_);
        if (!mailbox_.empty() && !folder.empty() && zv::path::createDirectories(folder)) {
          inbox_ = layout.mailboxFolder(postoffice_, mailbox_, "Inbox");
          if (!inbox_.empty()) zv::path::createDirectories(inbox_);
        }
        LoadMessages();
      }
      loaded_ = true;
    });
  }

  void LoadMessages() {
    std::vector<MessageRecord> records;
    if (!inbox_.empty() && operations::isFolder(inbox_))
      for (const auto& entry : zv::path::list(inbox_))
        if (!entry.isDirectory && isMessageFile(entry.name))
          records.push_back({entry.name, entry.size, entry.modified});
    lstMessages.clearRows();
    lblInfo.setVisible(false);
    if (records.empty()) return;
    // Oldest first; the list takes them from the newest.
    std::sort(records.begin(), records.end(),
              [](const MessageRecord& a, const MessageRecord& b) { return a.modified < b.modified; });
    size_t added = 0;
    for (auto it = records.rbegin(); it != records.rend() && added < kShownMessages; ++it, ++added)
      lstMessages.addRow(it->name, {it->name, std::to_string(it->size), dateTimeText(it->modified)});
    if (added == kShownMessages) lblInfo.setVisible(true);
    if (sorted_) sortRows();
  }

  // A header clicked: the same column again reverses the order, another one
  // sorts by it ascending; cells compare as text, sizes and dates too.
  void SortListByColumn(int column) {
    if (column < 0) return;
    if (sorted_ && column == sortColumn_) ascending_ = !ascending_;
    else {
      sortColumn_ = column;
      ascending_ = true;
    }
    sorted_ = true;
    sortRows();
  }

 private:
  void sortRows() {
    const size_t column = static_cast<size_t>(sortColumn_);
    auto cell = [column](const Control::Row& row) {
      return column < row.cells.size() ? zv::path::upperCase(row.cells[column]) : std::string();
    };
    std::stable_sort(lstMessages.rows().begin(), lstMessages.rows().end(),
                     [&](const Control::Row& a, const Control::Row& b) {
                       return ascending_ ? cell(a) < cell(b) : cell(b) < cell(a);
                     });
  }

  void openSelected() {
    try {
      const Control::Row* row = lstMessages.selectedRow();
      if (!row || inbox_.empty()) return;
      ui().ViewFile(inbox_, row->key, row->key);
    } catch (const std::exception&) {
      // As a viewer that does not start: nothing to report.
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Double-click to view message:",
       .frame = {12, 12, 300, 16}},
      {.name = "lstMessages", .kind = ControlKind::ListView, .frame = {12, 32, 340, 230},
       .columns = {"Filename", "Size", "Date"}},
      {.name = "lblInfo", .kind = ControlKind::Label, .label = "Only the newest 200 messages shown.",
       .frame = {12, 268, 240, 16}, .visible = false},
      {.name = "lblRemote", .kind = ControlKind::Label,
       .label = "The messages of a remote server are not shown here.", .frame = {12, 268, 300, 16},
       .visible = false},
      {.name = "cmdForward", .kind = ControlKind::Button, .label = "Forward all email...",
       .frame = {232, 290, 120, 24}},
  };

  Control& Label1 = control("Label1");
  Control& lstMessages = control("lstMessages");
  Control& lblInfo = control("lblInfo");
  Control& lblRemote = control("lblRemote");
  Control& cmdForward = control("cmdForward");

  std::string mailbox_, postoffice_, host_, inbox_;
  bool sorted_ = false;
  int sortColumn_ = 0;
  bool ascending_ = true;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgMailboxMessages);

}  // namespace zv::console

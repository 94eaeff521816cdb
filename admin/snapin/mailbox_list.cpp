// The mailbox list of a postoffice: loaded up to VirtualListLimit mailboxes,
// virtual above it (rows read by position as the console asks for them).
#include <fcntl.h>

#include <algorithm>
#include <cstdio>

#include "admin/console/console_node_types.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/console/mail_folder_sizes.h"
#include "admin/console/mail_folder_walk.h"
#include "admin/console/operation_support.h"
#include "admin/console/small_modules.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/automation/variant.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::console {

namespace {

using automation::Variant;

constexpr char kNotAFolderName[] = "The name is not valid for a folder.";

void mailboxFilter(BoundObject& mailbox, const std::string& postoffice) {
  mailbox.setText("Postoffice", postoffice);
  mailbox.setText("Mailbox", "");
  mailbox.setText("RedirectAddress", "");
  mailbox.setNumber("Limit", -1);
  mailbox.setNumber("RedirectStatus", -1);
  mailbox.setNumber("Status", -1);
  // -2: the front leaves out the size of mailboxes without a quota.
  mailbox.setNumber("Size", -2);
}

// A double as the lists show it: whole numbers without a fraction.
std::string numberText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

int32_t readByPosition(BoundObject& mailbox, int32_t position) {
  return mailbox.call("GetMailboxByPosition", {Variant::longValue(position)});
}

// The option object has no host of its own: the front's host is the one a
// settings object selects.
BoundObject optionReader(const std::string& host) {
  BoundObject select("ZVAOSO.Setting", host);
  return BoundObject("ZVAOSO.Option", host, false);
}

}  // namespace

void Zelvane::prepareMailboxList(ResultView& view, const std::string& postoffice) {
  // A postoffice whose table is not there yet (-1) has no mailboxes.
  MailboxCount = std::max(operations().GetMailboxCount(postoffice, CurrentHost), 0);
  ListView& list = view.listView();
  if (MailboxCount > VirtualListLimit) {
    list.setVirtual(true);
    VirtualMailboxCursor.reset();
    VirtualMailboxCursor = std::make_unique<BoundObject>("ZVAOPO.Mailbox", CurrentHost);
    mailboxFilter(*VirtualMailboxCursor, postoffice);
    // Position 0 closes a provider's positional cursor, so the reads that
    // follow use this filter.
    readByPosition(*VirtualMailboxCursor, 0);
    cursorPostoffice_ = postoffice;
    list.tag = "mailboxes";
  } else {
    list.setVirtual(false);
    LoadMailboxList(view, postoffice);
  }
}

Zelvane::MailboxRowRoots Zelvane::mailboxRowRoots() const {
  MailboxRowRoots roots;
  try {
    const std::string configured = config_.getMailRoot(CurrentHost);
    if (!configured.empty()) roots.layout.emplace(zv::path::toNative(configured));
    roots.walked = resolvedMailRoot(operations::mailRoot(config_, CurrentHost));
    roots.read = true;
    if (!roots.walked.empty() && roots.walked[0] == '/')
      roots.walkedFolder.fd.reset(::open(roots.walked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } catch (const std::exception&) {
  }
  return roots;
}

void Zelvane::fillMailboxRow(ListItem& row, BoundObject& mailbox, BoundObject& option, const std::string& postoffice,
                             const MailboxRowRoots& roots, bool withData, bool virtualRow) {
  const std::string name = mailbox.text("Mailbox");
  if (virtualRow) {
    row.setKey(name);
    row.text = name;
    row.icon = mailbox.number("Status") == 0 ? "19" : "18";
  }
  if (withData) row.data.SetData(postoffice + "\t" + name + "\t" + CurrentHost, nodetypes::kPositionDetail);
  row.tag = postoffice;
  row.setSubItem(1, name);
  // Each column on its own: a failure leaves only that column empty.
  try {
    if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(name)) {
      // A row of an edited table: named in its own row, without a prompt
      // that would hold up the rows after it.
      row.setSubItem(2, kNotAFolderName);
      row.setSubItem(3, "-");
    } else if (IsRemoteHost(CurrentHost)) {
      row.setSubItem(2, "N/A");
      row.setSubItem(3, "N/A");
    } else if (MailboxDisplayMethod == 0 || MailboxDisplayMethod == 1) {
      const std::string folder = !roots.read   ? config_.getMailboxPath(postoffice, name, CurrentHost)
                                 : roots.layout ? roots.layout->mailboxDirectory(postoffice, name)
                                                : std::string();
      // Measured from the mail root without following a link.
      const std::string root = roots.read ? mailWalkRootBelow(roots.walked, folder)
                                          : mailWalkRoot(operations::mailRoot(config_, CurrentHost), folder);
      if (MailboxDisplayMethod == 0) {
        const MailboxFigures figures = folder.empty()                               ? MailboxFigures{}
                                       : roots.read && root == roots.walked && roots.layout
                                           ? getMailboxFigures(roots.walkedFolder, root, folder)
                                           : getMailboxFigures(root, folder);
        row.setSubItem(2, numberText(figures.bytes));
        row.setSubItem(3, numberText(figures.inboxMessages));
      } else {
        row.setSubItem(2, numberText(folder.empty() ? 0 : getMailFolderSize(root, folder)));
        row.setSubItem(3, "-");
      }
    } else if (MailboxDisplayMethod == 2) {
      row.setSubItem(2, "-");
      row.setSubItem(3, "-");
    }
  } catch (const std::exception&) {
  }
  try {
    row.setSubItem(4, mailbox.number("Status") == 0 ? "Disabled" : "Enabled");
  } catch (const std::exception&) {
  }
  try {
    const int32_t limit = mailbox.number("Limit");
    row.setSubItem(5, limit == -1 ? "Unlimited" : std::to_string(limit));
  } catch (const std::exception&) {
  }
  try {
    option.setNumber("Scope", 2);
    option.setText("Query", postoffice + "/" + name);
    option.setText("ValueName", "DisplayName");
    option.call("GetOption");
    row.setSubItem(6, option.text("Value"));
  } catch (const std::exception&) {
  }
  try {
    // Every redirection, with or without a kept copy, in both modes.
    row.setSubItem(7, mailbox.number("RedirectStatus") > 0 ? mailbox.text("RedirectAddress") : "");
  } catch (const std::exception&) {
  }
}

void Zelvane::LoadMailboxList(ResultView& view, const std::string& postoffice) {
  ReportErrors(ui(), {}, [&] {
    // The settings every row reads are looked at once for the list.
    const zv::reg::ReadSpan settingsRead;
    BoundObject mailbox("ZVAOPO.Mailbox", CurrentHost, false);
    BoundObject option = optionReader(CurrentHost);
    const MailboxRowRoots roots = mailboxRowRoots();
    ListView& list = view.listView();
    list.multiSelect = false;
    list.tag = "mailboxes";
    for (auto& column : list.columns)
      if (!column.key.empty() && column.key[0] == 'n') column.alignment = ColumnHeader::Alignment::Right;
    mailbox.bind(CurrentHost);
    mailboxFilter(mailbox, postoffice);
    int32_t found = mailbox.call("FindFirstMailbox");
    while (found == 1) {
      const std::string name = mailbox.text("Mailbox");
      ListItem* row = nullptr;
      try {
        row = &list.Add(name, name, mailbox.number("Status") == 0 ? "19" : "18");
      } catch (const ConsoleError& e) {
        if (e.number() == kErrorDuplicateKey)
          ui().MsgBox("Mailbox entry " + name + " is duplicated in your configuration store so this has been ignored.",
                      MsgButtons::Ok, MsgIcon::None, "Warning");
      }
      if (row) fillMailboxRow(*row, mailbox, option, postoffice, roots, true, false);
      mailboxFilter(mailbox, postoffice);
      try {
        found = mailbox.call("FindNextMailbox");
      } catch (const std::exception&) {
        break;
      }
    }
  });
}

void Zelvane::fillVirtualRow(ResultView& view, ListItem& row, bool withData) {
  ScopeItem& node = view.scopeItem();
  const std::string postoffice = node.parent() ? node.parent()->displayName : "";
  if (!VirtualMailboxCursor) VirtualMailboxCursor = std::make_unique<BoundObject>("ZVAOPO.Mailbox", CurrentHost, false);
  BoundObject& cursor = *VirtualMailboxCursor;
  cursor.bind(CurrentHost);
  mailboxFilter(cursor, postoffice);
  if (postoffice != cursorPostoffice_) {
    // Another postoffice's view: the provider's cursor starts again with
    // this filter.
    readByPosition(cursor, 0);
    cursorPostoffice_ = postoffice;
    mailboxFilter(cursor, postoffice);
  }
  if (readByPosition(cursor, row.index()) == 0) return;
  BoundObject option = optionReader(CurrentHost);
  fillMailboxRow(row, cursor, option, postoffice, mailboxRowRoots(), withData, true);
}

void Zelvane::ResultViews_GetVirtualItemDisplayInfo(ResultView& view, ListItem& item) {
  fillVirtualRow(view, item, false);
}

void Zelvane::ResultViews_GetVirtualItemData(ResultView& view, ListItem& item) { fillVirtualRow(view, item, true); }

}  // namespace zv::console

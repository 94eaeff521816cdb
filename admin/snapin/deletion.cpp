// The Delete verb: which operation removes the selection, what it asks and
// what is shown afresh. Bad mail, quarantine and debug log files are files
// of this machine: for a remote host they are refused.
#include "admin/console/error_report.h"
#include "admin/console/queue_items.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console {

using text::beginsWith;
using text::endsWith;
using text::tabField;

namespace {

// The folder's file of a row's name; "" for a name that would leave it.
std::string itemPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || !zv::names::isValidComponent(name)) return {};
  return zv::path::join(folder, name);
}

// A missing path (a refused name) deletes nothing, as a missing file does.
bool deleteItem(const std::string& path) { return path.empty() || deleteQueueItem(path); }

}  // namespace

void Zelvane::Views_Delete(View& view, Selection& selection) {
  ReportErrors(ui(), {.prefix = "Views_Delete:"}, [&] {
    const auto type = selection.type();
    ScopeItem* shown = view.scopePaneItem();
    const std::string k = shown ? nodeName(*shown) : "";

    if (type == Selection::Type::SingleListItem) {
      ListItem& item = *selection.firstListItem();
      const std::string& tag = item.tag;
      if (endsWith(k, "nodDomains")) {
        DeleteDomain(tag, item.key());
        refreshView();
      }
      if (endsWith(k, "nodMailboxes")) deleteMailboxRow(item);
      if (beginsWith(k, "nodBadMail") && !refuseOnRemoteHost("deleted") &&
          ui().MsgBox("Are you sure you want to delete this bad mail?", MsgButtons::YesNo, MsgIcon::Warning) ==
              MsgAnswer::Yes) {
        if (!deleteItem(itemPath(config_.text(Setting::BadMailDirectory, CurrentHost), item.text))) {
          ui().MsgBox("Unable to delete file.");
        } else {
          refreshView();
        }
      }
      if (beginsWith(k, "nodQuarantine") && !refuseOnRemoteHost("deleted") &&
          ui().MsgBox("Are you sure you want to delete this quarantined mail?", MsgButtons::YesNo,
                      MsgIcon::Warning) == MsgAnswer::Yes) {
        if (!deleteItem(itemPath(config_.text(Setting::QuarantineDirectory, CurrentHost), item.text))) {
          ui().MsgBox("Unable to delete file.");
        } else {
          refreshView();
        }
      }
      if (tabField(tag, 1) == "groupmember") DeleteGroupMember(item.key(), tabField(tag, 2), tabField(tag, 3));
      if (tabField(tag, 1) == "directorymember")
        DeleteDirectoryEntry(tabField(tag, 3), tabField(tag, 4), tabField(tag, 2));
      if (beginsWith(k, "nodManagementDebugLog") && !refuseOnRemoteHost("deleted") &&
          ui().MsgBox("Are you sure you want to delete this log file?", MsgButtons::YesNo, MsgIcon::Warning) ==
              MsgAnswer::Yes) {
        if (deleteNodeFile(config_, CurrentHost, k, item.text) == 0) {
          ui().MsgBox("Unable to delete log file.");
        } else {
          refreshView();
        }
      }
    }

    if (type == Selection::Type::MultipleListItems) {
      const auto& items = selection.listItems();
      auto confirmed = [&](const char* question) {
        return ui().MsgBox(question, MsgButtons::OkCancel, MsgIcon::None, "Delete") == MsgAnswer::Ok;
      };
      if (tabField(items.front()->tag, 1) == "groupmember" &&
          confirmed("Are you sure you wish to delete these group members?")) {
        for (const auto& item : items)
          RemoveGroupMember(item->key(), tabField(item->tag, 2), tabField(item->tag, 3));
        refreshView();
      }
      auto deleteFiles = [&](Setting folderSetting) {
        const std::string folder = config_.text(folderSetting, CurrentHost);
        bool failed = false;
        for (const auto& item : items)
          if (!deleteItem(itemPath(folder, item->key()))) failed = true;
        if (failed) ui().MsgBox("Error deleting one or more of the files you have selected.");
        refreshView();
      };
      if (beginsWith(k, "nodBadMail") && !refuseOnRemoteHost("deleted") &&
          confirmed("Are you sure you wish to delete these bad mail items?"))
        deleteFiles(Setting::BadMailDirectory);
      if (beginsWith(k, "nodQuarantine") && !refuseOnRemoteHost("deleted") &&
          confirmed("Are you sure you wish to delete these quarantined mail items?"))
        deleteFiles(Setting::QuarantineDirectory);
      if (beginsWith(k, "nodManagementDebugLog") && !refuseOnRemoteHost("deleted") &&
          confirmed("Are you sure you wish to delete these log files?")) {
        bool failed = false;
        for (const auto& item : items)
          if (deleteNodeFile(config_, CurrentHost, k, item->key()) == 0) failed = true;
        if (failed) ui().MsgBox("Could not delete all the log files you selected. They may be in use.");
        refreshView();
      }
    }

    if (type == Selection::Type::SingleScopeItem) {
      ScopeItem& node = *selection.firstScopeItem();
      if (node.tag == "postoffice") deletePostofficeNode(node);
      if (tabField(node.tag, 1) == "<group>") deleteGroupNode(node);
    }
  });
}

void Zelvane::deleteMailboxRow(ListItem& item) {
  // The operation asks; the list is shown afresh whatever the answer.
  operations().DeleteMailbox(item.tag, item.key());
  refreshView();
}

void Zelvane::deletePostofficeNode(ScopeItem& node) {
  const std::string name = node.key();
  if (ui().MsgBox("Are you sure you wish to delete the Postoffice '" + name + "'? This will remove all mail for it!",
                  MsgButtons::YesNo, MsgIcon::Error, "Delete") != MsgAnswer::Yes)
    return;
  operations().DeletePostoffice(name, CurrentHost);
  // Every postoffice node is made again from the server's list.
  if (ScopeItem* postoffices = node.parent()) {
    postoffices->RemoveChildren();
    console().Expand(*postoffices);
  }
  refreshView();
}

void Zelvane::deleteGroupNode(ScopeItem& node) {
  const std::string name = tabField(node.key(), 3);
  if (ui().MsgBox("Are you sure you wish to delete the Group '" + name + "'?", MsgButtons::YesNo, MsgIcon::Error,
                  "Delete") != MsgAnswer::Yes)
    return;
  ScopeItem* groups = node.parent();
  ScopeItem* postoffice = groups ? groups->parent() : nullptr;
  const std::string key = node.key();
  try {
    operations().DeleteGroup(name, postoffice ? postoffice->displayName : "");
  } catch (...) {
    // The node goes whatever the outcome.
    if (groups) groups->RemoveChild(key);
    throw;
  }
  if (groups) groups->RemoveChild(key);
  refreshView();
}

}  // namespace zv::console

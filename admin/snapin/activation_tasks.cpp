// Double-click on a list row, the refresh after a page created something,
// the taskpad tasks and the agents' settings dialogs.
#include "admin/console/error_report.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "common/settings/tables/root.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::console {

using text::endsWith;
using text::tabField;

namespace {

// Each character is looked at once, so the ampersand of a replacement is not escaped again: "A&B"
// becomes "A&amp;B".
std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void Zelvane::openSheet(const std::string& title, ScopeItem& item) { view().OpenPropertySheet(title, item); }

// The tag of the list, not the type of the row, decides what opens; a list with another tag does
// nothing. The parameter named view hides the member function view(), which is why the calls below
// go through this. Exceptions inside the lambda are left to ReportErrors.
void Zelvane::ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool&) {
  ReportErrors(ui(), {.prefix = "ResultViews_ListItemDblClick: "}, [&] {
    const std::string& tag = view.listView().tag;
    if (tag == "mailboxes") {
      this->view().OpenPropertySheet("Mailbox", item);
    } else if (tag == "domains") {
      this->view().OpenPropertySheet("Domain", item);
    } else if (tag == "logitems") {
      // The read-only viewer, by the row's name inside the list's folder.
      if (refuseOnRemoteHost("viewed")) return;
      ui().ViewFile(config_.text(Setting::AdminDebugLogDirectory, CurrentHost), item.key(), item.key());
    } else if (tag == "queueitems") {
      frmMessageDetails::DisplayMessage(*this, item.tag);
    } else if (tag == "managementagents") {
      ShowAgentSettings(item.tag);
    } else if (tag == "directorymembers") {
      // The row's tag is a list of tab-separated fields, and the entry to edit is named by fields
      // 2 and 4. The list is refreshed only when the dialog returns true.
      if (frmDirectoryEntry::AddDirectoryMember(*this, "Edit", CurrentHost, "", tabField(item.tag, 2),
                                                tabField(item.tag, 4)))
        refreshView();
    }
  });
}

// Field 1 of the tag picks the dialog and field 2 is handed to it. The view is refreshed whenever
// the dialog returns, since its outcome is not looked at here. Exceptions end in this method, so
// they do not reach the ReportErrors of the double-click; an unknown agent does nothing.
void Zelvane::ShowAgentSettings(const std::string& itemTag) {
  try {
    const std::string agent = tabField(itemTag, 1);
    if (agent == "agent-quotanotification") {
      frmServerQuotaNotification::FormLoad(*this, tabField(itemTag, 2));
      refreshView();
    } else if (agent == "agent-mailboxcleanup") {
      frmServerMailboxCleanUp::FormLoad(*this, tabField(itemTag, 2));
      refreshView();
    }
  } catch (const std::exception&) {
  }
}

// Only these three words cause a refresh; other data from a page is ignored, and an exception from
// the refresh goes no further.
void Zelvane::ResultViews_PropertyChanged(ResultView&, ListItem&, const std::string& data) {
  try {
    if (data == "newmailbox" || data == "newdomain" || data == "newgroup") refreshView();
  } catch (const std::exception&) {
  }
}

// Reads the values, writes them into a local HTML file and then shows that file at the machine
// node. The file comes first: if it cannot be written, the exception leaves the node's view and
// tag as they were.
void Zelvane::showUpgradePage(ScopeItem& machine) {
  // The installed versions on a page of this machine: nothing is sent away.
  const std::string key = "SOFTWARE\\Zelvane\\Zelvane";
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Check for Upgrade</title></head><body>\n"
      "<h1>Installed versions</h1>\n<table>\n";
  for (const settings::Setting* installed :
       {&settings::root::Version, &settings::root::ServicePack, &settings::root::Build}) {
    // The setting's name serves twice, as the registry value to read and as the heading of its
    // row.
    const std::string name(installed->name);
    std::string value = registry_.getStringValue(key, name, CurrentHost);
    page += "<tr><th>" + htmlEscaped(name) + "</th><td>" + htmlEscaped(value) + "</td></tr>\n";
  }
  page += "</table>\n<p>Compare them with the versions your distributor lists.</p>\n</body></html>\n";
  const std::string folder = zv::home::runDirectory();
  zv::path::createDirectories(folder);
  // The name is fixed, so each call replaces the page of the call before.
  const std::string file = zv::path::join(folder, "zvversions.htm");
  if (!zv::path::writeFileAtomic(file, page)) throw std::runtime_error("Could not write " + file);
  view().SelectScopeItem(machine, file, ScopeItem::ViewKind::Url);
  machine.tag = "xxx";
}

// Dispatches on the task's key; a key not listed does nothing. Exceptions from the dialogs and the
// lookups below are caught at the end and shown in a message box, so none leaves the handler.
void Zelvane::ResultViews_TaskClick(ResultView& view, const TaskDef& task) {
  try {
    ScopeItem& node = view.scopeItem();
    const std::string& key = task.key;
    // The key of the node on which the taskpad is shown is passed as the post office to the
    // import, message, mail and quota dialogs.
    const std::string& postoffice = node.key();
    if (key == "booksonline") {
      ui().ShowHelp("zvhelp.chm::/zelvane.htm");
    } else if (key == "createpostoffice") {
      std::string name;
      if (frmNewPostOffice::CreateNewPostOffice(*this, name)) {
        ScopeItem* postoffices = FindScopeItem("nodPostOffices");
        // The new post office is added to the tree only if its parent exists and is expanded; a
        // collapsed node is left as it is.
        if (postoffices && postoffices->expanded()) AddPostOfficeToScope(*postoffices, name);
      }
    } else if (key == "configuration") {
      openSheet("localhost", node);
    } else if (key == "emailallusers") {
      frmEmailUsers::SendMail(*this, "", "");
    } else if (key == "checkforupgrade") {
      ScopeItem* machine = FindScopeItem("nodMachine");
      if (!machine) throw ConsoleError(kErrorNotFound, "Element not found");
      showUpgradePage(*machine);
    } else if (key == "CreateDomain" || key == "CreateMailbox" || key == "CreateGroup") {
      // The task key selects two things: the ending of the child node's key and the title of the
      // sheet. CreateMailbox, for example, looks for a child ending in nodMailboxes and opens the
      // sheet Mailbox.
      const char* suffix = key == "CreateDomain" ? "nodDomains" : key == "CreateMailbox" ? "nodMailboxes" : "nodGroups";
      const char* title = key == "CreateDomain" ? "Domain" : key == "CreateMailbox" ? "Mailbox" : "Group";
      // Holds a share in the child, so the node stays alive during the selection and the sheet
      // even if the parent's list of children changes meanwhile.
      std::shared_ptr<ScopeItem> target;
      for (const auto& child : node.children())
        if (endsWith(child->key(), suffix)) {
          target = child;
          break;
        }
      if (!target) throw ConsoleError(kErrorNotFound, "Element not found");
      // The child is selected before its sheet opens, and the sheet is given the child rather than
      // the post office node.
      this->view().SelectScopeItem(*target);
      openSheet(title, *target);
    } else if (key == "ImportUsers") {
      frmImportUsers::ImportUsers(*this, postoffice, CurrentHost);
    } else if (key == "ImportTXTUsers") {
      frmImportTXTUsers::ImportUsers(*this, postoffice, CurrentHost);
    } else if (key == "DeleteMessages") {
      frmDeleteMessages::DeleteMessages(*this, postoffice, "");
    } else if (key == "EditDefaultMAI") {
      frmDefaultMessage::EditMessage(*this, postoffice);
    } else if (key == "MailUsers") {
      frmEmailUsers::SendMail(*this, postoffice, "");
    } else if (key == "Set Quota") {
      frmSetQuota::SetQuotas(*this, postoffice, CurrentHost);
    }
  } catch (const std::exception& e) {
    ui().MsgBox(std::string("ResultViews_TaskClick: ") + e.what() + ":");
  }
}

}  // namespace zv::console

// The scope loaders: postoffice, Directory, group and server nodes, and the
// agents list of a server's Management node.
#include "admin/console/console_node_types.h"
#include "admin/console/error_report.h"
#include "admin/snapin/zelvane_snapin.h"

namespace zv::console {

namespace {

// The properties carry the filter into a Find call and the record out of it. They are therefore
// reset before each call, or the record just read would stand as the filter for the next one.
void postofficeFilter(BoundObject& postoffice) {
  postoffice.setText("Account", "");
  postoffice.setText("Name", "");
  postoffice.setNumber("Status", -1);
}

// Like postofficeFilter, but the postoffice is filled in again each time, which keeps the search
// to the groups of that one.
void groupFilter(BoundObject& group, const std::string& postoffice) {
  group.setText("GroupFile", "");
  group.setText("GroupName", "");
  group.setText("RecipientAddress", "");
  group.setText("Postoffice", postoffice);
  group.setNumber("GroupStatus", -1);
}

}  // namespace

// Expects a node that is already in the tree and sets everything it shows. The tag "postoffice" is
// also what the page table tests to give the node its property sheet, so the two must change
// together.
void Zelvane::fillPostOfficeNode(ScopeItem& item, const std::string& name, int32_t status) {
  item.data.SetData(name + "\t" + CurrentHost, nodetypes::kPostofficeName);
  // The icon tests 0, the text tests 1: a status of 2 shows the enabled
  // icon beside "Disabled".
  item.icon = status == 0 ? "21" : "20";
  item.displayName = name;
  item.tag = "postoffice";
  item.setSubItem(1, name);
  item.setSubItem(2, status == 1 ? "Enabled" : "Disabled");
}

void Zelvane::AddPostOfficesToScope(ScopeItem& node) {
  ReportErrors(ui(), {.prefix = "AddPostOfficesToScope: "}, [&] {
    BoundObject postoffice("ZVAOPO.Postoffice", CurrentHost);
    postofficeFilter(postoffice);
    int32_t found = postoffice.call("FindFirstPostoffice");
    // Any answer other than 1 ends the listing.
    while (found == 1) {
      // Name and status are copied out here because the filter reset at the end of the loop
      // overwrites both properties.
      const std::string name = postoffice.text("Name");
      const int32_t status = postoffice.number("Status");
      // Stays null when the node could not be added, so the record is not filled in and the loop
      // goes on with the next one.
      ScopeItem* item = nullptr;
      try {
        item = &AddScopeItem(node, "nodPostOffice", name, name);
      } catch (const ConsoleError& e) {
        // Keys are unique among siblings only, so this is a second record
        // of the same name (a postoffice called like a server node is listed).
        if (e.number() == kErrorDuplicateKey)
          ui().MsgBox("Postoffice " + name +
                          " seems to be a duplicate in your postoffice configuration file so this copy has been ignored",
                      MsgButtons::Ok, MsgIcon::None, "Warning");
      }
      if (item) fillPostOfficeNode(*item, name, status);
      postofficeFilter(postoffice);
      found = postoffice.call("FindNextPostoffice");
    }
  });
}

// Adds a single postoffice without listing the others. A duplicate name is not caught here as it
// is in AddPostOfficesToScope: the error goes to ReportErrors and no node is filled.
void Zelvane::AddPostOfficeToScope(ScopeItem& node, const std::string& name) {
  ReportErrors(ui(), {.prefix = "AddPostOfficesToScope: "}, [&] {
    BoundObject postoffice("ZVAOPO.Postoffice", CurrentHost);
    postoffice.setText("Account", name);
    postoffice.setText("Name", name);
    postoffice.setNumber("Status", -1);
    // The node is made from what the properties hold, found or not.
    postoffice.call("GetPostoffice");
    const std::string found = postoffice.text("Name");
    fillPostOfficeNode(AddScopeItem(node, "nodPostOffice", found, found), found, postoffice.number("Status"));
  });
}

void Zelvane::AddDirectoryToScope(ScopeItem& node, const std::string& postoffice) {
  ReportErrors(ui(), {.prefix = "Error adding directory: "}, [&] {
    // The first tab field of the key marks the node as a directory, and the second tells the
    // postoffices apart.
    ScopeItem& item = AddScopeItem(node, "nodDirectory", "nodDirectory\t" + postoffice, "Directory");
    item.tag = "directory";
    item.setSubItem(1, postoffice);
    item.setSubItem(2, "Enabled");
  });
}

// There is no handler inside the loop, so an error on one group ends the loading and the groups
// after it are not added.
void Zelvane::AddGroupsToScope(ScopeItem& node, const std::string& postoffice) {
  ReportErrors(ui(), {.prefix = "AddGroupsToScope: "}, [&] {
    BoundObject group("ZVAOPO.Group", CurrentHost);
    groupFilter(group, postoffice);
    int32_t found = group.call("FindFirstGroup");
    while (found == 1) {
      const std::string name = group.text("GroupName");
      const int32_t status = group.number("GroupStatus");
      // For the group staff of postoffice sales the key is "sales", "G", "staff", joined by tabs.
      // The page table and ResultViews_Initialize take the group name from the third field, so the
      // order must stay.
      ScopeItem& item = AddScopeItem(node, "nodGroup", postoffice + "\tG\t" + name, name);
      item.icon = status == 0 ? "7" : "6";
      // The page table recognises a group by "<group>" in the first field of the tag.
      item.tag = "<group>\t" + name + "\t" + postoffice;
      item.setSubItem(1, name);
      item.setSubItem(2, status == 1 ? "Enabled" : "Disabled");
      // A group without an SMTP address gets an empty column.
      item.setSubItem(3, operations().GetMailboxSMTPAddress(name, postoffice).value_or(""));
      groupFilter(group, postoffice);
      found = group.call("FindNextGroup");
    }
  });
}

// Handles its own errors, so the message can name the server and the caller carries on. An error
// that is not a ConsoleError has no number and is shown with 0.
void Zelvane::AddServerToScope(ScopeItem& node, const std::string& server) {
  try {
    ScopeItem& item = AddScopeItem(node, "nodServer", server, server);
    item.data.SetData(server, nodetypes::kServerName);
  } catch (const ConsoleError& e) {
    ui().MsgBox("Failed to add server " + server + ": (" + std::to_string(e.number()) + ") " + e.description());
  } catch (const std::exception& e) {
    ui().MsgBox("Failed to add server " + server + ": (0) " + e.what());
  }
}

void Zelvane::LoadAgentsList(ResultView& view, const std::string& server) {
  ReportErrors(ui(), {.prefix = "Error displaying agents: "}, [&] {
    ListView& list = view.listView();
    // One row per agent: the setting that holds its state, the texts of the list and the start of
    // its tag. A new agent needs only a new row.
    struct Agent {
      Setting state;
      const char* name;
      const char* description;
      const char* tag;
    };
    static const Agent kAgents[] = {
        {Setting::QuotaAgentEnabled, "Quota Notification Agent", "Notify mail users when their quota is near exceeded",
         "agent-quotanotification"},
        {Setting::MailboxCleanEnabled, "Mailbox Cleanup Agent",
         "Clean mailboxes by deleting old messages meeting specified criteria", "agent-mailboxcleanup"},
    };
    // The list is cleared once, and only after the first setting was read. If that read fails, the
    // list keeps its old rows.
    bool cleared = false;
    for (const Agent& agent : kAgents) {
      const int32_t state = config_.number(agent.state, CurrentHost);
      if (!cleared) {
        list.Clear();
        cleared = true;
      }
      // Only a state of 1 counts as enabled; any other value shows the other icon and "Disabled".
      ListItem& item = list.Add(agent.name, agent.name, state == 1 ? "23" : "3");
      item.setSubItem(1, state == 1 ? "Enabled" : "Disabled");
      item.setSubItem(2, agent.name);
      item.setSubItem(3, agent.description);
      // Views_QueryPagesFor hands this tag to ShowAgentSettings, for example
      // "agent-mailboxcleanup", a tab and "SRV1".
      item.tag = std::string(agent.tag) + "\t" + server;
    }
  });
}

}  // namespace zv::console

// Which selections have a property sheet, and the page table: for each kind
// of sheet its test, the page context it seeds and its pages in tab order.
// The extensions add theirs to any sheet of their node types.
//
// To put a page on a sheet, add one line to its row below ({page class, tab
// title, when}); the page's own source registers the class
// (ZV_CONSOLE_PAGE, property_pages.h). Until it does, the tab shows a
// stand-in.
#include <span>
#include <vector>

#include "admin/console/error_report.h"
#include "admin/snapin/property_pages.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/paths.h"

namespace zv::console {

using text::endsWith;
using text::tabField;

namespace {

// When a page of a row is added.
enum class When {
  Always,
  LocalHost,          // CurrentHost is this machine
  LocalPostmaster,    // ... and the mailbox (the row's key) is POSTMASTER in any case
  LocalOtherMailbox,  // ... and it is any other mailbox
};

struct PageEntry {
  const char* page;
  const char* title;
  When when = When::Always;
};

// What the rows test and seed: the selection as the table reads it.
struct SheetQuery {
  std::string viewKey;  // the node whose list the result pane shows
  std::string itemKey, itemTag;  // the first list row
  std::string nodeKey, nodeTag, parentName, grandparentName;  // the first scope item
};

enum class Selected { ListItem, ScopeItem };

struct SheetRow {
  const char* id;
  Selected selected;
  bool (*test)(const SheetQuery&);
  // The entries besides "host", which every sheet gets.
  void (*context)(const SheetQuery&, PageContextDictionary&);
  std::vector<PageEntry> pages;
};

// The postoffice of a new mailbox or group: the node key without its
// ".<suffix>", else the parent's name when the node or view is the bare
// node, else the view key without the suffix.
std::string postofficeOfNew(const SheetQuery& q, const std::string& suffix) {
  const std::string dotted = "." + suffix;
  if (endsWith(q.nodeKey, dotted)) return q.nodeKey.substr(0, q.nodeKey.size() - dotted.size());
  if (q.nodeKey == suffix || q.viewKey == suffix) return q.parentName;
  return q.viewKey.size() >= dotted.size() ? q.viewKey.substr(0, q.viewKey.size() - dotted.size()) : "";
}

const std::vector<SheetRow>& sheetRows() {
  using Q = SheetQuery;
  using C = PageContextDictionary;
  static const std::vector<SheetRow> rows = {
      {"L1", Selected::ListItem, [](const Q& q) { return endsWith(q.viewKey, "nodMailboxes"); },
       [](const Q& q, C& c) {
         c["mailbox"] = q.itemKey;
         c["postoffice"] = q.itemTag;
       },
       {{"ppgMailbox", "General"},
        {"ppgMailboxMappings", "Addresses"},
        {"ppgMailboxRedirection", "Redirection"},
        {"ppgMailboxPostmasterActions", "Actions", When::LocalPostmaster},
        {"ppgMailboxAutoresponder", "Actions", When::LocalOtherMailbox},
        {"ppgMailboxMessages", "Messages", When::LocalHost},
        {"ppgEntMailbox", "Service Selection"},
        {"ppgMailboxRestrictions", "Restrictions"},
        {"ppgMailboxContactProperties", "Contact Details"}}},
      {"L2", Selected::ListItem, [](const Q& q) { return endsWith(q.viewKey, "nodDomains"); },
       [](const Q& q, C& c) {
         c["domain"] = q.itemKey;
         c["postoffice"] = q.itemTag;
       },
       {{"ppgDomain", "General"}, {"ppgDomainBlacklist", "Blacklist"}}},
      {"S1", Selected::ScopeItem, [](const Q& q) { return endsWith(q.nodeKey, "nodDomains"); },
       [](const Q& q, C& c) {
         c["mailbox"] = "";
         c["domain"] = "";
         c["postoffice"] = q.parentName;
       },
       {{"ppgDomain", "General"}, {"ppgDomainBlacklist", "Blacklist"}}},
      {"S2", Selected::ScopeItem, [](const Q& q) { return tabField(q.nodeTag, 1) == "<group>" && !q.nodeKey.empty(); },
       [](const Q& q, C& c) {
         c["item"] = tabField(q.nodeKey, 3);
         c["postoffice"] = q.grandparentName;
       },
       {{"ppgGroup", "General"}}},
      {"S3", Selected::ScopeItem, [](const Q& q) { return q.nodeKey == "nodMachine"; },
       [](const Q&, C& c) {
         c["SMTPDone"] = "False";
         c["POPDone"] = "False";
       },
       {{"ppgGeneralOptionsV2", "General"},
        {"ppgAdminOptions", "Administration"},
        {"ppgServer", "Security", When::LocalHost},
        {"ppgCluster", "Cluster", When::LocalHost}}},
      {"S4", Selected::ScopeItem, [](const Q& q) { return q.nodeTag == "postoffice"; },
       [](const Q& q, C& c) {
         c["mailbox"] = "";
         c["postoffice"] = q.nodeKey;
       },
       {{"ppgPOGeneral", "General"},
        {"ppgPOAgents", "Agents"},
        {"ppgPORestrictions", "Restrictions"},
        {"ppgEntPostoffice", "Service Selection"},
        {"ppgEntPOOptions", "Feature Selection"},
        {"ppgMessageStore", "Message Store"},
        {"ppgMailboxPresets", "Mailbox Presets"}}},
      {"S5", Selected::ScopeItem, [](const Q& q) { return endsWith(q.nodeKey, "nodMailboxes"); },
       [](const Q& q, C& c) {
         c["mailbox"] = "";
         c["postoffice"] = postofficeOfNew(q, "nodMailboxes");
       },
       {{"ppgMailbox", "General"},
        {"ppgMailboxMappings", "Addresses"},
        {"ppgMailboxRedirection", "Redirection"},
        {"ppgMailboxAutoresponder", "Autoresponder"},
        {"ppgMailboxMessages", "Messages"},
        {"ppgMailboxRestrictions", "Restrictions"}}},
      {"S6", Selected::ScopeItem, [](const Q& q) { return endsWith(q.nodeKey, "nodGroups"); },
       [](const Q& q, C& c) {
         c["item"] = "";
         c["postoffice"] = postofficeOfNew(q, "nodGroups");
       },
       {{"ppgGroup", "General"}}},
      {"S7", Selected::ScopeItem, [](const Q& q) { return q.nodeTag == "nodServer"; }, [](const Q&, C&) {},
       {{"ppgServerGeneral", "General"}, {"ppgServerPolicies", "Policies"}, {"ppgSSL", "SSL"}}},
      {"S8", Selected::ScopeItem, [](const Q& q) { return q.nodeTag == "nodManagement"; }, [](const Q&, C&) {},
       {{"ppgServerAgents", "Agents"}}},
  };
  return rows;
}

bool wanted(When when, bool local, const std::string& mailbox) {
  switch (when) {
    case When::Always: return true;
    case When::LocalHost: return local;
    case When::LocalPostmaster: return local && zv::path::upperCase(mailbox) == "POSTMASTER";
    case When::LocalOtherMailbox: return local && zv::path::upperCase(mailbox) != "POSTMASTER";
  }
  return false;
}

}  // namespace

void Zelvane::Views_QueryPagesFor(View& view, Selection& selection, bool& hasPages) {
  ReportErrors(ui(), {.prefix = "Views_QueryPagesFor: "}, [&] {
    hasPages = false;
    ScopeItem* shown = view.scopePaneItem();
    const std::string k = shown ? nodeName(*shown) : "";
    if (!selection.listItems().empty()) {
      if (endsWith(k, "nodDomains") || endsWith(k, "nodMailboxes") || endsWith(k, "nodGroups")) hasPages = true;
      // An agent's properties are its settings dialog, not a sheet.
      if (tabField(k, 1) == "nodManagement") ShowAgentSettings(selection.firstListItem()->tag);
    }
    if (selection.type() != Selection::Type::SingleScopeItem) return;
    ScopeItem& item = *selection.firstScopeItem();
    const std::string& key = item.key();
    const std::string parent = item.parent() ? item.parent()->displayName : "";
    if (key == "nodMachine" || endsWith(key, "nodDomains") || parent == "Post Offices" ||
        endsWith(key, "nodMailboxes") || parent == "Groups" || endsWith(key, "nodGroups") || item.tag == "nodServer" ||
        item.tag == "nodManagement")
      hasPages = true;
  });
}

void Zelvane::Views_CreatePropertyPages(View& view, Selection& selection, PropertySheet& sheet) {
  ReportErrors(ui(), {.prefix = "Views_CreatePropertyPages: "}, [&] {
    const Selection::Type type = selection.type();
    if (type != Selection::Type::SingleListItem && type != Selection::Type::SingleScopeItem) return;
    SheetQuery q;
    ScopeItem* shown = view.scopePaneItem() ? view.scopePaneItem() : selection.viewNode();
    q.viewKey = shown ? nodeName(*shown) : "";
    const Selected selected = type == Selection::Type::SingleListItem ? Selected::ListItem : Selected::ScopeItem;
    if (ListItem* item = selection.firstListItem()) {
      q.itemKey = item->key();
      q.itemTag = item->tag;
    }
    if (ScopeItem* node = selection.firstScopeItem()) {
      q.nodeKey = node->key();
      q.nodeTag = node->tag;
      if (ScopeItem* parent = node->parent()) {
        q.parentName = parent->displayName;
        if (parent->parent()) q.grandparentName = parent->parent()->displayName;
      }
    }
    for (const SheetRow& row : sheetRows()) {
      if (row.selected != selected || !row.test(q)) continue;
      // One context for every page of the sheet; the pages hold it.
      auto context = std::make_shared<PageContextDictionary>();
      row.context(q, *context);
      (*context)["host"] = CurrentHost;
      const bool local = !IsRemoteHost(CurrentHost);
      for (const PageEntry& entry : row.pages)
        if (wanted(entry.when, local, q.itemKey)) sheet.AddPage(createPage(*this, entry.page), entry.title, context);
      return;
    }
  });
}

}  // namespace zv::console

// The test console snap-in and its store.
#include "platform/console/tests/test_console.h"

#include <cstdio>
#include <fstream>

#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace consoletest {

using namespace zv::console;
using zv::reg::Hive;

namespace {

// Plays a small mail administration console whose post offices and mailboxes live in the registry.
// The free functions read and write that store directly and cache nothing, so a change made by one
// handler is seen by the next. TestConsole declares its nodes, views and menus in its constructor;
// after that its event handlers fill tree nodes when they expand and lists when they initialize,
// and choose menus and verbs by the selection. Handlers that change data write the store first and
// then reload the nodes or refresh the view. The table and factory at the end make the snap-in
// available to the host.
constexpr char kAdministrationKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Administration";

// Changes ASCII letters only, whatever the locale. Names are compared through it, so "Main" and
// "MAIN" are the same post office.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string postofficeKey(const std::string& name) { return std::string(kStoreKey) + "\\Postoffices\\" + name; }
std::string mailboxKey(const std::string& po, const std::string& mbx) { return postofficeKey(po) + "\\Mailboxes\\" + mbx; }

// A missing value and an empty list look the same to the caller.
std::vector<std::string> multi(const std::string& key, const char* name) {
  auto value = zv::reg::getValue(Hive::LocalMachine, key, name);
  return value ? value->asMultiString() : std::vector<std::string>{};
}

void setMulti(const std::string& key, const char* name, const std::vector<std::string>& items) {
  zv::reg::setValue(Hive::LocalMachine, key, name, zv::reg::Value::fromMultiString(items));
}

// The cast back to signed turns a stored 0xFFFFFFFF into -1, which mailbox limits use for
// unlimited.
int32_t dword(const std::string& key, const char* name, int32_t fallback) {
  auto value = zv::reg::getDword(Hive::LocalMachine, key, name);
  return value ? static_cast<int32_t>(*value) : fallback;
}

std::vector<std::string> listedMailboxes(const std::string& po) { return multi(postofficeKey(po), "Mailboxes"); }

// Generated mailboxes have no registry entries of their own; this count is all that is stored, and
// generated() computes the records.
int generatedMailboxes(const std::string& po) { return dword(postofficeKey(po), "Generated Mailboxes", 0); }

// Pads to five digits, so 7 gives "mbx00007". Up to 99999 the name has eight characters, the
// length findMailbox expects.
std::string generatedName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "mbx%05d", i);
  return name;
}

// Computes the record from i alone, so repeated reads agree. For example, 5 gives limit 50, status
// 1 and 2024-06-06, while 21 gives limit -1, status 0 and 2024-10-22. Days stay within 1 to 28 and
// so exist in each month.
MailboxRecord generated(int i) {
  MailboxRecord r;
  r.name = generatedName(i);
  r.limit = i % 3 == 0 ? -1 : i * 10;
  r.status = i % 7 == 0 ? 0 : 1;
  r.password = "generated-" + std::to_string(i);
  char created[24];
  std::snprintf(created, sizeof created, "2024-%02d-%02d 12:00:00", 1 + i % 12, 1 + i % 28);
  r.created = created;
  return r;
}

// Each value has its own fallback, so a listed name without stored values still gives a full
// record: unlimited, enabled, type USER and a fixed creation time.
MailboxRecord readMailbox(const std::string& po, const std::string& name) {
  MailboxRecord r;
  std::string key = mailboxKey(po, name);
  r.name = name;
  r.limit = dword(key, "Limit", -1);
  r.status = dword(key, "Status", 1);
  r.password = zv::reg::getString(Hive::LocalMachine, key, "Password").value_or("");
  r.type = zv::reg::getString(Hive::LocalMachine, key, "Type").value_or("USER");
  r.created = zv::reg::getString(Hive::LocalMachine, key, "Created").value_or("2024-01-01 00:00:00");
  return r;
}

}  // namespace

std::vector<std::string> postofficeNames() { return multi(kStoreKey, "Postoffices"); }

bool postofficeExists(const std::string& name) {
  for (const auto& one : postofficeNames())
    if (upper(one) == upper(name)) return true;
  return false;
}

// Appends without looking for the name first; a caller that needs it to be unique has to ask
// postofficeExists.
void addPostoffice(const std::string& name) {
  auto names = postofficeNames();
  names.push_back(name);
  setMulti(kStoreKey, "Postoffices", names);
  zv::reg::setDword(Hive::LocalMachine, postofficeKey(name), "Status", 1);
}

// Drops each spelling of the name that differs only in case, then deletes the key that holds the
// status and the mailbox list.
void removePostoffice(const std::string& name) {
  std::vector<std::string> kept;
  for (const auto& one : postofficeNames())
    if (upper(one) != upper(name)) kept.push_back(one);
  setMulti(kStoreKey, "Postoffices", kept);
  zv::reg::deleteKey(Hive::LocalMachine, postofficeKey(name));
}

// A post office without a stored status counts as enabled.
int32_t postofficeStatus(const std::string& name) { return dword(postofficeKey(name), "Status", 1); }

void setPostofficeStatus(const std::string& name, int32_t status) {
  zv::reg::setDword(Hive::LocalMachine, postofficeKey(name), "Status", static_cast<uint32_t>(status));
}

// The total of listed and generated mailboxes is also the highest position mailboxAt accepts.
int mailboxCount(const std::string& po) { return static_cast<int>(listedMailboxes(po).size()) + generatedMailboxes(po); }

// Positions start at 1 and run through the listed mailboxes first, then the generated ones. With 3
// listed and 10 generated, position 5 is mbx00002 and position 14 is refused. When the result is
// false, out is left untouched.
bool mailboxAt(const std::string& po, int position, MailboxRecord& out) {
  if (position < 1) return false;
  auto listed = listedMailboxes(po);
  if (position <= static_cast<int>(listed.size())) {
    out = readMailbox(po, listed[static_cast<size_t>(position - 1)]);
    return true;
  }
  int i = position - static_cast<int>(listed.size());
  if (i > generatedMailboxes(po)) return false;
  out = generated(i);
  return true;
}

// Listed mailboxes are searched first and without regard to case, so a generated mailbox that has
// been saved is found with its stored values. Generated names must match exactly.
bool findMailbox(const std::string& po, const std::string& mailbox, MailboxRecord& out) {
  for (const auto& one : listedMailboxes(po))
    if (upper(one) == upper(mailbox)) {
      out = readMailbox(po, one);
      return true;
    }
  if (mailbox.size() == 8 && mailbox.rfind("mbx", 0) == 0) {
    int i = std::atoi(mailbox.c_str() + 3);
    // Building the name again from the number rejects text that atoi reads only in part:
    // "mbx0012x" gives 12, whose name is "mbx00012".
    if (i >= 1 && i <= generatedMailboxes(po) && generatedName(i) == mailbox) {
      out = generated(i);
      return true;
    }
  }
  return false;
}

// Adds the name to the list only if no spelling of it is there, then overwrites the values; so it
// serves both for new mailboxes and for changes.
void saveMailbox(const std::string& po, const MailboxRecord& r) {
  auto listed = listedMailboxes(po);
  bool there = false;
  for (const auto& one : listed) there = there || upper(one) == upper(r.name);
  if (!there) {
    listed.push_back(r.name);
    setMulti(postofficeKey(po), "Mailboxes", listed);
  }
  std::string key = mailboxKey(po, r.name);
  zv::reg::setDword(Hive::LocalMachine, key, "Limit", static_cast<uint32_t>(r.limit));
  zv::reg::setDword(Hive::LocalMachine, key, "Status", static_cast<uint32_t>(r.status));
  zv::reg::setString(Hive::LocalMachine, key, "Password", r.password);
  zv::reg::setString(Hive::LocalMachine, key, "Type", r.type);
  zv::reg::setString(Hive::LocalMachine, key, "Created", r.created);
}

void removeMailbox(const std::string& po, const std::string& mailbox) {
  std::vector<std::string> kept;
  for (const auto& one : listedMailboxes(po))
    if (upper(one) != upper(mailbox)) kept.push_back(one);
  setMulti(postofficeKey(po), "Mailboxes", kept);
  zv::reg::deleteKey(Hive::LocalMachine, mailboxKey(po, mailbox));
}

namespace {

// Used on scope item keys, where a node type such as nodMailboxes occurs below many parents and is
// recognized by the ending of its key.
bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The whole text has to be a number, so "Unlimited" and "12 KB" are refused. Use value only when
// the result is true.
bool isNumeric(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end && *end == '\0';
}

// Looks at the length, the two dashes and the first digit, which is enough to tell the Created
// text from other cell text.
bool isDate(const std::string& text) {
  return text.size() >= 10 && text[4] == '-' && text[7] == '-' && std::isdigit(static_cast<unsigned char>(text[0]));
}

// compare() may return any positive or negative number; the sort result is kept to -1, 0 or 1.
int sign(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

const SnapInInfo kSnapIns[] = {
    {.guid = kConsoleGuid, .name = "Zelvane Management", .description = "Zelvane Administration",
     .provider = "Zelvane", .version = "(See Diagnostic Report)", .helpFile = "zvhelp.chm", .standalone = true},
};


// Keeps little state of its own: post offices and mailboxes are read from the store at each event,
// and the object holds just the list limit and a counter of served rows.
class TestConsole : public SnapIn {
 public:
  // The declarations come first because the click handlers below are attached to menu items looked
  // up by their declared names. The names, tags and column keys chosen here are compared as text
  // in the event handlers, so a change here must be repeated there.
  TestConsole()
      : SnapIn(kSnapIns[0]) {
    DeclareStaticNode({.name = "Zelvane", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F10}",
                       .displayName = "Zelvane Management", .icon = "25", .defaultView = "lvwMachines",
                       .children = {"nodMachine", "nodServers"}});
    DeclareNodeType({.name = "nodMachine", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F11}",
                     .displayName = "Duzozuvez Uvezadi", .icon = "27", .defaultView = "padMachine",
                     .children = {"nodPostOffices", "nodLogs", "nodDiagnose"}});
    // No child types are listed, since the children come from the store in ScopeItems_Expand;
    // hasChildren declares that there is something to expand.
    DeclareNodeType({.name = "nodPostOffices", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F12}",
                     .displayName = "Post Offices", .icon = "28", .defaultView = "lvwPostOffices",
                     .tag = "postoffices", .hasChildren = true});
    DeclareNodeType({.name = "nodPostOffice", .guid = kPostOfficeType, .displayName = "Unnamed", .icon = "20",
                     .defaultView = "padPostOffice", .children = {"nodMailboxes"}});
    DeclareNodeType({.name = "nodMailboxes", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F14}",
                     .displayName = "Mailboxes", .defaultView = "lvwMailboxes", .tag = "mailboxes"});
    DeclareNodeType({.name = "nodLogs", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F15}", .displayName = "Logs",
                     .icon = "13", .defaultView = "lvwLogs"});
    DeclareNodeType({.name = "nodDiagnose", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F16}",
                     .displayName = "Report", .icon = "24", .defaultView = "urlDiagnose", .tag = "nodDiagnose"});
    DeclareNodeType({.name = "nodServers", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F17}", .displayName = "Servers",
                     .icon = "26", .defaultView = "lvwServers", .hasChildren = true});
    DeclareNodeType({.name = "nodServer", .guid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F18}", .displayName = "Node52",
                     .icon = "2", .defaultView = "lvwServer", .tag = "nodServer", .children = {"nodConnectors"}});
    DeclareNodeType({.name = "nodConnectors", .guid = kConnectorsType, .displayName = "Connectors",
                     .defaultView = "lvwConnectors", .hasChildren = true});

    DeclareListView({.name = "lvwMachines", .itemTypeGuid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F24}",
                     .columns = {{"1", "Name", 300}}});
    DeclareListView({.name = "lvwPostOffices", .itemTypeGuid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F21}",
                     .columns = {{"PostOffice", "PostOffice", 300}, {"Status", "Status", 100}}});
    // The first letter of a column key selects the comparison in ResultViews_CompareItems: t for
    // text, n for numbers, d for dates. The order of the columns must match the cell numbers set
    // in fillRow.
    DeclareListView({.name = "lvwMailboxes", .itemTypeGuid = kMailboxItemType,
                     .columns = {{"t1", "Mailbox", 140}, {"t2", "Status", 60}, {"n3", "Quota", 80},
                                 {"d4", "Created", 150}},
                     .viewMenuText = "View Mailboxes", .multiSelect = true});
    // The tag tells the double-click handler that the rows are files of the log directory.
    DeclareListView({.name = "lvwLogs", .itemTypeGuid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F22}",
                     .columns = {{"t1", "Filename", 300}, {"n2", "Size", 100}}, .tag = "logitems", .multiSelect = true});
    DeclareListView({.name = "lvwServers", .itemTypeGuid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F23}",
                     .columns = {{"1", "Name", 300}}});
    DeclareListView({.name = "lvwServer", .itemTypeGuid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F25}",
                     .columns = {{"1", "Name", 300}}});
    DeclareListView({.name = "lvwConnectors", .itemTypeGuid = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F26}",
                     .columns = {{"1", "Name", 300}}});
    // ResultViews_TaskClick recognizes a task by its key. The online support task has an address
    // instead and no branch there.
    DeclareTaskpad({.name = "padMachine", .title = "Zelvane", .description = "Welcome to Zelvane",
                    .tasks = {{"booksonline", "Books Online", "Use Books Online", 0x73, ""},
                              {"createpostoffice", "Create Postoffice", "Create a Postoffice", 0x3A, ""},
                              {"configuration", "Configuration", "General configuration", 0x66, ""},
                              {"runcheck", "Run Check", "Run the check program", 0x5C, ""},
                              {"importlist", "Import List", "Count the lines of a file", 0x79, ""},
                              {"onlinesupport", "Online Support", "Go to online support", 0x54,
                               "https://support.example.org/"},
                              {"brokentask", "Broken Task", "A handler that lets its error escape", 0x2F, ""},
                              {"startservice", "Start Service", "Start and follow a service", 0x2F, ""},
                              {"watchservice", "Watch Service", "Follow a service until Close", 0x2F, ""}}});
    DeclareTaskpad({.name = "padPostOffice", .title = "Zelvane", .description = "Administer the PostOffice",
                    .tasks = {{"CreateMailbox", "Create Mailbox", "Create a mailbox", 0x38, ""},
                              {"Set Quota", "Set Quota", "Set Quota", 0x2F, ""}}});
    // The address stays empty here; ScopePaneItems_GetResultViewInfo supplies it when the node is
    // shown.
    DeclareUrlView({.name = "urlDiagnose", .address = ""});

    DeclareMenu("mnuPostofficeNode", {{"mnuPostOfficeAdd", "Post Office...", ""}});
    DeclareMenu("mnuMailboxNode", {{"mnuMailboxAdd", "Mailbox...", ""}});
    DeclareMenu("mnuPostOffice", {{"mnuPostOfficeDisable", "Disable", "Disable the postoffice"},
                                  {"mnuPostOfficeEnable", "Enable", "Enable the postoffice"}});
    DeclareMenu("mnuPostOfficeTasks", {{"mnuRename", "Rename...", ""}});
    DeclareMenu("mnuMailbox", {{"mnuMailboxDisable", "Disable", ""},
                               {"mnuMailboxEnable", "Enable", ""},
                               {"mnuMailboxSendMessage", "Send email...", ""}});
    DeclareMenu("mnuServices", {{"mnuStartService", "Start", ""}, {"mnuStopService", "Stop", ""}});

    menu("mnuPostofficeNode")["mnuPostOfficeAdd"].onClick = [this](Selection&) { createPostOffice(); };
    // Opening the sheet on the Mailboxes node, not on a row, makes Views_CreatePropertyPages build
    // pages with an empty mailbox name.
    menu("mnuMailboxNode")["mnuMailboxAdd"].onClick = [this](Selection& s) {
      view().OpenPropertySheet("Mailbox", *s.firstScopeItem());
    };
    // 0 disables and 1 enables, both here and for the mailbox items below.
    menu("mnuPostOffice")["mnuPostOfficeDisable"].onClick = [this](Selection& s) { setStatus(s, 0); };
    menu("mnuPostOffice")["mnuPostOfficeEnable"].onClick = [this](Selection& s) { setStatus(s, 1); };
    menu("mnuPostOfficeTasks")["mnuRename"].onClick = [this](Selection& s) { rename(s); };
    menu("mnuMailbox")["mnuMailboxDisable"].onClick = [this](Selection& s) { setMailboxStatus(s, 0); };
    menu("mnuMailbox")["mnuMailboxEnable"].onClick = [this](Selection& s) { setMailboxStatus(s, 1); };
    menu("mnuMailbox")["mnuMailboxSendMessage"].onClick = [this](Selection& s) {
      ui().MsgBox("Sending to " + s.firstListItem()->key(), MsgButtons::Ok, MsgIcon::Information, "Send");
    };
  }

  void SnapIn_Load() override {
    // The limit is read once, at load, so a later change in the registry does not reach a snap-in
    // that is already loaded.
    virtualListLimit_ = dword(kAdministrationKey, "Virtual List Limit", 500);
  }

  // Adds the children and data that the declarations cannot know. A ConsoleError from any step
  // becomes a message box and does not leave the handler.
  void ScopeItems_Expand(ScopeItem& item) override {
    try {
      if (item.key() == "Static Node")
        if (ScopeItem* machine = item.child("nodMachine"))
          machine->data.SetData(std::to_string(settingsWrites()), "SETTINGS_WRITES");
      if (endsWith(item.key(), "nodPostOffices")) AddPostOfficesToScope(item);
      if (item.key() == "nodServers") AddServerToScope(item, "localhost");
      // The parent of a connectors node is the server node, whose display name is the server's
      // name.
      if (endsWith(item.key(), "nodConnectors")) item.data.SetData(item.parent()->displayName, "SERVER_NAME");
    } catch (const ConsoleError& e) {
      ui().MsgBox("ScopeItems_Expand: " + e.description());
    }
  }

  // Reacts to the "newmailbox" notice by reading the view again, so the new mailbox appears; other
  // notices are ignored.
  void ScopeItems_PropertyChanged(ScopeItem&, const std::string& data) override {
    if (data == "newmailbox") view().Refresh();
  }

  // Points the report node at report.htm in the log directory. Other nodes, and a report node that
  // already has an address, keep the kind and display they came with.
  void ScopePaneItems_GetResultViewInfo(ScopeItem& item, ScopeItem::ViewKind& kind, std::string& display) override {
    if (item.nodeType().name != "nodDiagnose" || (kind == ScopeItem::ViewKind::Url && !display.empty())) return;
    kind = ScopeItem::ViewKind::Url;
    display = zv::path::join(zv::home::logDirectory(), "report.htm");
  }

  // Fills the mailbox and log lists as their views are set up; the contents of other views come
  // from their declarations or from child nodes.
  void ResultViews_Initialize(ResultView& view) override {
    try {
      const std::string& key = view.scopeItem().key();
      if (endsWith(key, "nodMailboxes")) prepareMailboxList(view);
      if (key == "nodLogs") loadLogs(view);
    } catch (const ConsoleError& e) {
      ui().MsgBox("ResultViews_Initialize: " + e.description());
    }
  }

  void ResultViews_Activate(ResultView& view) override {
    // Task pads and web views have no list, so there are no rows to count.
    if (view.hasList()) view.SetDescBarText(std::to_string(console().RowCount(view)) + " object(s)");
  }

  // Both virtual-row events build the row in the same way; only the second also attaches the row's
  // data, which is what the last argument selects.
  void ResultViews_GetVirtualItemDisplayInfo(ResultView& view, ListItem& item) override { fillVirtual(view, item, false); }
  void ResultViews_GetVirtualItemData(ResultView& view, ListItem& item) override { fillVirtual(view, item, true); }

  // Column numbers start at 1 while the columns vector starts at 0, hence the subtraction. Scope
  // items are compared by their label, whichever column is sorted.
  void ResultViews_CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) override {
    const std::string& key = view.listView().columns[static_cast<size_t>(column - 1)].key;
    std::string x = a.isScopeItem() ? a.label() : a.subItem(column);
    std::string y = b.isScopeItem() ? b.label() : b.subItem(column);
    // A column with an empty or other key falls to the default branch and leaves result as the
    // caller set it.
    switch (key.empty() ? ' ' : key[0]) {
      case 'n': {
        double u, v;
        bool first = isNumeric(x, u), second = isNumeric(y, v);
        // Two numbers compare by value, so 900 comes before 1000, which text order would reverse.
        // A number set against a text such as "Unlimited" comes first.
        if (first && second) result = u == v ? 0 : (u < v ? -1 : 1);
        else result = first ? -1 : 1;
        break;
      }
      case 't': result = sign(upper(x).compare(upper(y))); break;
      // Year, month and day stand in falling order with fixed widths, so comparing the text also
      // orders the dates.
      case 'd': result = isDate(x) && isDate(y) ? sign(x.compare(y)) : -1; break;
      default: break;
    }
  }

  void ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool&) override {
    const std::string& tag = view.listView().tag;
    // The parameter hides the snap-in's own view() method, so this-> is needed to reach it; the
    // same holds in ResultViews_TaskClick.
    if (tag == "mailboxes") this->view().OpenPropertySheet("Mailbox", item);
    if (tag == "logitems") {
      try {
        ui().ViewFile(zv::home::logDirectory(), item.key(), item.key());
      } catch (const ConsoleError& e) {
        ui().MsgBox("ResultViews_ListItemDblClick: " + e.description());
      }
    }
  }

  void ResultViews_PropertyChanged(ResultView&, ListItem&, const std::string& data) override {
    if (data == "newmailbox") view().Refresh();
  }

  // Handles the tasks of both task pads. The node is the one whose pad was clicked: the machine
  // for most keys, a post office for CreateMailbox and Set Quota.
  void ResultViews_TaskClick(ResultView& view, const TaskDef& task) override {
    ScopeItem& node = view.scopeItem();
    if (task.key == "booksonline") ui().ShowHelp("zvhelp.chm::/zelvane.htm");
    // Thrown outside any try block on purpose, so that the error leaves the handler and the host
    // has to deal with it.
    if (task.key == "brokentask") throw ConsoleError(91, "Object variable not set");
    if (task.key == "startservice") {
      int checks = runServiceControl(ui(), 3, true);
      ui().MsgBox("The service started after " + std::to_string(checks) + " checks", MsgButtons::Ok,
                  MsgIcon::Information, "Service Control");
    }
    if (task.key == "watchservice") runServiceControl(ui(), 2, false);
    if (task.key == "createpostoffice") createPostOffice();
    if (task.key == "configuration") this->view().OpenPropertySheet("localhost", node);
    if (task.key == "runcheck") {
      // The standard command "true" does nothing and exits with 0.
      int code = ui().RunAndWait({"true"});
      ui().MsgBox("The check ended with code " + std::to_string(code), MsgButtons::Ok, MsgIcon::Information, "Check");
    }
    if (task.key == "importlist") {
      std::string path = ui().ChooseFile({.title = "Import Users", .filter = "Text files (*.txt)|*.txt"});
      // An empty path means that no file was chosen, and the task ends without a message.
      if (path.empty()) return;
      std::ifstream file(path);
      int lines = 0;
      // A last line without a newline is counted too.
      for (std::string line; std::getline(file, line);) ++lines;
      ui().MsgBox(std::to_string(lines) + " lines in " + zv::path::fileName(path), MsgButtons::Ok, MsgIcon::Information,
                  "Import");
    }
    if (task.key == "CreateMailbox") {
      // Looks for the Mailboxes node below the post office and opens the same sheet on it as the
      // menu's "Mailbox..." item.
      for (const auto& child : node.children())
        if (endsWith(child->key(), "nodMailboxes")) {
          this->view().OpenPropertySheet("Mailbox", *child);
          return;
        }
    }
    if (task.key == "Set Quota") {
      bool cancelled = false;
      std::string quota = ui().InputBox("Quota in kilobytes:", "Set Quota", "1024", &cancelled);
      // The flag tells Cancel apart from an answer, so cancelling leaves the quotas as they are.
      if (cancelled) return;
      int n = std::atoi(quota.c_str());
      // The node's key is the name of the post office. Only listed mailboxes are changed, as
      // generated ones have no stored values.
      for (const auto& name : listedMailboxes(node.key())) {
        // The full record is read first because saveMailbox writes all its values; the password,
        // type and creation time are thus kept.
        MailboxRecord r = readMailbox(node.key(), name);
        r.limit = n;
        saveMailbox(node.key(), r);
      }
      ui().MsgBox("Quotas set to " + std::to_string(n), MsgButtons::Ok, MsgIcon::Information, "Set Quota");
    }
  }

  void Views_AddNewMenuItems(View&, Selection& selection, ContextMenu& menu) override {
    ScopeItem* item = selection.firstScopeItem();
    // A selection of list rows has no scope item and gets no entries from here.
    if (!item) return;
    if (item->tag == "postoffices") menu.AddMenu(this->menu("mnuPostofficeNode"));
    if (item->tag == "mailboxes") menu.AddMenu(this->menu("mnuMailboxNode"));
  }

  // The tag "postoffice" is set by fillPostOffice; the plural "postoffices" belongs to the parent
  // node, which must not offer Rename.
  void Views_AddTaskMenuItems(View&, Selection& selection, ContextMenu& menu) override {
    ScopeItem* item = selection.firstScopeItem();
    if (item && item->tag == "postoffice") menu.AddMenu(this->menu("mnuPostOfficeTasks"));
  }

  void Views_AddTopMenuItems(View&, Selection& selection, ContextMenu& menu) override {
    if (selection.type() == Selection::Type::SingleListItem) {
      ScopeItem* node = selection.viewNode();
      if (node && node->resultView() && node->resultView()->hasList() &&
          node->resultView()->listView().tag == "mailboxes") {
        Menu& m = this->menu("mnuMailbox");
        // The menu object is shared by all builds and keeps its settings, so both items are
        // switched off before the one that fits the row is switched on.
        m["mnuMailboxEnable"].setActive(false);
        m["mnuMailboxDisable"].setActive(false);
        if (selection.firstListItem()->subItem(2) == "Enabled") m["mnuMailboxDisable"].setActive(true);
        else m["mnuMailboxEnable"].setActive(true);
        menu.AddMenu(m);
      }
    }
    // The menus below belong to a single tree node; for other selections the method is done.
    if (selection.type() != Selection::Type::SingleScopeItem) return;
    ScopeItem& item = *selection.firstScopeItem();
    if (item.key() == "nodServers") {
      // States 1, 4 and 7 decide; any other leaves the items as the last build set them.
      Menu& m = this->menu("mnuServices");
      // A missing value reads as 0, which is none of the states tested below.
      int32_t state = dword(kStoreKey, "Service State", 0);
      if (state == 1) {
        m["mnuStartService"].setActive(true);
        m["mnuStopService"].setActive(false);
      } else if (state == 4) {
        m["mnuStartService"].setActive(false);
        m["mnuStopService"].setActive(true);
      } else if (state == 7) {
        m["mnuStartService"].setActive(false);
        m["mnuStopService"].setActive(false);
      }
      menu.AddMenu(m);
    }
    if (item.tag == "postoffice") {
      Menu& m = this->menu("mnuPostOffice");
      m["mnuPostOfficeDisable"].setActive(false);
      m["mnuPostOfficeEnable"].setActive(false);
      // The status is taken from the cell text that fillPostOffice set, so both places must use
      // the same words.
      if (item.subItem(2) == "Disabled") m["mnuPostOfficeEnable"].setActive(true);
      else m["mnuPostOfficeDisable"].setActive(true);
      menu.AddMenu(m);
    }
  }

  // Enables the verbs that suit the selection. Views_Delete decides what to delete by the
  // selection type alone, so Delete may be enabled only where that type means the right thing.
  void Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) override {
    auto type = selection.type();
    if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) && selected &&
        view.scopePaneItem())
      verbs.enable(Verb::Refresh);
    // Without a view node the key stays empty and matches none of the tests below.
    std::string k = selection.viewNode() ? selection.viewNode()->key() : "";
    if (type == Selection::Type::SingleScopeItem) {
      ScopeItem& item = *selection.firstScopeItem();
      if (item.key() == "nodMachine") verbs.enable(Verb::Properties);
      if (item.tag == "postoffice") verbs.enable(Verb::Delete);
      if (endsWith(item.key(), "nodMailboxes")) verbs.enable(Verb::Properties);
    }
    if (type == Selection::Type::SingleListItem && endsWith(k, "nodMailboxes")) {
      verbs.enable(Verb::Properties);
      verbs.enable(Verb::Delete);
    }
    // Views_Delete treats several selected rows as log files, so this verb must not be enabled for
    // several mailboxes.
    if (type == Selection::Type::MultipleListItems && k == "nodLogs") verbs.enable(Verb::Delete);
  }

  void Views_Refresh(View& view, Selection& selection) override {
    if (selection.type() == Selection::Type::SingleScopeItem) {
      ScopeItem& item = *selection.firstScopeItem();
      if (endsWith(item.key(), "nodPostOffices") || item.key() == "nodServers") {
        // The children are built by ScopeItems_Expand, so they are removed and the node is
        // expanded again to read the store afresh; without the removal the old nodes would still
        // hold the same keys.
        item.RemoveChildren();
        console().Expand(item);
      }
    }
    view.Refresh();
  }

  // The selection type decides what is deleted: one row is a mailbox, one tree node a post office,
  // several rows are log files. Each case asks first, and any answer other than Yes leaves
  // everything as it was.
  void Views_Delete(View& view, Selection& selection) override {
    if (selection.type() == Selection::Type::SingleListItem) {
      ListItem& item = *selection.firstListItem();
      if (ui().MsgBox("Are you sure you wish to delete the mailbox? All messages for this mailbox will be deleted.",
                      MsgButtons::YesNo, MsgIcon::Error, "Delete") != MsgAnswer::Yes)
        return;
      // fillRow stored the post office's name in the row's tag, and the row's key is the mailbox
      // name.
      removeMailbox(item.tag, item.key());
      view.Refresh();
    }
    if (selection.type() == Selection::Type::SingleScopeItem) {
      ScopeItem& item = *selection.firstScopeItem();
      if (ui().MsgBox("Delete the postoffice " + item.displayName + "?", MsgButtons::YesNo, MsgIcon::Question,
                      "Delete") != MsgAnswer::Yes)
        return;
      // The reload removes the selected node along with its siblings, so the key has to be used
      // before it.
      removePostoffice(item.key());
      reloadPostOffices();
    }
    if (selection.type() == Selection::Type::MultipleListItems) {
      if (ui().MsgBox("Delete " + std::to_string(selection.listItems().size()) + " files?", MsgButtons::YesNo,
                      MsgIcon::Question, "Delete") != MsgAnswer::Yes)
        return;
      for (const auto& item : selection.listItems())
        zv::path::removeFile(zv::path::join(zv::home::logDirectory(), item->key()));
      view.Refresh();
    }
  }

  // Raises hasPages for mailbox rows, the Mailboxes node and the machine node, and otherwise
  // leaves it as it came. A node added here also needs its pages in Views_CreatePropertyPages.
  void Views_QueryPagesFor(View&, Selection& selection, bool& hasPages) override {
    std::string k = selection.viewNode() ? selection.viewNode()->key() : "";
    if (!selection.listItems().empty() && endsWith(k, "nodMailboxes")) hasPages = true;
    if (selection.type() == Selection::Type::SingleScopeItem) {
      ScopeItem& item = *selection.firstScopeItem();
      if (item.key() == "nodMachine" || endsWith(item.key(), "nodMailboxes")) hasPages = true;
    }
  }

  void Views_CreatePropertyPages(View&, Selection& selection, PropertySheet& sheet) override {
    std::string k = selection.viewNode() ? selection.viewNode()->key() : "";
    if (selection.type() == Selection::Type::SingleListItem && endsWith(k, "nodMailboxes")) {
      ListItem& item = *selection.firstListItem();
      // The pages of one sheet hold the same context object, so they work on the same mailbox and
      // post office.
      auto context = std::make_shared<PageContextDictionary>();
      (*context)["mailbox"] = item.key();
      (*context)["postoffice"] = item.tag;
      (*context)["host"] = CurrentHost;
      sheet.AddPage(newMailboxGeneralPage(), "General", context);
      sheet.AddPage(newMailboxAddressesPage(), "Addresses", context);
      sheet.AddPage(newControlsPage(), "Controls", context);
      return;
    }
    if (selection.type() != Selection::Type::SingleScopeItem) return;
    ScopeItem& item = *selection.firstScopeItem();
    if (endsWith(item.key(), "nodMailboxes")) {
      // An empty mailbox name marks a mailbox that does not exist yet. The post office is taken
      // from the parent node, as there is no row to read it from.
      auto context = std::make_shared<PageContextDictionary>();
      (*context)["mailbox"] = "";
      (*context)["host"] = CurrentHost;
      (*context)["postoffice"] = item.parent()->displayName;
      sheet.AddPage(newMailboxGeneralPage(), "General", context);
      sheet.AddPage(newMailboxAddressesPage(), "Addresses", context);
    }
    if (item.key() == "nodMachine") {
      auto context = std::make_shared<PageContextDictionary>();
      (*context)["host"] = CurrentHost;
      // One page factory serves all eight pages; the number selects the page.
      for (int page = 1; page <= 8; ++page) sheet.AddPage(newSettingsPage(page), "Page " + std::to_string(page), context);
    }
  }

 private:
  // Adds one node per stored name and relies on AddScopeItem to refuse a key that is already
  // there. A refused name is skipped, and the loop goes on with the next.
  void AddPostOfficesToScope(ScopeItem& node) {
    for (const auto& name : postofficeNames()) {
      ScopeItem* item = nullptr;
      try {
        item = &AddScopeItem(node, "nodPostOffice", name, name);
      } catch (const ConsoleError& e) {
        // Only duplicates are reported, and a second "localhost" in any spelling is passed over
        // without a message.
        if (e.number() == kErrorDuplicateKey && upper(name) != "LOCALHOST")
          ui().MsgBox("Postoffice " + name +
                          " seems to be a duplicate in your postoffice configuration file so this copy has been ignored",
                      MsgButtons::Ok, MsgIcon::None, "Warning");
        continue;
      }
      fillPostOffice(*item, name);
    }
  }

  // Sets what other handlers later read from the node: the tag that marks it as a post office, and
  // the status text in cell 2. Both the full load and createPostOffice come through here, so their
  // nodes look alike.
  void fillPostOffice(ScopeItem& item, const std::string& name) {
    int32_t status = postofficeStatus(name);
    item.data.SetData(name + "\t" + CurrentHost, "POSTOFFICE_NAME");
    item.icon = status == 0 ? "21" : "20";
    item.tag = "postoffice";
    item.setSubItem(1, name);
    item.setSubItem(2, status == 1 ? "Enabled" : "Disabled");
  }

  // A server that cannot be added gives a message with the error number, and the rest of the
  // expansion goes on.
  void AddServerToScope(ScopeItem& node, const std::string& server) {
    try {
      ScopeItem& item = AddScopeItem(node, "nodServer", server, server);
      item.data.SetData(server, "SERVER_NAME");
    } catch (const ConsoleError& e) {
      ui().MsgBox("Failed to add server " + server + ": (" + std::to_string(e.number()) + ") " + e.description());
    }
  }

  // Rebuilds the post office nodes from the store. If the parent node is not in the tree there is
  // nothing to rebuild.
  void reloadPostOffices() {
    if (ScopeItem* node = FindScopeItem("nodPostOffices")) {
      node->RemoveChildren();
      console().Expand(*node);
    }
  }

  void createPostOffice() {
    std::string name = createNewPostOffice(ui());
    // An empty name means that no post office was created.
    if (name.empty()) return;
    ScopeItem* node = FindScopeItem("nodPostOffices");
    // A node that has not been expanded will read the new name from the store later; adding it now
    // as well would give a duplicate.
    if (!node || !node->expanded()) return;
    try {
      fillPostOffice(AddScopeItem(*node, "nodPostOffice", name, name), name);
    } catch (const ConsoleError& e) {
      ui().MsgBox("AddPostOfficesToScope: " + e.description());
    }
  }

  void setStatus(Selection& selection, int32_t status) {
    setPostofficeStatus(selection.firstScopeItem()->key(), status);
    reloadPostOffices();
  }

  void rename(Selection& selection) {
    // The name is copied because the reload at the end removes the node it comes from.
    std::string old = selection.firstScopeItem()->key();
    bool cancelled = false;
    std::string name = ui().InputBox("New name for the postoffice:", "Rename", old, &cancelled);
    // Cancelling, an empty name and an unchanged name all end here, before the store is touched.
    if (cancelled || name.empty() || name == old) return;
    if (!isValidMailboxName(name)) {
      ui().MsgBox("Not a valid post office name.", MsgButtons::Ok, MsgIcon::Warning, "Error");
      return;
    }
    removePostoffice(old);
    addPostoffice(name);
    reloadPostOffices();
  }

  void setMailboxStatus(Selection& selection, int32_t status) {
    ListItem& item = *selection.firstListItem();
    MailboxRecord r;
    // The mailbox may have gone from the store since the row was filled; then nothing is written.
    if (!findMailbox(item.tag, item.key(), r)) return;
    r.status = status;
    saveMailbox(item.tag, r);
    view().Refresh();
  }

  // Serves plain and virtual lists alike, so a mailbox looks the same in both. The tag carries the
  // post office's name, which the delete and status handlers need to find the mailbox again.
  void fillRow(ListItem& item, const std::string& po, const MailboxRecord& r, bool data) {
    item.text = r.name;
    item.tag = po;
    item.icon = r.status == 0 ? "19" : "18";
    if (data) item.data.SetData(po + "\t" + r.name + "\t" + CurrentHost, "POSITION_DETAIL");
    item.setSubItem(1, r.name);
    item.setSubItem(2, r.status == 0 ? "Disabled" : "Enabled");
    item.setSubItem(3, r.limit == -1 ? "Unlimited" : std::to_string(r.limit));
    item.setSubItem(4, r.created);
  }

  // Chooses between a filled and a virtual list by the number of mailboxes. A virtual list is
  // given only its length, and its rows are then asked for one by one through fillVirtual.
  void prepareMailboxList(ResultView& view) {
    const std::string po = view.scopeItem().parent()->displayName;
    int count = mailboxCount(po);
    ListView& list = view.listView();
    list.tag = "mailboxes";
    // The limit itself still gives a filled list: with 500, a post office of 500 mailboxes is
    // filled and one of 501 is virtual.
    if (count > virtualListLimit_) {
      list.setVirtual(true);
      list.SetItemCount(count);
    } else {
      list.setVirtual(false);
      for (int i = 1; i <= count; ++i) {
        MailboxRecord r;
        if (!mailboxAt(po, i, r)) continue;
        // Add refuses a key that is already in the list. That row is left out, and the loop goes
        // on with the remaining mailboxes.
        try {
          fillRow(list.Add(r.name, r.name), po, r, true);
        } catch (const ConsoleError& e) {
          if (e.number() == kErrorDuplicateKey)
            ui().MsgBox("Mailbox entry " + r.name + " is duplicated in your configuration store so this has been ignored.",
                        MsgButtons::Ok, MsgIcon::None, "Warning");
        }
      }
      for (auto& column : list.columns)
        if (!column.key.empty() && column.key[0] == 'n') column.alignment = ColumnHeader::Alignment::Right;
    }
    this->view().SetStatusBarText(std::to_string(count) + " mailboxes in postoffice " + po);
  }

  void fillVirtual(ResultView& view, ListItem& item, bool data) {
    const std::string po = view.scopeItem().parent()->displayName;
    // Each request counts, also a repeated one for the same row. The running total is put on the
    // node, where it shows how many rows were really asked for.
    ++rowsServed_;
    view.scopeItem().data.SetData(std::to_string(rowsServed_), "ROWS_SERVED");
    MailboxRecord r;
    // The item's index is taken as the position in mailboxAt, counted from 1; an index beyond the
    // end leaves the item unfilled.
    if (!mailboxAt(po, item.index(), r)) return;
    // A virtual row is not created through Add with a key, so it gets its key here; deleting and
    // opening the mailbox depend on it.
    item.setKey(r.name);
    fillRow(item, po, r, data);
  }

  void loadLogs(ResultView& view) {
    ListView& list = view.listView();
    for (const auto& entry : zv::path::list(zv::home::logDirectory())) {
      // Subdirectories are left out, since the rows stand for files that can be viewed or deleted.
      if (entry.isDirectory) continue;
      ListItem& item = list.Add(entry.name, entry.name, "16");
      item.tag = zv::path::join(zv::home::logDirectory(), entry.name);
      item.setSubItem(1, entry.name);
      // The size is plain digits, so the n2 column sorts it as a number.
      item.setSubItem(2, std::to_string(entry.size));
    }
  }

  int virtualListLimit_ = 500;
  int rowsServed_ = 0;
};

// Returns a new object for the known identifier and null for any other. No pointer to it is kept
// here, so the caller has to take ownership.
SnapIn* makeSnapIn(const char* guid) {
  if (std::string_view(guid) == kConsoleGuid) return new TestConsole();
  return nullptr;
}

}  // namespace
}  // namespace consoletest

// Stands outside the namespaces, so the table and the factory are named in full.
ZV_CONSOLE_SNAPINS(consoletest::kSnapIns, consoletest::makeSnapIn)

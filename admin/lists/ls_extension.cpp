// ZVAdminLS: the list server snap-in. Below a server's Connectors node the
// "List Server" node with the list connector's Logs (Debug, Activity) and
// Queues (Inbound, Outbound) of <Connector Root Directory>/LS, Start and
// Stop of ZVLCS and its Logging sheet; below every postoffice a "Lists"
// node with one node per list, whose view lists its members. New list
// (after the domain check), new member, member import, enable, disable and
// delete of lists, members and log files.
//
// Every node works on the server in its own key (the List Server node's
// field 2, a Lists node's field 3, a list node's field 4), never on the
// server expanded last. For a remote server nothing of this machine is
// touched: its log and queue rows come through ZVAOSP.Messages, their
// Delete and double click on logs do nothing, and Start and Stop, which act
// on this machine, are inactive.
#include "admin/common/remote_folder_listing.h"
#include "admin/console/bound_object.h"
#include "admin/console/console_node_types.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/lists/list_dialogs.h"
#include "admin/lists/list_operations.h"
#include "admin/lists/list_settings.h"
#include "admin/lists/pages/list_pages.h"
#include "admin/services/frame/folder_listing.h"
#include "admin/services/frame/service_extension.h"
#include "common/service_names.h"
#include "platform/console/errors.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

// Turns console events into work on list records, with tab-separated node keys and tags as the
// state its handlers share. The expand handlers write postoffice, list and server into them, and
// the view, menu, sheet and delete handlers read them back by field number, so a change of layout
// has to be made on both sides. Expanding a Connectors or postoffice node comes first, as it adds
// the nodes the rest works on. List and member requests then go to objects bound to the server
// that ServerOf finds, while the ServiceExtension base takes the remaining service, log and queue
// events.
constexpr char kSnapIn[] = "{3E5B6A0C-92D4-4F1E-8C7A-5D2B9E41C6F3}";
constexpr char kLibrary[] = "ZVAdminLS";
constexpr char kTop[] = "nodLS";
constexpr char kListsNode[] = "nodLists";
constexpr char kListNode[] = "nodList";
// First field of a list node's tag, followed by list name and postoffice. Menus, verbs, sheets and
// delete test it to tell a list from the other nodes of this extension.
constexpr char kListTag[] = "<list>";
constexpr char kQueueIcon[] = "7";
constexpr char kMemberIcon[] = "10";
constexpr int32_t kDuplicateKey = 9511;

// With a start position of 0, rfind can match only at the very beginning, so the rest of the text
// is not searched. An empty start matches any text.
bool beginsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
// Fields count from 1: in the list key "sales\tL\tnews\tmail1", field 1 is "sales", field 3 "news"
// and field 4 "mail1".
std::string field(const std::string& text, int n) { return GetField(text, "\t", n); }

// Queue rows are selected one at a time, unlike the member view, which allows several and so
// reaches the multiple-row branch of Views_Delete.
ListViewDef queueView(std::string name, std::string guid) {
  ListViewDef view = FileListView(std::move(name), std::move(guid));
  view.multiSelect = false;
  return view;
}

// Node, view, log and queue entries refer to each other by name, and the handlers below compare
// the same names: "nodLogLSDebug" is a node, a log entry and a test in DeleteNodeFile. A renamed
// node has to change in all these places. The views lvwLists and lvwListMembers belong to node
// types that the constructor declares.
ExtensionDefinition listServerDefinition() {
  return {
      .library = kLibrary,
      .topNode = kTop,
      .parentDisplayName = "Connectors",
      .nodes = {{kTop, "List Server", "{77F26CF3-55B6-4DEB-B698-BC10BAB5661B}", "lvwLS", {"nodLogs", "nodLSQueue"}},
                {"nodLogs", "Logs", "{D59F6AB7-7E3A-429E-B6C1-7C15A172AC5D}", "lvwLogs",
                 {"nodLogLSDebug", "nodLogLSActivity"}},
                {"nodLogLSDebug", "Debug", "{EA7A15E1-068D-4532-A4BF-948F7A27F256}", "lvwDebugLog", {}, "4"},
                {"nodLogLSActivity", "Activity", "{DB0AA0DC-C6B1-4FC5-945E-8CF433ABC9AB}", "lvwActivityLog", {}, "4"},
                {"nodLSQueue", "Queues", "{67DC0F23-7CB8-4467-BDFB-EA5EF55071FF}", "lvwQueues",
                 {"nodInbound", "nodOutbound"}},
                {"nodInbound", "Inbound", "{BE75505A-54A4-4456-8C20-D0E92C139FC7}", "lvwInbound", {}, "2"},
                {"nodOutbound", "Outbound", "{B9F2D304-DE23-4D32-9A6F-E19FBB5F7426}", "lvwOutbound", {}, "1"}},
      .views = {NodeListView("lvwLS", "{4B0E2C61-7A0D-4F4B-9E55-1C3D2A6B7F80}"),
                NodeListView("lvwLogs", "{8E1F3D72-8B1E-4A5C-AF66-2D4E3B7C8091}"),
                NodeListView("lvwQueues", "{9F204E83-9C2F-4B6D-B077-3E5F4C8D91A2}"),
                FileListView("lvwDebugLog", "{A0315F94-AD30-4C7E-8188-4F60AD9EA2B3}"),
                FileListView("lvwActivityLog", "{B14260A5-BE41-4D8F-9299-5071BEAFB3C4}"),
                queueView("lvwInbound", "{C25371B6-CF52-4E90-A3AA-6182CFB0C4D5}"),
                queueView("lvwOutbound", "{D36482C7-D063-4FA1-B4BB-7293D0C1D5E6}"),
                {.name = "lvwListMembers",
                 .itemTypeGuid = "{E47593D8-E174-40B2-85CC-83A4E1D2E6F7}",
                 .columns = {{"t1", "Member", 300}},
                 .multiSelect = true},
                {.name = "lvwLists",
                 .itemTypeGuid = "{F586A4E9-F285-41C3-96DD-94B5F2E3F708}",
                 .columns = {{"tList Name", "List Name", 200}, {"tStatus", "Status", 100},
                             {"tDescription", "Description", 400}},
                 .sorted = true,
                 .sortKey = 1}},
      .menu = "mnuService",
      .serviceName = zv::services::kListConnector,
      .serviceDisplayName = "Zelvane List Connector",
      .schema = &listConnectorSchema(),
      .registry = kServiceRegistry,
      .logs = {{"nodLogLSActivity", "LS-Activity", LogKind::Activity},
               {"nodLogLSDebug", "LS-Debug", LogKind::Debug}},
      .queues = {{"nodInbound", "LS", false}, {"nodOutbound", "LS", true}},
      .details = kLocalTimeDetails,
      .winsock = Winsock::WhenEnabled,
      .deleteMessageWithPath = false,
      .logIcon = "6",
  };
}

// Any class name not tested here gets the footer page, so a new row in kListPages also needs its
// own branch above that last return.
std::unique_ptr<PropertyPage> makePage(const std::string& pageClass) {
  if (pageClass == "ppgList") return MakeListGeneralPage();
  if (pageClass == "ppgOptions") return MakeListOptionsPage();
  if (pageClass == "ppgMessages") return MakeListMessagesPage();
  if (pageClass == "ppgListHeader") return MakeListHeaderPage();
  return MakeListFooterPage();
}

// A tab of the list sheet. localOnly drops it when the list's server is another machine, and
// existingListOnly drops it while a list is being created.
struct ListPage {
  const char* title;
  const char* pageClass;
  bool localOnly;
  bool existingListOnly;
};

// Views_CreatePropertyPages walks this table from the top, so the order here is the order in which
// the pages are added.
const ListPage kListPages[] = {
    {"General", "ppgList", false, false},       {"Options", "ppgOptions", false, false},
    {"Header", "ppgListHeader", true, false},   {"Footer", "ppgListFooter", true, false},
    {"Messages", "ppgMessages", true, true},
};

class ListServerExtension : public ServiceExtension {
 public:
  // The Lists and list node types are declared here rather than in the definition's node table,
  // which describes the tree below the List Server node. The menu handlers capture this, so they
  // are valid only while the extension exists.
  ListServerExtension(SnapInInfo info) : ServiceExtension(std::move(info), listServerDefinition()) {
    DeclareNodeType({.name = kListsNode, .guid = "{97E90B98-922B-49B6-9DEF-FB02D8760547}", .displayName = "Lists",
                     .icon = "3", .defaultView = "lvwLists", .tag = "lists", .hasChildren = true});
    DeclareNodeType({.name = kListNode, .guid = "{4DEF98AC-2B91-4C3B-B661-73B92AD8B5B9}", .displayName = "",
                     .icon = "8", .defaultView = "lvwListMembers"});
    Menu& list = DeclareMenu("mnuList", {{"mnuListEnable", "Enable"}, {"mnuListDisable", "Disable"}});
    list["mnuListEnable"].onClick = [this](Selection& s) { setListEnabled(s, true); };
    list["mnuListDisable"].onClick = [this](Selection& s) { setListEnabled(s, false); };
    DeclareMenu("mnuListsNode", {{"mnuListAdd", "List"}})["mnuListAdd"].onClick = [this](Selection& s) {
      mnuListAdd_Click(s);
    };
    DeclareMenu("mnuListNode", {{"mnuListMemberAdd", "Member"}})["mnuListMemberAdd"].onClick =
        [this](Selection& s) { mnuListMemberAdd_Click(s); };
    DeclareMenu("mnuListTasks", {{"mnuListImportMembers", "Import members..."}})["mnuListImportMembers"].onClick =
        [this](Selection& s) { mnuListImportMembers_Click(s); };
  }

  // Climbs from the item to the nearest node whose key names a server. An Inbound node has none,
  // so the walk goes over Queues to List Server, where the key "nodLS\tmail1" gives "mail1".
  // Without such a node the result is empty, which stands for this machine.
  std::string ServerOf(const ScopeItem& item) const override {
    for (const ScopeItem* node = &item; node; node = node->parent()) {
      // Nodes of other snap-ins are passed over, since their keys need not follow the layouts read
      // below.
      if (&node->owner() != this) continue;
      const std::string& type = node->nodeType().name;
      if (type == kTop) return field(node->key(), 2);
      if (type == kListsNode) return field(node->key(), 3);
      if (type == kListNode) return field(node->key(), 4);
    }
    return {};
  }

  // ---- Attaching and the lists.

  void ExtensionSnapIn_Expand(const DataObject& data, ScopeItem& node) override {
    // Runs for both kinds of parent this snap-in extends. The formats the data object offers tell
    // which names are available, and the parent's caption then decides whether a List Server or a
    // Lists node is added.
    ReportErrors(ui(), {.prefix = "Error expanding extension items:"}, [&] {
      std::string server, postoffice;
      if (data.TestFormat(nt::kServerName)) {
        server = data.GetData(nt::kServerName);
        CurrentHost = server;
      }
      if (data.TestFormat(nt::kPostofficeName)) {
        postoffice = data.GetData(nt::kPostofficeName);
        // The postoffice format carries the postoffice in field 1 and its host in field 2. Where
        // the server name is offered too, this later assignment decides CurrentHost.
        CurrentHost = field(postoffice, 2);
      }
      // This machine is held as an empty host, whatever form its name had in the data.
      if (!IsRemoteHost(CurrentHost)) CurrentHost.clear();
      if (node.displayName == "Connectors") {
        ScopeItem& top = AddScopeItem(node, kTop, std::string(kTop) + "\t" + server);
        top.tag.clear();
        return;
      }
      // A node that names no postoffice gets no Lists node of an empty one.
      if (!data.TestFormat(nt::kPostofficeName)) return;
      // For postoffice "sales" on "mail1" the key is "sales\tLH\tmail1". The "LH" in field 2 is
      // what later marks a Lists node when it is expanded, refreshed or opened as a sheet.
      AddScopeItem(node, kListsNode, field(postoffice, 1) + "\tLH\t" + field(postoffice, 2));
    });
  }

  void ScopeItems_Expand(ScopeItem& item) override {
    ReportErrors(ui(), {.prefix = "ScopeItems_Expand: "}, [&] {
      // List nodes have "L" in field 2, so they get past this test without a search for lists.
      if (&item.owner() == this && field(item.key(), 2) == "LH") AddListsToScope(item, field(item.key(), 1));
    });
  }

  // Adds one child per list found on the node's own server. Existing children are not looked at,
  // so a second fill needs them removed first, as RefreshScopeItem does.
  void AddListsToScope(ScopeItem& lists, const std::string& postoffice) {
    const std::string server = ServerOf(lists);
    try {
      // Leaves the node without children before any object is created.
      if (!zv::names::isValidComponent(postoffice)) return;
      BoundObject list("ZVAOLS.List", server);
      SetListQuery(list, postoffice, "");
      // Only a result of 1 means that a list was found; any other value ends the loop.
      for (int32_t found = list.call("FindFirstList"); found == 1; found = list.call("FindNextList")) {
        const std::string name = list.text("ListName");
        const int32_t status = list.number("ListStatus");
        // List "news" of "sales" on "mail1" gets the key "sales\tL\tnews\tmail1". Caption and
        // field 3 hold the same name, and both are used later as the list's name.
        ScopeItem& node = AddScopeItem(lists, kListNode, postoffice + "\tL\t" + name + "\t" + server, name);
        node.icon = status == 0 ? "9" : "8";
        node.tag = std::string(kListTag) + "\t" + name + "\t" + postoffice;
        node.setSubItem(1, name);
        // More than display text: Views_AddTopMenuItems reads this column back to choose between
        // Enable and Disable.
        node.setSubItem(2, status == 1 ? "Enabled" : "Disabled");
        node.setSubItem(3, list.text("Description"));
        // The object's fields serve both as filter and as result. After a find they hold that
        // list's values, so they are put back to the plain postoffice filter before the next
        // search. Everything needed from the record has to be read above this line.
        SetListQuery(list, postoffice, "");
      }
    } catch (const std::exception& e) {
      // Lists added before the failure stay in the tree; the message only tells that the rest
      // could not be read.
      ui().MsgBox("Error adding lists for Host: " + server + " PO: " + postoffice + " :" + e.what(), MsgButtons::Ok,
                  MsgIcon::None, "Error");
    }
  }

  // The node's children made again, and its view shown again when it is shown.
  void RefreshScopeItem(ScopeItem& item) {
    ReportErrors(ui(), {.prefix = "RefreshScopeItem: "}, [&] {
      // Emptied before the expand, because the fill adds each list it finds under the same key as
      // last time.
      item.RemoveChildren();
      console().Expand(item);
      // When another node is on display, its view is left alone.
      if (view().scopePaneItem() == &item) view().Refresh();
    });
  }

  // ---- Views.

  void ResultViews_Initialize(ResultView& view) override {
    ScopeItem& node = view.scopeItem();
    // List nodes are filled here from fields 1 and 3 of their key; views of other nodes go on to
    // the base class.
    if (&node.owner() == this && node.nodeType().name == kListNode) {
      ReportErrors(ui(), {.prefix = "ResultViews_Initialize: "}, [&] {
        if (view.hasList()) LoadListMembers(view, field(node.key(), 1), field(node.key(), 3), ServerOf(node));
      });
      return;
    }
    ServiceExtension::ResultViews_Initialize(view);
  }

  // Fills the view with one row per member. The address is key, caption and first column of the
  // row, and the delete commands later take the address from the key.
  void LoadListMembers(ResultView& view, const std::string& postoffice, const std::string& listName,
                       const std::string& server) {
    ReportErrors(ui(), {.prefix = "Error displaying list members:", .title = "Error"}, [&] {
      ListView& list = view.listView();
      if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(listName)) return;
      BoundObject member("ZVAOLS.ListMember", server);
      SetMemberQuery(member, postoffice, listName);
      int32_t found = member.call("FindFirstListMember");
      // A list without members leaves the view empty and its tag unset.
      if (found != 1) return;
      list.tag = "listmembers";
      for (; found == 1; found = member.call("FindNextListMember")) {
        const std::string address = member.text("Address");
        try {
          // Since the address is the row's key, a member stored twice raises an error on the
          // second add. It is caught per row, so the remaining members still load.
          ListItem& row = list.Add(address, address, kMemberIcon);
          row.tag = "listmember\t" + listName + "\t" + postoffice;
          row.setSubItem(1, address);
        } catch (const ConsoleError& e) {
          if (e.number() == kDuplicateKey)
            ui().MsgBox("List entry " + address + " is a duplicate in your list so this has been ignored.",
                        MsgButtons::Ok, MsgIcon::None, "Warning");
        }
        // Put after the catch so that the filter is also restored when a row was refused;
        // otherwise the next search would start from the values of the member just read.
        SetMemberQuery(member, postoffice, listName);
      }
    });
  }

  // The tag of the view, not of the row, decides: queue items open the message details, log items
  // go to the base class, and member rows do nothing.
  void ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool& defaultAction) override {
    ReportErrors(ui(), {.prefix = "ResultViews_ListItemDblClick: "}, [&] {
      const std::string& tag = view.listView().tag;
      const std::string server = ServerOf(view.scopeItem());
      if (tag == "queueitems") {
        const QueueNode* queue = FindQueueNode(view.scopeItem().nodeType().name);
        // The row's key becomes the last part of a path, so a key with more than one path
        // component is turned away first.
        if (!queue || !zv::names::isValidComponent(item.key())) return;
        const std::string folder = QueueFolder(*queue, server);
        // A remote item is named by that server's folder and its name.
        const std::string path = IsRemoteHost(server) ? folder + "\\" + item.key() : zv::path::join(folder, item.key());
        frmMessageDetails::DisplayMessage(ui(), server, path, definition().details);
        return;
      }
      if (tag == "logitems") ServiceExtension::ResultViews_ListItemDblClick(view, item, defaultAction);
    });
  }

  // "newlist" is the notice that the lists have changed; other data is ignored here and in
  // ScopeItems_PropertyChanged.
  void ResultViews_PropertyChanged(ResultView&, ListItem&, const std::string& data) override {
    if (data == "newlist" && view().scopePaneItem()) view().Refresh();
  }

  void ScopeItems_PropertyChanged(ScopeItem& item, const std::string& data) override {
    if (data != "newlist") return;
    ScopeItem* lists = &item;
    try {
      // The notice may arrive on a list or on the Lists node itself. For a list the refresh moves
      // up to the parent, as the parent's children are what has to be read again.
      if (field(item.tag, 1) == kListTag) lists = item.parent();
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Err in (ScopeItems_PropertyChanged): ") + e.what());
      return;
    }
    // A node already taken out of the tree has nothing to show and is skipped.
    if (lists && lists->inTree()) RefreshScopeItem(*lists);
  }

  // ---- Verbs and menus.

  void Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) override {
    ReportErrors(ui(), {.prefix = "Views_Select: "}, [&] {
      const auto type = selection.type();
      // Refresh depends on a node being shown in the scope pane, because the view's refresh is
      // called on that condition too.
      if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) && selected &&
          view.scopePaneItem())
        verbs.enable(Verb::Refresh);
      if (type == Selection::Type::SingleScopeItem) {
        const ScopeItem& item = *selection.firstScopeItem();
        if (&item.owner() != this) return;
        if (field(item.key(), 1) == kTop) verbs.enable(Verb::Properties);
        if (field(item.tag, 1) == kListTag) {
          verbs.enable(Verb::Delete);
          verbs.enable(Verb::Properties);
        }
        return;
      }
      if (type != Selection::Type::SingleListItem && type != Selection::Type::MultipleListItems) return;
      const ScopeItem* pane = paneOf(view, selection);
      // With several rows selected the first one speaks for all, which holds because
      // LoadListMembers gives its rows the same tag.
      if (beginsWith(selection.firstListItem()->tag, "listmember\t")) verbs.enable(Verb::Delete);
      // The prefix fits both log file nodes. Whether the files are on this machine is tested
      // later, in Views_Delete.
      if (pane && beginsWith(pane->key(), "nodLog")) verbs.enable(Verb::Delete);
    });
  }

  void Views_Refresh(View&, Selection& selection) override {
    ReportErrors(ui(), {.prefix = "Views_Refresh: "}, [&] {
      const auto type = selection.type();
      if (type == Selection::Type::SingleScopeItem) {
        ScopeItem& item = *selection.firstScopeItem();
        // For a Lists node the children are read again first; the view refresh below then shows
        // the new nodes.
        if (&item.owner() == this && field(item.key(), 2) == "LH") RefreshScopeItem(item);
      }
      if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) &&
          view().scopePaneItem())
        view().Refresh();
    });
  }

  void Views_AddNewMenuItems(View&, Selection& selection, ContextMenu& menu) override {
    ReportErrors(ui(), {.prefix = "Views_AddNewMenuItems: "}, [&] {
      // Rows alone add nothing.
      const ScopeItem* first = selection.firstScopeItem();
      if (!first || &first->owner() != this) return;
      // The tag "lists" comes from the node type declared in the constructor, the list tag from
      // AddListsToScope.
      if (first->tag == "lists") menu.AddMenu(this->menu("mnuListsNode"));
      if (field(first->tag, 1) == kListTag) menu.AddMenu(this->menu("mnuListNode"));
    });
  }

  void Views_AddTaskMenuItems(View&, Selection& selection, ContextMenu& menu) override {
    const ScopeItem* first = selection.firstScopeItem();
    if (first && &first->owner() == this && field(first->tag, 1) == kListTag) menu.AddMenu(this->menu("mnuListTasks"));
  }

  void Views_AddTopMenuItems(View& view, Selection& selection, ContextMenu& menu) override {
    ServiceExtension::Views_AddTopMenuItems(view, selection, menu);
    ReportErrors(ui(), {.prefix = "Err (Views_AddTopMenuItems): "}, [&] {
      if (selection.type() != Selection::Type::SingleScopeItem) return;
      const ScopeItem& item = *selection.firstScopeItem();
      if (&item.owner() != this || field(item.tag, 1) != kListTag) return;
      Menu& list = this->menu("mnuList");
      // One menu object serves every list, so the state left by the list opened before is cleared
      // first.
      list["mnuListEnable"].setActive(false);
      list["mnuListDisable"].setActive(false);
      // Goes by the status column as last loaded, without asking the server. That is why
      // setListEnabled reads the lists again after a change.
      if (item.subItem(2) != "Disabled")
        list["mnuListDisable"].setActive(true);
      else
        list["mnuListEnable"].setActive(true);
      menu.AddMenu(list);
    });
  }

  // ---- Sheets.

  void Views_QueryPagesFor(View&, Selection& selection, bool& hasPages) override {
    ReportErrors(ui(), {.prefix = "Views_QueryPagesFor: "}, [&] {
      hasPages = false;
      if (selection.type() != Selection::Type::SingleScopeItem) return;
      const ScopeItem& item = *selection.firstScopeItem();
      if (&item.owner() != this) return;
      // Three kinds of node have sheets: a list, known here by its parent's caption "Lists", the
      // Lists node, whose sheet creates a list, and the List Server node.
      hasPages = (item.parent() && item.parent()->displayName == "Lists") || field(item.key(), 2) == "LH" ||
                 field(item.key(), 1) == kTop;
    });
  }

  void Views_CreatePropertyPages(View&, Selection& selection, PropertySheet& sheet) override {
    ReportErrors(ui(), {.prefix = "Views_CreatePropertyPages: "}, [&] {
      if (selection.type() != Selection::Type::SingleScopeItem) return;
      const ScopeItem& item = *selection.firstScopeItem();
      if (&item.owner() != this) return;
      const std::string& key = item.key();
      // All pages of the sheet share this one object, so they work on the same list, postoffice
      // and server.
      auto context = std::make_shared<clsPPG>();
      if (field(key, 1) == kTop) {
        context->Domain = field(key, 2);
        sheet.AddPage(MakeListLoggingPage(), "Logging", context);
        return;
      }
      // Stays false for a Lists node, where only postoffice and server are filled in and no list
      // name is set.
      bool existing = false;
      if (field(item.tag, 1) == kListTag && !key.empty()) {
        existing = true;
        context->List = field(key, 3);
        context->Postoffice = field(key, 1);
        context->Domain = field(key, 4);
      } else if (field(key, 2) == "LH") {
        context->Postoffice = field(key, 1);
        context->Domain = field(key, 3);
      } else {
        return;
      }
      const bool local = !IsRemoteHost(context->Domain);
      for (const ListPage& page : kListPages) {
        // An existing list on this machine gets all five pages, a new one there lacks Messages,
        // and on a remote server General and Options remain in both cases.
        if ((page.localOnly && !local) || (page.existingListOnly && !existing)) continue;
        sheet.AddPage(makePage(page.pageClass), page.title, context);
      }
    });
  }

  // ---- Delete.

  void Views_Delete(View& view, Selection& selection) override {
    ReportErrors(ui(), {.prefix = "Views_Delete:"}, [&] {
      ScopeItem* pane = paneOf(view, selection);
      const auto type = selection.type();
      // False for a remote server, so the log branches below are not entered and no file of this
      // machine is deleted in place of a remote one.
      const bool logPane = pane && beginsWith(pane->key(), "nodLog") && !IsRemoteHost(ServerOf(*pane));
      if (type == Selection::Type::SingleListItem) {
        const ListItem& row = *selection.firstListItem();
        if (logPane) {
          if (ui().MsgBox("Are you sure you want to delete this log file?", MsgButtons::YesNo, MsgIcon::Warning) !=
              MsgAnswer::Yes)
            return;
          if (DeleteNodeFile(pane->key(), row.key()) == 1)
            this->view().Refresh();
          else
            ui().MsgBox("Unable to delete log file.", MsgButtons::Ok, MsgIcon::None, "Error");
        } else if (field(row.tag, 1) == "listmember" && pane) {
          // Row tags hold the list in field 2 and the postoffice in field 3, the reverse of a node
          // key, where the postoffice comes first.
          ListMemberDelete(row.key(), field(row.tag, 2), field(row.tag, 3), ServerOf(*pane));
        }
        return;
      }
      if (type == Selection::Type::MultipleListItems) {
        if (field(selection.firstListItem()->tag, 1) == "listmember" && pane) {
          if (ui().MsgBox("Are you sure you wish to delete these list members?", MsgButtons::OkCancel, MsgIcon::None,
                          "Delete") != MsgAnswer::Ok)
            return;
          // Looked up once for the whole selection, as all rows belong to the same pane. The view
          // is refreshed once as well, after the loop.
          const std::string server = ServerOf(*pane);
          for (const auto& row : selection.listItems())
            ListMemberDeleteNoConfirm(row->key(), field(row->tag, 2), field(row->tag, 3), server);
          this->view().Refresh();
        } else if (logPane) {
          if (ui().MsgBox("Are you sure you wish to delete these log files?", MsgButtons::OkCancel, MsgIcon::None,
                          "Delete") != MsgAnswer::Ok)
            return;
          // A file that can't be deleted doesn't stop the loop; the remaining files are tried and
          // a single message covers the failures.
          bool failed = false;
          for (const auto& row : selection.listItems())
            if (DeleteNodeFile(pane->key(), row->key()) != 1) failed = true;
          if (failed)
            ui().MsgBox("Could not delete all the log files you selected. They may be in use.", MsgButtons::Ok,
                        MsgIcon::None, "Error");
          this->view().Refresh();
        }
        return;
      }
      if (type != Selection::Type::SingleScopeItem) return;
      ScopeItem& item = *selection.firstScopeItem();
      if (&item.owner() != this || field(item.tag, 1) != kListTag) return;
      const std::string name = field(item.key(), 3);
      if (ui().MsgBox("Are you sure you wish to delete the List '" + name + "'?", MsgButtons::YesNo, MsgIcon::Error,
                      "Delete") != MsgAnswer::Yes)
        return;
      ListOperations(ui()).DeleteList(name, field(item.key(), 1), ServerOf(item));
      // Removed whatever the delete reported; a Refresh of the Lists node brings back a list that stayed.
      if (ScopeItem* parent = item.parent()) parent->RemoveChild(item.key());
      if (this->view().scopePaneItem()) this->view().Refresh();
    });
  }

  // 1 when the file of a log node's folder of this machine was deleted.
  int32_t DeleteNodeFile(const std::string& nodeKey, const std::string& fileName) const {
    // Only the two nodes that list files are accepted. The "Logs" node above them also begins with
    // "nodLog" but has no folder of its own, so it gives 0.
    if (nodeKey != "nodLogLSActivity" && nodeKey != "nodLogLSDebug") return 0;
    std::string path;
    // The empty last argument is the host, meaning this machine; callers have ruled out a remote
    // pane before they get here.
    return DeleteLogFile(nodeKey, fileName, path, "");
  }

  void ListMemberDelete(const std::string& address, const std::string& list, const std::string& postoffice,
                        const std::string& server) {
    ReportErrors(ui(), {.prefix = "ListMemberDelete: "}, [&] {
      if (ui().MsgBox("Are you sure you wish to delete this list member?", MsgButtons::OkCancel, MsgIcon::None,
                      "Delete") == MsgAnswer::Ok)
        removeMember(address, list, postoffice, server);
      if (view().scopePaneItem()) view().Refresh();
    });
  }

  void ListMemberDeleteNoConfirm(const std::string& address, const std::string& list, const std::string& postoffice,
                                 const std::string& server) {
    ReportErrors(ui(), {.prefix = "ListMemberDelete: "}, [&] {
      // Each member runs in an error report of its own, so a failure is reported for that member
      // and not for the whole selection.
      removeMember(address, list, postoffice, server);
    });
  }

 private:
  ScopeItem* paneOf(View& view, Selection& selection) const {
    // The node the selection was made in takes precedence over the one shown in the scope pane.
    // Nodes of other snap-ins give null, so callers have to test the result.
    ScopeItem* pane = selection.viewNode() ? selection.viewNode() : view.scopePaneItem();
    return pane && &pane->owner() == this ? pane : nullptr;
  }

  // One member; an empty address would remove every member of the list.
  static void removeMember(const std::string& address, const std::string& list, const std::string& postoffice,
                           const std::string& server) {
    if (address.empty() || !zv::names::isValidComponent(list) || !zv::names::isValidComponent(postoffice)) return;
    BoundObject member("ZVAOLS.ListMember", server);
    // Has to come before the address is set, because it empties the text filters. In the other
    // order the removal would run with no address.
    SetMemberQuery(member, postoffice, list);
    member.setText("Address", address);
    member.call("RemoveListMember");
  }

  void mnuListAdd_Click(Selection& selection) {
    ReportErrors(ui(), {.prefix = "mnuListAdd_Click: "}, [&] {
      ScopeItem* lists = selection.firstScopeItem();
      if (!lists || &lists->owner() != this) return;
      if (field(lists->key(), 2) == "LH") {
        BoundObject domain("ZVAOSM.Domain", ServerOf(*lists));
        domain.setText("AccountName", field(lists->key(), 1));
        // Empty texts and -1 numbers leave these fields out of the search, so the postoffice name
        // alone decides whether a domain is found.
        for (const char* text : {"DomainName", "DomainRedirectionHosts", "UpStreamHost", "Alias"})
          domain.setText(text, "");
        for (const char* number :
             {"Status", "DomainRedirectionStatus", "RetainMode", "PollForMessages", "PollInterval", "AliasMode"})
          domain.setNumber(number, -1);
        // 0 means the postoffice has no domain yet, and the command ends before the sheet opens.
        if (domain.call("FindFirstDomain") == 0) {
          ui().MsgBox("You must add a domain to the postoffice before creating a list.", MsgButtons::Ok, MsgIcon::None,
                      "Warning");
          return;
        }
      }
      // Opened on the Lists node, so the sheet is built without a list name and serves to create
      // one.
      view().OpenPropertySheet("List", *lists);
    });
  }

  void mnuListMemberAdd_Click(Selection& selection) {
    ReportErrors(ui(), {}, [&] {
      ScopeItem* list = selection.firstScopeItem();
      if (!list || &list->owner() != this) return;
      const std::string address = frmListMember::GetAddress(ui());
      // Nothing was entered, so no member object is created and the view stays as it is.
      if (address.empty()) return;
      BoundObject member("ZVAOLS.ListMember", ServerOf(*list));
      member.setText("AccountName", field(list->key(), 1));
      member.setText("Address", address);
      member.setNumber("ListMemberType", 0);
      member.setText("ListName", field(list->key(), 3));
      member.setNumber("Status", 1);
      // Unlike the searches, where 1 is tested, a result of 0 is taken here as the refusal. The
      // view is refreshed in either case.
      if (member.call("AddListMember") == 0)
        ui().MsgBox("Could not add member to list.", MsgButtons::Ok, MsgIcon::None, "Error");
      if (view().scopePaneItem()) view().Refresh();
    });
  }

  void mnuListImportMembers_Click(Selection& selection) {
    ScopeItem* list = selection.firstScopeItem();
    if (!list || &list->owner() != this) return;
    // The caption can stand for the list's name because AddListsToScope sets both from the same
    // value.
    frmListImport::ImportMembers(ui(), list->displayName, field(list->key(), 1), ServerOf(*list));
    if (view().scopePaneItem()) view().Refresh();
  }

  void setListEnabled(Selection& selection, bool enable) {
    try {
      ScopeItem* list = selection.firstScopeItem();
      if (!list || &list->owner() != this) return;
      ListOperations operations(ui());
      if (enable)
        operations.EnableList(list->displayName, field(list->key(), 1), ServerOf(*list));
      else
        operations.DisableList(list->displayName, field(list->key(), 1), ServerOf(*list));
      // Icon and status column are set only while the lists are loaded, so the whole Lists node is
      // filled again. This removes the node that list points to, which must not be used
      // afterwards.
      if (ScopeItem* lists = list->parent()) RefreshScopeItem(*lists);
    } catch (const std::exception&) {
      // The command ends without a message.
    }
  }

 protected:
  void ListQueue(ResultView& view, const QueueNode& queue, const std::string& server) override {
    const std::string folder = QueueFolder(queue, server);
    // Both ways give the rows the tag "queueitems", by which the double click recognizes them
    // whether the folder is local or remote.
    if (IsRemoteHost(server))
      ListRemoteFolder(ui(), view, server, folder, kQueueFilter, kQueueIcon, "queueitems", true);
    else
      ListLocalFolder(ui(), view, folder, "", kQueueIcon, "queueitems", true);
  }
};

}  // namespace

// Registered for two parent node types, which is why ExtensionSnapIn_Expand has to tell a
// Connectors node from a postoffice.
const SnapInInfo kListServerSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane LS Administration",
     .description = "Zelvane LS Administration",
     .provider = "Zelvane",
     .version = "1.01",
     .helpFile = "zvhelp.chm",
     .extends = {{nt::kConnectors, ExtensionKind::NameSpace}, {nt::kPostOffice, ExtensionKind::NameSpace}}},
};

SnapIn* makeListServerSnapIn(const char* guid) {
  // Both identifiers are brought to the same form before they are compared. One that isn't this
  // snap-in's gives null; otherwise the caller receives a newly allocated object.
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new ListServerExtension(kListServerSnapIns[0]);
}

}  // namespace zv::console::ext

ZV_CONSOLE_SNAPINS(zv::console::ext::kListServerSnapIns, zv::console::ext::makeListServerSnapIn)

// ZVAdminSMTP: the SMTP connector's node "SMTP" below a server's Connectors
// node, over the service extension frame. Its Logs (Activity, Debug, W3C)
// and Queues (Inbound, Outbound); Start and Stop of ZVSMTPCS; Send now and
// Send all now of outbound items; the send history of an item when the
// message tracking program is installed; deletion of log files and of
// unsent outbound items; and its sheet of 15 pages (14 for a remote
// server, which has no DNS Blacklisting page).
//
// Every node works on the server of its own SMTP node's key. For a remote
// server nothing of this machine is touched: its lists come through
// ZVAOSP.Messages (the ".MAI" entries of its queues; their details through
// ZVAOSP.MessageControl), and Send now, Send all now, the deletes and the
// viewer are inactive there.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "admin/common/list_compare.h"
#include "admin/common/remote_folder_listing.h"
#include "admin/console/console_node_types.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/services/frame/folder_listing.h"
#include "admin/services/frame/service_extension.h"
#include "admin/services/frame/stand_in_page.h"
#include "admin/smtp/os_details.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "admin/smtp/smtp_queue.h"
#include "admin/smtp/smtp_settings.h"
#include "platform/names.h"
#include "platform/paths.h"

extern "C" char** environ;

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

constexpr char kSnapIn[] = "{0C16A6F8-DE81-4A79-90C2-589A8C5AB732}";
constexpr char kOutbound[] = "nodSMTPOutbound";
constexpr char kInbound[] = "nodSMTPInbound";
constexpr char kTracker[] = "zvmsgtrk";

ListViewDef outboundView() {
  return {.name = "lvwSMTPOutbound",
          .itemTypeGuid = "{B5FFE136-0F1C-4F7C-8223-F77ECFB741ED}",
          .columns = {{"t1", "Filename", 170}, {"n2", "Size", 100}, {"d3", "Date", 150}, {"n4", "Retries", 60},
                      {"t5", "Last Error", 700}},
          .multiSelect = true,
          .sorted = true,
          .sortKey = 3,
          .sortDescending = true};
}

struct SmtpPage {
  const char* title;
  const char* pageClass;
  const char* help;
};

// The sheet in tab order: the pages of pages/ (a class they lack would be a
// stand-in with the help topic given here).
const SmtpPage kPages[15] = {
    {"General", "ppgSMTPOptions", "zvhelp.chm::/smtpgeneral.htm"},
    {"Inbound", "ppgInboundv2", ""},
    {"IP Blocking", "ppgIPBlocklist", ""},
    {"Greylisting", "ppgGreylisting", ""},
    {"Outbound", "ppgOutbound", ""},
    {"Relay", "ppgAuthentication", ""},
    {"Security", "ppgSecurityv2", ""},
    {"Advanced SMTP", "ppgAdvSMTPOptions", ""},
    {"Delivery", "ppgDelivery", ""},
    {"Blocked Addresses", "ppgBlockedAddresses", ""},
    {"Whitelist", "ppgWhitelist", ""},
    {"DNS Blacklisting", "ppgDNSBlacklists", ""},
    {"Smart Host", "ppgSmartHost", ""},
    {"Logging", "ppgLogging", ""},
    {"Sender Policy Framework", "ppgSPF", ""},
};

// The suite has no SMTP connector: on a machine without one the views say
// which of these settings act at all, and that nothing sends the queue.
constexpr char kSettingsNotRead[] =
    "The SMTP connector is not installed on this server: only the settings the queue router and the connectors "
    "read take effect here (see the README's section on the SMTP node).";
constexpr char kNothingSends[] =
    "Nothing on this server sends from this queue (the SMTP connector is not installed): \"Send now\" only makes "
    "an item due.";

ExtensionDefinition smtpDefinition() {
  return {
      .library = "ZVAdminSMTP",
      .topNode = "nodSMTP",
      .parentDisplayName = "Connectors",
      .nodes = {{"nodSMTP", "SMTP", "{16759DD1-A972-42E5-BBB1-2A4B11C9C779}", "lvwSMTP", {"nodSMTPLogs", "nodSMTPQueue"}, "8"},
                {"nodSMTPLogs", "Logs", "{4CC79E27-3BB0-41E3-AE03-02F823239146}", "lvwLogs",
                 {"nodLogSMTPActivity", "nodLogSMTPDebug", "nodLogSMTPW3C"}, "5"},
                {"nodLogSMTPActivity", "Activity", "{F98A1055-AB52-4DB9-972B-0ED0E0C5DD4C}", "lvwSMTPActivityLog", {}, "4"},
                {"nodLogSMTPDebug", "Debug", "{3D87AC1E-84A7-40AD-AE21-D2BED213A089}", "lvwSMTPDebugLog", {}, "4"},
                {"nodLogSMTPW3C", "W3C", "{73221EF9-39A2-4F2E-BF86-6CF9EF8E0C8A}", "lvwSMTPW3CLog", {}, "4"},
                {"nodSMTPQueue", "Queues", "{B9730648-B1C8-41EF-9E5D-87CEAD54DF72}", "lvwQueues", {kInbound, kOutbound}},
                {kInbound, "Inbound", "{A5F7B3E3-58DA-48C6-8792-BAF70A4B24E9}", "lvwSMTPInbound", {}, "2"},
                {kOutbound, "Outbound", "{4FDC86B4-7EF1-4788-8E5B-E8DA5E277C51}", "lvwSMTPOutbound", {}, "1"}},
      .views = {NodeListView("lvwSMTP", "{D9EC323F-CDE9-4FC0-B0E5-9A6B2FE413E1}"),
                NodeListView("lvwLogs", "{8C7A6C4D-0A40-4FD7-87B1-A71DA0EDCCDB}"),
                NodeListView("lvwQueues", "{A07D3639-758A-46F6-A9ED-A55A86CDA386}"),
                FileListView("lvwSMTPActivityLog", "{980326F5-934E-46A5-8FBC-8ABCF4A3F7BF}"),
                FileListView("lvwSMTPDebugLog", "{1667E3B6-A6C7-4F09-9293-19701D7B2D89}"),
                FileListView("lvwSMTPW3CLog", "{FF553F16-0FE9-4C8A-80DD-31013BB8B478}"),
                FileListView("lvwSMTPInbound", "{CE162BCC-A6EC-4A56-BD36-2178079199AE}"), outboundView()},
      .menu = "mnuSMTPServices",
      .serviceName = "ZVSMTPCS",
      .serviceDisplayName = "Zelvane SMTP Service",
      .notInstalledNote = kSettingsNotRead,
      .notInstalledQueueNote = kNothingSends,
      .schema = &smtpSchema(),
      .registry = kSmtpRegistry,
      .logs = {{"nodLogSMTPActivity", "SMTP-Activity", LogKind::Activity},
               {"nodLogSMTPDebug", "SMTP-Debug", LogKind::Debug},
               {"nodLogSMTPW3C", "ex", LogKind::W3C}},
      .queues = {{kInbound, "smtp", false}, {kOutbound, "smtp", true}},
      .details = kSmtpDetails,
      .winsock = Winsock::AtLoad,
      .deleteMessageWithPath = false,
      .tagWithListTag = true,
      .logIcon = "6",
      .servicesStartInactive = true,
  };
}

// Starts program with its arguments, no shell, without waiting for it.
void startDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return;
  // Reaped when it ends; nobody waits for it.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class SmtpExtension : public ServiceExtension {
 public:
  SmtpExtension(SnapInInfo info) : ServiceExtension(std::move(info), smtpDefinition()), smtp_(registry()) {
    Menu& send = DeclareMenu("mnuSend", {{"mnuSendNow", "Send now"}, {"mnuSendAllNow", "Send all now"}});
    send["mnuSendNow"].onClick = [this](Selection& selection) { mnuSendNow_Click(selection); };
    send["mnuSendAllNow"].onClick = [this](Selection& selection) { mnuSendAllNow_Click(selection); };
    Menu& track = DeclareMenu("mnuTrackMessage", {{"mnuViewHistory", "View send history..."}});
    track["mnuViewHistory"].onClick = [this](Selection& selection) { mnuViewHistory_Click(selection); };
  }

  std::string QueueFolder(const QueueNode& queue, const std::string& server) const override {
    return queue.outgoing ? smtp_.GetSMTPOutgoingDirectory(server) : smtp_.GetSMTPInboundDirectory(server);
  }

  void ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool& defaultAction) override {
    const std::string& kind = view.listView().tag;
    if (kind != "queueitemso" && kind != "queueitemsi") {
      ServiceExtension::ResultViews_ListItemDblClick(view, item, defaultAction);
      return;
    }
    ReportErrors(ui(), {.prefix = "ResultViews_ListItemDblClick: ", .title = definition().library}, [&] {
      const std::string server = ServerOf(view.scopeItem());
      const QueueNode* queue = FindQueueNode(view.scopeItem().nodeType().name);
      if (!queue || !zv::names::isValidComponent(item.key())) return;
      const std::string folder = QueueFolder(*queue, server);
      // A remote item is named by that server's folder and its name.
      const std::string path = IsRemoteHost(server) ? SMTPConnectorSettings::CombinePath(folder, item.key())
                                                    : zv::path::join(folder, item.key());
      frmMessageDetails::DisplayMessage(ui(), server, path, definition().details);
    });
  }

  void Views_AddTopMenuItems(View& view, Selection& selection, ContextMenu& menu) override {
    ServiceExtension::Views_AddTopMenuItems(view, selection, menu);
    ReportErrors(ui(), {.prefix = "Err (Views_AddTopMenuItems): ", .title = definition().library}, [&] {
      Menu& send = this->menu("mnuSend");
      const auto type = selection.type();
      if (type == Selection::Type::SingleScopeItem) {
        ScopeItem& item = *selection.firstScopeItem();
        if (&item.owner() != this || item.nodeType().name != kOutbound) return;
        send["mnuSendAllNow"].setActive(!IsRemoteHost(ServerOf(item)));
        addOnly(menu, send, "mnuSendAllNow");
        return;
      }
      ScopeItem* pane = paneOf(view, selection);
      if (!pane) return;
      const bool local = !IsRemoteHost(ServerOf(*pane));
      if (type == Selection::Type::SingleListItem) {
        const std::string& tag = selection.firstListItem()->tag;
        if (GetField(tag, "\t", 1) != "queueitemso") return;
        send["mnuSendNow"].setActive(local);
        send["mnuSendAllNow"].setActive(local);
        menu.AddMenu(send);
        if (local && trackerExists(ServerOf(*pane))) menu.AddMenu(this->menu("mnuTrackMessage"));
      } else if (type == Selection::Type::MultipleListItems && pane->nodeType().name == kOutbound) {
        send["mnuSendNow"].setActive(local);
        send["mnuSendAllNow"].setActive(local);
        menu.AddMenu(send);
      }
    });
  }

  void Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) override {
    ServiceExtension::Views_Select(view, selection, selected, verbs);
    const auto type = selection.type();
    if (type != Selection::Type::SingleListItem && type != Selection::Type::MultipleListItems) return;
    ScopeItem* shown = view.scopePaneItem();
    if (shown && &shown->owner() == this && shown->nodeType().name == kOutbound && !IsRemoteHost(ServerOf(*shown)))
      verbs.enable(Verb::Delete);
  }

  void Views_Delete(View& view, Selection& selection) override {
    ScopeItem* shown = view.scopePaneItem();
    if (!shown || &shown->owner() != this || shown->nodeType().name != kOutbound) {
      ServiceExtension::Views_Delete(view, selection);
      return;
    }
    ReportErrors(ui(), {.prefix = "Views_Delete:", .title = definition().library}, [&] {
      const std::string server = ServerOf(*shown);
      // Items of this machine only: a remote server's files are not here.
      if (IsRemoteHost(server) || smtp_.GetQueueRootDirectory(server).empty()) return;
      const std::string folder = smtp_.GetSMTPOutgoingDirectory(server);
      const std::string& title = definition().library;
      const auto type = selection.type();
      if (type == Selection::Type::SingleListItem) {
        if (ui().MsgBox("Are you sure you wish to delete this outbound mail item?", MsgButtons::OkCancel,
                        MsgIcon::None, "Delete") != MsgAnswer::Ok)
          return;
        if (deleteItem(folder, selection.firstListItem()->key())) {
          if (this->view().resultView()) this->view().Refresh();
        } else {
          ui().MsgBox("Could not delete the message file. It may be in use.", MsgButtons::Ok, MsgIcon::None, title);
        }
        return;
      }
      if (type != Selection::Type::MultipleListItems) return;
      if (ui().MsgBox("Are you sure you wish to delete these outbound mail items?", MsgButtons::OkCancel,
                      MsgIcon::None, "Delete") != MsgAnswer::Ok)
        return;
      bool failed = false;
      for (const auto& item : selection.listItems())
        if (!deleteItem(folder, item->key())) failed = true;
      if (failed)
        ui().MsgBox("Error deleting some of the files you have selected. They may be in use.", MsgButtons::Ok,
                    MsgIcon::None, title);
      if (this->view().resultView()) this->view().Refresh();
    });
  }

  void Views_QueryPagesFor(View&, Selection& selection, bool& hasPages) override {
    ReportErrors(ui(), {.prefix = "Views_QueryPagesFor: ", .title = definition().library}, [&] {
      hasPages = IsTopNodeSelection(selection);
    });
  }

  void Views_CreatePropertyPages(View&, Selection& selection, PropertySheet& sheet) override {
    ReportErrors(ui(), {.prefix = "Views_CreatePropertyPages: ", .title = definition().library}, [&] {
      if (!IsTopNodeSelection(selection)) return;
      auto context = std::make_shared<clsPPG>();
      context->SMTPDone = false;
      context->Domain = GetField(selection.firstScopeItem()->key(), "\t", 2);
      const bool dnsPage = !clsOSDetails().IsNT4() && !IsRemoteHost(context->Domain);
      for (const SmtpPage& page : kPages) {
        if (std::string_view(page.pageClass) == "ppgDNSBlacklists" && !dnsPage) continue;
        std::unique_ptr<PropertyPage> made = MakeSmtpPage(page.pageClass);
        sheet.AddPage(made ? std::move(made) : MakeStandInPage(page.pageClass, page.help), page.title, context);
      }
    });
  }

  const SMTPConnectorSettings& smtp() const { return smtp_; }

 protected:
  void ListQueue(ResultView& view, const QueueNode& queue, const std::string& server) override {
    const std::string folder = QueueFolder(queue, server);
    const std::string kind = queue.outgoing ? "queueitemso" : "queueitemsi";
    if (IsRemoteHost(server)) {
      view.listView().multiSelect = true;
      ListRemoteFolder(ui(), view, server, folder, kQueueFilter, "7", kind, true);
      return;
    }
    // Without a queue root the folder names nothing of this machine.
    const std::string listed = smtp_.GetQueueRootDirectory(server).empty() ? std::string() : folder;
    if (listed.empty()) {
      ui().MsgBox("Could not find path:\r\n" + folder);
      return;
    }
    ListQueueFolder(ui(), view, listed, kind, queue.outgoing, queue.outgoing);
  }

 private:
  // Adds one item of a menu (the others of the group are left out).
  static void addOnly(ContextMenu& menu, Menu& group, const std::string& name) {
    std::vector<std::pair<MenuItem*, bool>> hidden;
    for (auto& item : group.items())
      if (item.name != name) {
        hidden.push_back({&item, item.visible});
        item.visible = false;
      }
    menu.AddMenu(group);
    for (auto& [item, visible] : hidden) item->visible = visible;
  }

  ScopeItem* paneOf(View& view, Selection& selection) const {
    ScopeItem* pane = selection.viewNode() ? selection.viewNode() : view.scopePaneItem();
    return pane && &pane->owner() == this ? pane : nullptr;
  }

  std::string trackerPath(const std::string& server) const {
    const std::string folder = smtp_.GetApplicationDirectory(server);
    if (folder.empty()) return {};
    return zv::path::join(zv::path::toNative(folder), kTracker);
  }

  bool trackerExists(const std::string& server) const {
    const std::string path = trackerPath(server);
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
  }

  static bool deleteItem(const std::string& folder, const std::string& name) {
    if (!zv::names::isValidComponent(name)) return false;
    return DeleteQueueItem(zv::path::join(folder, name));
  }

  // The selected rows' server, when they are rows of this machine's outbound queue.
  const ScopeItem* localOutbound(Selection& selection) const {
    ScopeItem* pane = selection.viewNode();
    if (!pane) pane = view().scopePaneItem();
    if (!pane || &pane->owner() != this || IsRemoteHost(ServerOf(*pane))) return nullptr;
    return pane;
  }

  void mnuSendNow_Click(Selection& selection) {
    const ScopeItem* pane = localOutbound(selection);
    if (!pane) return;
    const std::string folder = smtp_.GetSMTPOutgoingDirectory(ServerOf(*pane));
    std::vector<std::string> items;
    for (const auto& item : selection.listItems()) {
      if (GetField(item->tag, "\t", 1) != "queueitemso") continue;
      // The row's own file, inside the queue folder only.
      if (!zv::names::isValidComponent(item->key())) continue;
      items.push_back(zv::path::join(folder, item->key()));
    }
    SendQueueItemsNow(items);
  }

  void mnuSendAllNow_Click(Selection& selection) {
    try {
      const ScopeItem* node = selection.type() == Selection::Type::SingleScopeItem ? selection.firstScopeItem()
                                                                                  : localOutbound(selection);
      if (!node || &node->owner() != this) return;
      const std::string server = ServerOf(*node);
      if (IsRemoteHost(server) || smtp_.GetQueueRootDirectory(server).empty()) return;
      const std::string folder = smtp_.GetSMTPOutgoingDirectory(server);
      if (!IsListableFolder(folder)) return;
      const std::string resolved = zv::path::resolve(zv::path::toNative(folder));
      std::vector<std::string> items;
      for (const zv::path::DirEntry& file : zv::path::list(resolved)) {
        if (file.isDirectory || file.name.size() < 4) continue;
        if (zv::path::upperCase(file.name.substr(file.name.size() - 4)) != ".MAI") continue;
        items.push_back(zv::path::join(resolved, file.name));
      }
      SendQueueItemsNow(items);
    } catch (const std::exception&) {
      // The pass ends silently.
    }
  }

  void mnuViewHistory_Click(Selection& selection) {
    try {
      if (selection.type() != Selection::Type::SingleListItem) return;
      const ScopeItem* pane = localOutbound(selection);
      if (!pane) return;
      const std::string name = zv::path::fileName(zv::path::toNative(GetField(selection.firstListItem()->tag, "\t", 2)));
      const std::string program = trackerPath(ServerOf(*pane));
      if (program.empty() || name.empty()) return;
      startDetached({program, "SMTP", name});
    } catch (const std::exception&) {
      // Errors are ignored.
    }
  }

  SMTPConnectorSettings smtp_;
};

}  // namespace

const SnapInInfo kSmtpSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane SMTP Administration",
     .description = "Zelvane SMTP Administration",
     .provider = "Zelvane",
     .version = "1.0",
     .helpFile = "zvhelp.chm",
     .extends = {{nt::kConnectors, ExtensionKind::NameSpace}}},
};

SnapIn* makeSmtpSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new SmtpExtension(kSmtpSnapIns[0]);
}

}  // namespace zv::console::ext

ZV_CONSOLE_SNAPINS(zv::console::ext::kSmtpSnapIns, zv::console::ext::makeSmtpSnapIn)

// The service extension frame's handlers.
#include "admin/services/frame/service_extension.h"

#include "admin/common/extension_service_control.h"
#include "admin/common/list_compare.h"
#include "admin/common/remote_folder_listing.h"
#include "admin/console/console_node_types.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/console/small_modules.h"
#include "admin/console/ui_messages.h"
#include "admin/services/frame/folder_listing.h"
#include "platform/automation/automation_error.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/service.h"

namespace zv::console::ext {
namespace {

constexpr char kQueueIcon[] = "5";

bool beginsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

ShowMessage messagesOf(const SnapIn& snapIn) {
  return [&snapIn](const std::string& text, const std::string& title, MessageIcon icon) {
    MessagesOn(snapIn.ui())(text, title, icon);
  };
}

}  // namespace

ListViewDef NodeListView(std::string name, std::string itemTypeGuid) {
  return {.name = std::move(name), .itemTypeGuid = std::move(itemTypeGuid), .columns = {{"1", "Name", 300}}};
}

ListViewDef FileListView(std::string name, std::string itemTypeGuid) {
  return {.name = std::move(name),
          .itemTypeGuid = std::move(itemTypeGuid),
          .columns = {{"t1", "Filename", 300}, {"n2", "Size", 100}, {"d3", "Date", 200}},
          .multiSelect = true,
          .sorted = true,
          .sortKey = 3,
          .sortDescending = true};
}

ServiceExtension::ServiceExtension(SnapInInfo info, ExtensionDefinition definition, ServiceManager& serviceManager)
    : SnapIn(std::move(info)),
      definition_(std::move(definition)),
      registry_(definition_.registry, messagesOf(*this), definition_.library),
      settings_(registry_, definition_.schema ? *definition_.schema : rootSchema()),
      services_(serviceManager, messagesOf(*this)) {
  bool top = true;
  for (const FrameNode& node : definition_.nodes) {
    const std::string icon = !node.icon.empty() ? node.icon : top ? "1" : "3";
    NodeTypeSpec type{.name = node.name, .guid = node.guid, .displayName = node.displayName, .icon = icon,
                      .defaultView = node.view, .tag = top ? node.name : "", .children = node.children,
                      .hasChildren = !node.children.empty()};
    DeclareNodeType(std::move(type));
    top = false;
  }
  for (const ListViewDef& view : definition_.views) DeclareListView(view);
  Menu& services = DeclareMenu(definition_.menu, {{"mnuStartService", "Start"}, {"mnuStopService", "Stop"}});
  services["mnuStartService"].onClick = [this](Selection&) { mnuStartService_Click(true); };
  services["mnuStopService"].onClick = [this](Selection&) { mnuStartService_Click(false); };
  if (definition_.servicesStartInactive) {
    services["mnuStartService"].setActive(false);
    services["mnuStopService"].setActive(false);
  }
}

BoxStyle ServiceExtension::boxStyle() const {
  return definition_.titledServiceBoxes ? criticalBoxes(definition_.library) : plainBoxes(definition_.library);
}

void ServiceExtension::showError(const std::string& prefix, const std::exception& e) {
  ui().MsgBox(prefix + e.what(), MsgButtons::Ok, MsgIcon::None, definition_.library);
}

// ---- Nodes and their servers.

ScopeItem* ServiceExtension::TopNodeOf(const ScopeItem& item) const {
  for (const ScopeItem* node = &item; node; node = node->parent())
    if (&node->owner() == this && node->nodeType().name == definition_.topNode) return const_cast<ScopeItem*>(node);
  return nullptr;
}

std::string ServiceExtension::ServerOf(const ScopeItem& item) const {
  const ScopeItem* top = TopNodeOf(item);
  return top ? GetField(top->key(), "\t", 2) : std::string();
}

const LogNode* ServiceExtension::FindLogNode(const std::string& node) const {
  for (const LogNode& log : definition_.logs)
    if (log.node == node) return &log;
  return nullptr;
}

const QueueNode* ServiceExtension::FindQueueNode(const std::string& node) const {
  for (const QueueNode& queue : definition_.queues)
    if (queue.node == node) return &queue;
  return nullptr;
}

const settings::Setting& ServiceExtension::folderOf(const LogNode& log) const {
  const LogSettings& logs = settings_.schema().logs;
  switch (log.folder) {
    case LogKind::Activity: return *logs.activityDirectory;
    case LogKind::Debug: return *logs.debugDirectory;
    case LogKind::W3C: break;
  }
  return *logs.w3cDirectory;
}

std::string ServiceExtension::LogFolder(const std::string& node, const std::string& server) const {
  const LogNode* log = FindLogNode(node);
  return log ? settings_.text(folderOf(*log), server) : std::string();
}

std::string ServiceExtension::QueueFolder(const QueueNode& queue, const std::string& server) const {
  return queue.outgoing ? GetConnectorOutgoingDirectory(registry_, queue.connector, server)
                        : GetConnectorInboundDirectory(registry_, queue.connector, server);
}

int32_t ServiceExtension::DeleteLogFile(const std::string& node, const std::string& fileName, std::string& fullPath,
                                        const std::string& server) const {
  fullPath.clear();
  // Files of this machine only: a remote server's file is never looked for here.
  if (IsRemoteHost(server)) return 0;
  const std::string folder = LogFolder(node, server);
  if (!IsListableFolder(folder)) {
    fullPath = zv::path::join(folder, fileName);
    return 0;
  }
  return DeleteFolderFile(folder, fileName, fullPath);
}

bool ServiceExtension::IsTopNodeSelection(Selection& selection) const {
  if (selection.type() != Selection::Type::SingleScopeItem) return false;
  const ScopeItem& item = *selection.firstScopeItem();
  return &item.owner() == this && GetField(item.key(), "\t", 1) == definition_.topNode;
}

// ---- Load and attaching.

void ServiceExtension::SnapIn_Load() {
  if (definition_.winsock == Winsock::AtLoad ||
      (definition_.winsock == Winsock::WhenEnabled && GetAdminWinsockEnabled(registry_) != 0))
    startWinsock();
}

void ServiceExtension::SnapIn_Unload() {
  if (definition_.winsock == Winsock::AtLoad ||
      (definition_.winsock == Winsock::WhenEnabled && GetAdminWinsockEnabled(registry_) != 0))
    stopWinsock();
}

void ServiceExtension::ExtensionSnapIn_Expand(const DataObject& data, ScopeItem& node) {
  try {
    std::string server;
    if (data.TestFormat(nodetypes::kServerName)) {
      server = data.GetData(nodetypes::kServerName);
      CurrentHost = server;
    }
    if (!definition_.parentDisplayName.empty() && node.displayName != definition_.parentDisplayName) {
      ui().MsgBox("Trying to add extension to incorrect ScopeNode: " + node.displayName, MsgButtons::Ok, MsgIcon::None,
                  definition_.library);
      return;
    }
    ScopeItem& top = AddScopeItem(node, definition_.topNode, definition_.topNode + "\t" + server);
    if (definition_.publishServerName) top.data.SetData(server, nodetypes::kServerName);
  } catch (const std::exception& e) {
    if (!definition_.expandErrorWithNumber) {
      showError("", e);
      return;
    }
    int32_t number = 0;
    if (auto* console = dynamic_cast<const ConsoleError*>(&e)) number = console->number();
    if (auto* automation = dynamic_cast<const automation::AutomationError*>(&e)) number = automation->info().number;
    showError("Error expanding snap-in (" + std::to_string(number) + "): ", e);
  }
}

// ---- Lists.

void ServiceExtension::ListQueue(ResultView& view, const QueueNode& queue, const std::string& server) {
  const std::string folder = QueueFolder(queue, server);
  if (IsRemoteHost(server))
    ListRemoteFolder(ui(), view, server, folder, kQueueFilter, kQueueIcon, "logitems", true);
  else
    ListLocalFolder(ui(), view, folder, "", kQueueIcon, "queueitems", false);
}

void ServiceExtension::ResultViews_Initialize(ResultView& view) {
  ReportErrors(ui(), {.prefix = "ResultViews_Initialize: ", .title = definition_.library}, [&] {
    const std::string server = ServerOf(view.scopeItem());
    const std::string node = view.scopeItem().nodeType().name;
    // A service the suite does not have: on a machine without it the views
    // say that nothing here reads its settings.
    zv::service::Definition installed;
    if (!definition_.notInstalledNote.empty() && !IsRemoteHost(server) &&
        !zv::service::lookup(definition_.serviceName, installed)) {
      const QueueNode* queue = FindQueueNode(node);
      view.SetDescBarText(queue && queue->outgoing && !definition_.notInstalledQueueNote.empty()
                              ? definition_.notInstalledQueueNote
                              : definition_.notInstalledNote);
    }
    if (!view.hasList()) return;
    if (const LogNode* log = FindLogNode(node)) {
      const std::string folder = settings_.text(folderOf(*log), server);
      if (IsRemoteHost(server))
        ListRemoteFolder(ui(), view, server, folder, log->prefix, definition_.logIcon, "logitems", true);
      else
        ListLocalFolder(ui(), view, folder, log->prefix, definition_.logIcon, "logitems", true,
                        {.tagWithListTag = definition_.tagWithListTag});
    } else if (const QueueNode* queue = FindQueueNode(node)) {
      ListQueue(view, *queue, server);
    }
  });
}

void ServiceExtension::ResultViews_CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) {
  ReportErrors(ui(), {.prefix = "ResultViews_CompareItems: ", .title = definition_.library}, [&] {
    CompareItems(view, a, b, column, result);
  });
}

void ServiceExtension::ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool&) {
  ReportErrors(ui(), {.prefix = "ResultViews_ListItemDblClick: ", .title = definition_.library}, [&] {
    const std::string& tag = view.listView().tag;
    const std::string node = view.scopeItem().nodeType().name;
    const std::string server = ServerOf(view.scopeItem());
    if (IsRemoteHost(server)) return;
    if (tag == "logitems") {
      const LogNode* log = FindLogNode(node);
      if (!log) return;
      const std::string folder = settings_.text(folderOf(*log), server);
      if (definition_.tagWithListTag) {
        zv::path::DirEntry entry;
        if (!zv::names::isValidComponent(item.key()) || !zv::path::stat(zv::path::join(folder, item.key()), entry) ||
            entry.isDirectory)
          return;
      }
      ui().ViewFile(folder, item.key(), item.key());
    } else if (tag == "queueitems") {
      const QueueNode* queue = FindQueueNode(node);
      if (!queue || !zv::names::isValidComponent(item.key())) return;
      frmMessageDetails::DisplayMessage(ui(), server, zv::path::join(QueueFolder(*queue, server), item.key()),
                                        definition_.details);
    }
  });
}

// ---- Menus, verbs and the sheet.

void ServiceExtension::Views_AddTopMenuItems(View&, Selection& selection, ContextMenu& menu) {
  ReportErrors(ui(), {.prefix = "Err (Views_AddTopMenuItems): ", .title = definition_.library}, [&] {
    if (!IsTopNodeSelection(selection)) return;
    const std::string server = GetField(selection.firstScopeItem()->key(), "\t", 2);
    Menu& services = this->menu(definition_.menu);
    MenuItem& start = services["mnuStartService"];
    MenuItem& stop = services["mnuStopService"];
    if (IsRemoteHost(server)) {
      // The dialog acts on this machine only.
      start.setActive(false);
      stop.setActive(false);
    } else {
      const int32_t state = definition_.stateOnAdministeredServer
                                ? GetServiceStateOnHost(services_, definition_.serviceName, server)
                                : GetServiceState(services_, definition_.serviceName);
      if (state == 1) {
        start.setActive(true);
        stop.setActive(false);
      } else if (state == 4) {
        start.setActive(false);
        stop.setActive(true);
      } else if (state == 7) {
        start.setActive(false);
        stop.setActive(false);
      }
    }
    menu.AddMenu(services);
  });
}

void ServiceExtension::mnuStartService_Click(bool start) {
  frmServiceRefresh::MonitorService(ui(), services_, definition_.serviceDisplayName, definition_.serviceName, start,
                                    boxStyle());
}

void ServiceExtension::Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) {
  ReportErrors(ui(), {.prefix = "Views_Select: ", .title = definition_.library}, [&] {
    const auto type = selection.type();
    if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) && selected &&
        view.scopePaneItem())
      verbs.enable(Verb::Refresh);
    if (IsTopNodeSelection(selection)) verbs.enable(Verb::Properties);
    if (type == Selection::Type::SingleListItem || type == Selection::Type::MultipleListItems) {
      ScopeItem* shown = view.scopePaneItem();
      // Log files of this machine only; queue items are never deleted.
      if (shown && beginsWith(shown->nodeType().name, "nodLog") && !IsRemoteHost(ServerOf(*shown)))
        verbs.enable(Verb::Delete);
    }
  });
}

void ServiceExtension::Views_QueryPagesFor(View&, Selection& selection, bool& hasPages) {
  ReportErrors(ui(), {.prefix = "Views_QueryPagesFor: ", .title = definition_.library}, [&] {
    hasPages = IsTopNodeSelection(selection) && !definition_.pages.empty();
  });
}

void ServiceExtension::Views_CreatePropertyPages(View&, Selection& selection, PropertySheet& sheet) {
  ReportErrors(ui(), {.prefix = "Views_CreatePropertyPages: ", .title = definition_.library}, [&] {
    if (!IsTopNodeSelection(selection)) return;
    auto context = std::make_shared<clsPPG>();
    context->Domain = GetField(selection.firstScopeItem()->key(), "\t", 2);
    if (definition_.resetPOPDone) context->POPDone = false;
    for (const PageDef& page : definition_.pages) sheet.AddPage(page.make(*this), page.title, context);
  });
}

void ServiceExtension::Views_Delete(View& view, Selection& selection) {
  ReportErrors(ui(), {.prefix = "Views_Delete:", .title = definition_.library}, [&] {
    ScopeItem* shown = view.scopePaneItem();
    if (!shown || !beginsWith(shown->nodeType().name, "nodLog")) return;
    const std::string node = shown->nodeType().name;
    const std::string server = ServerOf(*shown);
    if (IsRemoteHost(server)) return;
    const auto type = selection.type();
    if (type == Selection::Type::SingleListItem) {
      if (ui().MsgBox("Are you sure you want to delete this log file?", MsgButtons::YesNo, MsgIcon::Warning,
                      definition_.library) != MsgAnswer::Yes)
        return;
      std::string path;
      if (DeleteLogFile(node, selection.firstListItem()->text, path, server) == 1) {
        if (this->view().resultView()) this->view().Refresh();
      } else if (definition_.deleteMessageWithPath) {
        ui().MsgBox("Unable to delete the log file: " + path, MsgButtons::Ok, MsgIcon::None, definition_.library);
      } else {
        ui().MsgBox("Unable to delete log file.", MsgButtons::Ok, MsgIcon::None, definition_.library);
      }
      return;
    }
    if (type != Selection::Type::MultipleListItems) return;
    if (ui().MsgBox("Are you sure you wish to delete these log files?", MsgButtons::OkCancel, MsgIcon::None,
                    "Delete") != MsgAnswer::Ok)
      return;
    bool failed = false;
    for (const auto& item : selection.listItems()) {
      std::string path;
      if (DeleteLogFile(node, item->key(), path, server) != 1) failed = true;
    }
    if (failed)
      ui().MsgBox("Could not delete all the log files you selected. They may be in use.", MsgButtons::Ok,
                  MsgIcon::None, definition_.library);
    if (this->view().resultView()) this->view().Refresh();
  });
}

void ServiceExtension::Views_Refresh(View&, Selection& selection) {
  ReportErrors(ui(), {.prefix = "Views_Refresh: ", .title = definition_.library}, [&] {
    const auto type = selection.type();
    if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) &&
        view().scopePaneItem())
      view().Refresh();
  });
}

}  // namespace zv::console::ext

// The service extension frame: the snap-in class every service extension
// library (ZVAdminPOPS, ZVAdminIMAP, ZVAdminSF, ZVAdminHTTPMail, ZVAdminMTA;
// the content filter and POP retrieval extensions build on it too) makes
// from one ExtensionDefinition, the row of its service.
//
// ATTACHING. Registered as a name-space extension of a console node type
// (Services, Connectors, Agents: console_node_types.h), the extension adds
// its top node below that node when the console expands it, keyed
// "<top node> TAB <server>", the server being the node's SERVER_NAME (""
// without one); a definition with a parent display name adds nothing below
// a node of another name ("Trying to add extension to incorrect ScopeNode:
// <name>"). The nodes of the definition come with it. Every node works on
// the server of its own top node's key (serverOf), not on the server last
// expanded.
//
// LISTS. A log node lists its folder (a value of the service key, read for
// the node's server) through ListLocalFolder, or for a remote server through
// ListRemoteFolder (ZVAOSP.Messages), with its prefix, icon "4", tag
// "logitems", sorted on the Date column, newest first. A queue node lists
// <Connector Root Directory>/<connector>/inbound (outgoing): here every
// command file, tag "queueitems", sizes from messages/, in folder order;
// remotely the ".MAI" entries, tag "logitems". Columns sort by the first
// letter of their key (list_compare.h).
//
// ROWS. A double click on a log row of this machine opens the file in the
// read-only viewer by the row's key inside the node's folder (the variant
// with list tags first tests that it still exists: a vanished file does
// nothing); on a queue row the "Messages" dialog (message_details.h); for a
// remote server nothing. Delete takes log rows of this machine only, after
// "Are you sure you want to delete this log file?" (several: "Are you sure
// you wish to delete these log files?"), and lists the folder again; queue
// rows are never deleted.
//
// MENU AND SHEET. The top node's menu holds Start and Stop (the "Service
// Control" dialog, on this machine; inactive for a remote server), active by
// the service's state: stopped Start only, running Stop only, paused neither,
// any other state (not installed) leaves them as they were. Its sheet holds
// the definition's pages, each with a new clsPPG shared by the sheet, Domain
// the node's server (POPDone reset where the definition says).
//
// Every handler catches its own errors and shows "<handler>: <description>"
// (the Part's texts).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/common/extension_messages.h"
#include "admin/common/message_details.h"
#include "admin/console/mod_services.h"
#include "admin/console/page_context.h"
#include "admin/services/frame/service_registry.h"
#include "admin/services/frame/service_settings.h"
#include "platform/console/console.h"

namespace zv::console::ext {

class ServiceExtension;

struct FrameNode {
  std::string name;  // node type name, also its key below the top node
  std::string displayName;
  std::string guid;
  std::string view;  // its list view definition
  std::vector<std::string> children{};
  std::string icon{};  // "" for the frame's own (top "1", others "3")
};

// Which folder of the view's logging settings a log node lists.
enum class LogKind { Activity, Debug, W3C };

struct LogNode {
  std::string node;    // nodLogPOPActivity
  std::string prefix;  // "POP-Activity"
  LogKind folder;      // its folder value of the service key
};

struct QueueNode {
  std::string node;       // nodSFInbound
  std::string connector;  // "SF"
  bool outgoing = false;
};

// A page of the top node's sheet: its tab title and how it is made.
struct PageDef {
  std::string title;
  std::function<std::unique_ptr<PropertyPage>(const ServiceExtension&)> make;
};

enum class Winsock { Never, AtLoad, WhenEnabled };

// The two kinds of list of an extension: a node list (one column "Name",
// the node's children, not sorted) and a file list ("Filename" t1, "Size"
// n2, "Date" d3; sorted on Date, newest first; several rows at a time).
ListViewDef NodeListView(std::string name, std::string itemTypeGuid);
ListViewDef FileListView(std::string name, std::string itemTypeGuid);

struct ExtensionDefinition {
  std::string library{};            // "ZVAdminPOPS", the title of its plain boxes
  std::string topNode{};            // "nodPOPS"
  std::string parentDisplayName{};  // "Connectors"; "" adds below any node
  std::vector<FrameNode> nodes{};   // the top node first
  std::vector<ListViewDef> views{};
  std::string menu = "mnuServices";
  std::string serviceName{};         // "ZVPOPS"
  std::string serviceDisplayName{};  // "Zelvane POP3 Service"
  // For a service the suite does not have: the views' description line on a
  // machine where it is not installed (the outgoing queue's own, when given).
  std::string notInstalledNote{};
  std::string notInstalledQueueNote{};
  const ServiceSchema* schema = nullptr;
  RegistryVariant registry = kServiceRegistry;
  std::vector<LogNode> logs{};
  std::vector<QueueNode> queues{};
  MessageDetailsVariant details = kLocalTimeDetails;
  bool stateOnAdministeredServer = false;  // the menu asks GetServiceStateOnHost
  Winsock winsock = Winsock::Never;
  bool expandErrorWithNumber = false;  // "Error expanding snap-in (<n>): ..."
  bool titledServiceBoxes = false;     // the service dialog's boxes titled "Error"
  bool deleteMessageWithPath = true;   // else "Unable to delete log file."
  bool tagWithListTag = false;         // local rows tagged "logitems" TAB path
  bool publishServerName = false;      // SERVER_NAME on its own top node
  bool resetPOPDone = false;
  std::string logIcon = "4";             // the icon of a log file's row
  bool servicesStartInactive = false;    // Start and Stop inactive before a known state
  std::vector<PageDef> pages{};
};

class ServiceExtension : public SnapIn {
 public:
  ServiceExtension(SnapInInfo info, ExtensionDefinition definition,
                   ServiceManager& serviceManager = platformServiceManager());

  const ExtensionDefinition& definition() const { return definition_; }
  // Through the console's message boxes (valid once the snap-in is loaded).
  const ServiceRegistry& registry() const { return registry_; }
  const ServiceSettings& settings() const { return settings_; }
  const ModServices& services() const { return services_; }
  BoxStyle boxStyle() const;

  // The top node of this extension above item (item itself), null when none.
  ScopeItem* TopNodeOf(const ScopeItem& item) const;
  // The server a node administers: field 2 of its top node's key (an
  // extension keyed otherwise says where its server comes from).
  virtual std::string ServerOf(const ScopeItem& item) const;
  // The node's log or queue folder for server ("" for another node).
  const LogNode* FindLogNode(const std::string& node) const;
  const QueueNode* FindQueueNode(const std::string& node) const;
  std::string LogFolder(const std::string& node, const std::string& server) const;
  virtual std::string QueueFolder(const QueueNode& queue, const std::string& server) const;
  // Deletes a file of a log node's folder; 1 when deleted (folder_listing.h).
  int32_t DeleteLogFile(const std::string& node, const std::string& fileName, std::string& fullPath,
                        const std::string& server) const;

  // ---- The frame's handlers.
  void SnapIn_Load() override;
  void SnapIn_Unload() override;
  void ExtensionSnapIn_Expand(const DataObject& data, ScopeItem& node) override;
  void ResultViews_Initialize(ResultView& view) override;
  void ResultViews_CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) override;
  void ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool& defaultAction) override;
  void Views_AddTopMenuItems(View& view, Selection& selection, ContextMenu& menu) override;
  void Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) override;
  void Views_QueryPagesFor(View& view, Selection& selection, bool& hasPages) override;
  void Views_CreatePropertyPages(View& view, Selection& selection, PropertySheet& sheet) override;
  void Views_Delete(View& view, Selection& selection) override;
  void Views_Refresh(View& view, Selection& selection) override;

 protected:
  // A queue node's list (the frame's: every command file here, ".MAI"
  // entries on a remote server).
  virtual void ListQueue(ResultView& view, const QueueNode& queue, const std::string& server);
  // Whether the selection is the top node alone.
  bool IsTopNodeSelection(Selection& selection) const;
  void mnuStartService_Click(bool start);

 private:
  void showError(const std::string& prefix, const std::exception& e);
  // The folder value a log node lists.
  const settings::Setting& folderOf(const LogNode& log) const;

  ExtensionDefinition definition_;
  ServiceRegistry registry_;
  ServiceSettings settings_;
  ModServices services_;
};

}  // namespace zv::console::ext

// The console snap-in Zelvane (ZVAdmin.so): the scope tree of the
// administered server (postoffices with their domains, mailboxes, groups and
// directory; bad mail and quarantine; servers with their connectors, agents,
// services and system nodes), the result lists, menus, taskpads, verbs and
// deletion. Extensions attach to its node types by GUID
// (console_node_types.h).
//
// Nodes and rows are recognised by key and tag only, as the loaders set them:
//   postoffice node     key = name, tag "postoffice", POSTOFFICE_NAME
//   Directory node      key "nodDirectory" TAB postoffice, tag "directory"
//   group node          key postoffice TAB "G" TAB group,
//                       tag "<group>" TAB group TAB postoffice
//   server node         key = name, tag "nodServer", SERVER_NAME
//   Management node     key "nodManagement" TAB server, tag "nodManagement"
//   static nodes        key = node name (nodMachine, nodMailboxes, ...)
// List tags: "mailboxes", "domains", "groupmembers", "directorymembers",
// "services", "servers", "queueitems", "logitems", "managementagents".
//
// The handlers live in one file per concern: zelvane_declarations.cpp (node
// types, views, menus), snapin_lifecycle.cpp, scope_loaders.cpp,
// result_views.cpp, mailbox_list.cpp, list_loaders.cpp, context_menus.cpp,
// menu_commands.cpp, activation_tasks.cpp, selection_refresh.cpp,
// deletion.cpp and property_sheets.cpp.
#pragma once

#include <functional>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "admin/console/bound_object.h"
#include "admin/console/mod_config.h"
#include "admin/console/mod_main.h"
#include "admin/console/mod_registry.h"
#include "admin/console/mod_services.h"
#include "platform/console/console.h"
#include "platform/no_follow.h"
#include "store/api/mail_layout.h"

namespace zv::console {

// The registration of the snap-in (zvadmin_library.cpp).
extern const SnapInInfo kZelvaneSnapIns[1];

class Zelvane : public SnapIn {
 public:
  explicit Zelvane(ServiceManager& serviceManager = platformServiceManager());

  // ---- Console-wide state.
  int32_t VirtualListLimit = 0;
  int32_t MailboxDisplayMethod = 0;
  int32_t MailboxCount = 0;

  // ---- The modules every handler and dialog works through.
  const ModRegistry& registry() const { return registry_; }
  const ModConfig& config() const { return config_; }
  const ModServices& services() const { return services_; }
  // The console's message box for the modules (ShowMessage).
  ShowMessage messageBox();
  // modMain for CurrentHost, its prompts on the console's Ui.
  ModMain operations() { return ModMain(ui(), CurrentHost); }

  // ---- Load, expansion and property changes (snapin_lifecycle.cpp).
  void SnapIn_Load() override;
  void SnapIn_Unload() override;
  void SnapIn_Help() override;
  void ScopeItems_Expand(ScopeItem& item) override;
  void ScopeItems_Help(ScopeItem& item) override;
  void ScopeItems_PropertyChanged(ScopeItem& item, const std::string& data) override;
  void ScopePaneItems_GetResultViewInfo(ScopeItem& item, ScopeItem::ViewKind& kind,
                                        std::string& displayString) override;

  // ---- Result views (result_views.cpp, mailbox_list.cpp, activation_tasks.cpp).
  void ResultViews_Initialize(ResultView& view) override;
  void ResultViews_Activate(ResultView& view) override;
  void ResultViews_Deactivate(ResultView& view, bool& keep) override;
  void ResultViews_Help(ResultView& view, Item* item) override;
  void ResultViews_CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) override;
  void ResultViews_GetVirtualItemDisplayInfo(ResultView& view, ListItem& item) override;
  void ResultViews_GetVirtualItemData(ResultView& view, ListItem& item) override;
  void ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool& defaultAction) override;
  void ResultViews_PropertyChanged(ResultView& view, ListItem& item, const std::string& data) override;
  void ResultViews_TaskClick(ResultView& view, const TaskDef& task) override;

  // ---- Menus, verbs and sheets (context_menus.cpp, selection_refresh.cpp, property_sheets.cpp,
  // deletion.cpp).
  void Views_AddNewMenuItems(View& view, Selection& selection, ContextMenu& menu) override;
  void Views_AddTaskMenuItems(View& view, Selection& selection, ContextMenu& menu) override;
  void Views_AddTopMenuItems(View& view, Selection& selection, ContextMenu& menu) override;
  void Views_AddViewMenuItems(View& view, Selection& selection, ContextMenu& menu) override;
  void Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) override;
  void Views_Refresh(View& view, Selection& selection) override;
  void Views_Delete(View& view, Selection& selection) override;
  void Views_QueryPagesFor(View& view, Selection& selection, bool& hasPages) override;
  void Views_CreatePropertyPages(View& view, Selection& selection, PropertySheet& sheet) override;

  // ---- Scope loaders (scope_loaders.cpp).
  void AddPostOfficesToScope(ScopeItem& node);
  void AddPostOfficeToScope(ScopeItem& node, const std::string& postoffice);
  void AddDirectoryToScope(ScopeItem& node, const std::string& postoffice);
  void AddGroupsToScope(ScopeItem& node, const std::string& postoffice);
  void AddServerToScope(ScopeItem& node, const std::string& server);
  void LoadAgentsList(ResultView& view, const std::string& server);

  // ---- List loaders (mailbox_list.cpp, list_loaders.cpp).
  void LoadMailboxList(ResultView& view, const std::string& postoffice);
  void LoadServicesList(ResultView& view);
  void AddServicesFromRegistry(const std::string& key, ResultView& view);
  void LoadServersList(ResultView& view);
  void LoadDomainsList(ResultView& view, const std::string& postoffice);
  void LoadGroupMembersList(ResultView& view, const std::string& postoffice, const std::string& group);
  void LoadDirectoryList(ResultView& view, const std::string& postoffice);
  void LoadFolderFileList(ResultView& view, const std::string& folder, const std::string& nameFilter,
                          const std::string& icon, const std::string& listTag, bool multiSelect);
  void LoadRemoteMessageList(ResultView& view, const std::string& folder, const std::string& nameSuffix,
                             const std::string& icon, const std::string& listTag, bool multiSelect);

  // ---- Operations of the menus and of deletion (menu_commands.cpp, activation_tasks.cpp,
  // selection_refresh.cpp).
  void DeleteDomain(const std::string& postoffice, const std::string& domain);
  void DeleteGroupMember(const std::string& address, const std::string& group, const std::string& postoffice);
  void RemoveGroupMember(const std::string& address, const std::string& group, const std::string& postoffice);
  void DeleteDirectoryEntry(const std::string& displayName, const std::string& mailAddress,
                            const std::string& postoffice);
  void StartAllServices();
  void StopAllServices();
  void ShowAgentSettings(const std::string& itemTag);
  void DeliverQuarantineItems(Selection& selection, bool processFilters);
  void RefreshScopeItem(ScopeItem& item);

  // The name the result views test: the key, "Zelvane" for the static node.
  static std::string nodeName(const ScopeItem& item);
  // The system's temporary folder, ending with "/" (where the diagnostic
  // utility writes its report).
  static std::string temporaryFolder();
  // The diagnostic report the Diagnose node shows.
  static std::string diagnosticReportPath();

 private:
  void declare();
  void wireMenus();
  // Shows the current scope pane item's view again (its loaders run again).
  void refreshView();
  void fillPostOfficeNode(ScopeItem& item, const std::string& name, int32_t status);
  void prepareMailboxList(ResultView& view, const std::string& postoffice);
  // The mail roots a mailbox row is measured from, read once for a list.
  struct MailboxRowRoots {
    std::optional<zv::store::MailLayout> layout;  // of the mail root setting; none without one
    std::string walked;                           // the resolved root the walks start from
    zv::nofollow::Folder walkedFolder;            // walked, opened for the list
    bool read = false;       // false: each row reads them itself
  };
  MailboxRowRoots mailboxRowRoots() const;
  void fillMailboxRow(ListItem& row, BoundObject& mailbox, BoundObject& option, const std::string& postoffice,
                      const MailboxRowRoots& roots, bool withData, bool virtualRow);
  void fillVirtualRow(ResultView& view, ListItem& row, bool withData);
  void loadServerFolder(ResultView& view, const std::string& folder, const std::string& icon,
                        const std::string& listTag);
  void runDiagnosticUtility(bool send);
  void showUpgradePage(ScopeItem& machine);
  // The current view's property sheet for a scope item (its pages and the
  // extensions').
  void openSheet(const std::string& title, ScopeItem& item);
  bool refuseOnRemoteHost(const std::string& what);

  // ---- Deletion of mailboxes, postoffices and groups (deletion.cpp).
  void deleteMailboxRow(ListItem& item);
  void deletePostofficeNode(ScopeItem& node);
  void deleteGroupNode(ScopeItem& node);

  // ---- Menu commands (menu_commands.cpp).
  void postOfficeAdd();
  void setPostOfficeStatus(Selection& selection, bool enable);
  void setMailboxStatus(Selection& selection, bool enable);
  void setDomainStatus(Selection& selection, bool enable);
  void setGroupStatus(Selection& selection, bool enable);
  void groupMemberAdd(Selection& selection);
  void groupImportMembers(Selection& selection);
  void dirMemberAdd(Selection& selection);
  void editDirectoryMember(Selection& selection);
  void directoryImport(Selection& selection);
  void blockedAddressAdd();
  void quarantineProcessSelected(Selection& selection);
  void quarantineProcessAll();
  void connectToCluster();
  void addZelvaneHost();
  void serviceCommand(Selection& selection, bool start);
  void restartServices();
  void managementService(bool start);
  void setAgentEnabled(Selection& selection, bool enable);
  void sendDiag();
  void collectServices(std::string& displayNames, std::string& shortNames);
  // Each service the services object of CurrentHost lists (short name,
  // display name, status), with the message when it lists none.
  void forEachRemoteService(const std::function<void(const std::string&, const std::string&, int32_t)>& each);
  void monitorServices(const std::string& displayNames, const std::string& shortNames, bool start);

  ModRegistry registry_;
  ModConfig config_;
  ModServices services_;
  // The virtual mailbox list's positional cursor and the postoffice its
  // last reset was for.
  std::unique_ptr<BoundObject> VirtualMailboxCursor;
  std::string cursorPostoffice_;
};

}  // namespace zv::console

// What the menu items do: the commands on configuration objects, the
// service and tool commands, and the delete operations the Delete verb
// calls for domains, group members and directory entries.
#include "admin/console/address_text.h"
#include "admin/console/console_node_types.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/console/queue_items.h"
#include "admin/console/service_control_dialog.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "common/service_names.h"
#include "platform/automation/automation_error.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console {

using text::tabField;

namespace {

// The postoffice of a group node: the display name of its grandparent.
std::string groupPostoffice(const ScopeItem& group) {
  const ScopeItem* groups = group.parent();
  const ScopeItem* postoffice = groups ? groups->parent() : nullptr;
  return postoffice ? postoffice->displayName : "";
}

std::string parentName(const ScopeItem& item) { return item.parent() ? item.parent()->displayName : ""; }

std::string errorNumber(const std::exception& e) {
  if (auto* console = dynamic_cast<const ConsoleError*>(&e)) return std::to_string(console->number());
  if (auto* automation = dynamic_cast<const automation::AutomationError*>(&e))
    return std::to_string(automation->info().number);
  return "0";
}

}  // namespace

void Zelvane::wireMenus() {
  auto on = [this](const char* menuName, const char* itemName, std::function<void(Selection&)> handler) {
    menu(menuName)[itemName].onClick = std::move(handler);
  };
  // An error a command does not catch itself: the console reports it.
  on("mnuPostofficeNode", "mnuPostOfficeAdd", [this](Selection&) { postOfficeAdd(); });
  on("mnuMailboxNode", "mnuMailboxAdd", [this](Selection& s) {
    ReportErrors(ui(), {}, [&] {
      openSheet("Mailbox", *s.firstScopeItem());
    });
  });
  on("mnuDomainsNode", "mnuDomainAdd", [this](Selection& s) {
    ReportErrors(ui(), {}, [&] {
      openSheet("Domain", *s.firstScopeItem());
    });
  });
  on("mnuGroupsNode", "mnuGroupAdd", [this](Selection& s) {
    ReportErrors(ui(), {.prefix = "Error loading group page: "}, [&] {
      openSheet("Group", *s.firstScopeItem());
    });
  });
  on("mnuMailbox", "mnuMailboxSendMessage", [this](Selection& s) {
    ListItem& item = *s.firstListItem();
    frmEmailUsers::SendMail(*this, item.tag, item.key());
  });
  on("mnuGroupNode", "mnuGroupMemberAdd", [this](Selection& s) { groupMemberAdd(s); });
  on("mnuGroupTasks", "mnuGroupImportMembers", [this](Selection& s) { groupImportMembers(s); });
  on("mnuDirectory", "mnuDirMemberAdd", [this](Selection& s) { dirMemberAdd(s); });
  on("mnuDirectoryEdit", "mnuEditDirectoryMember", [this](Selection& s) { editDirectoryMember(s); });
  on("mnuDirectoryTasks", "mnuDirectoryImport", [this](Selection& s) { directoryImport(s); });
  on("mnuBlockedAddresses", "mnuBlockedAddressAdd", [this](Selection&) { blockedAddressAdd(); });

  auto postofficeCommand = [this](void (*dialog)(Zelvane&, const std::string&, const std::string&), bool caught) {
    return [this, dialog, caught](Selection& s) {
      const std::string postoffice = s.firstScopeItem()->displayName;
      if (!caught) return dialog(*this, postoffice, CurrentHost);
      ReportErrors(ui(), {}, [&] {
        dialog(*this, postoffice, CurrentHost);
      });
    };
  };
  on("mnuPostOfficeTasks", "mnuImportWindowsUsers", postofficeCommand(&frmImportUsers::ImportUsers, true));
  on("mnuPostOfficeTasks", "mnuImportUsers", postofficeCommand(&frmImportTXTUsers::ImportUsers, false));
  // The quotas of the administered host's mailboxes.
  on("mnuPostOfficeTasks", "mnuSetQuotas", postofficeCommand(&frmSetQuota::SetQuotas, false));
  on("mnuPostOfficeTasks", "mnuExportUsers", [this](Selection& s) {
    ReportErrors(ui(), {}, [&] {
      frmExportUsers::ExportUsers(*this, s.firstScopeItem()->displayName);
    });
  });
  on("mnuPostOfficeTasks", "mnuDeleteMessages", [this](Selection& s) {
    ReportErrors(ui(), {}, [&] {
      frmDeleteMessages::DeleteMessages(*this, s.firstScopeItem()->displayName, "");
    });
  });
  on("mnuPostOfficeTasks", "mnuEmailPOUsers",
     [this](Selection& s) { frmEmailUsers::SendMail(*this, s.firstScopeItem()->displayName, ""); });

  on("mnuQuarantine", "mnuQuarantineProcessSelected", [this](Selection& s) { quarantineProcessSelected(s); });
  on("mnuQuarantine", "mnuQuarantineProcessAll", [this](Selection&) { quarantineProcessAll(); });
  on("mnuClusterConnect", "mnuConnecttoCluster", [this](Selection&) { connectToCluster(); });
  on("mnuAddHost", "mnuAddZelvaneHost", [this](Selection&) { addZelvaneHost(); });

  on("mnuPostOffice", "mnuPostOfficeEnable", [this](Selection& s) { setPostOfficeStatus(s, true); });
  on("mnuPostOffice", "mnuPostOfficeDisable", [this](Selection& s) { setPostOfficeStatus(s, false); });
  on("mnuMailbox", "mnuMailboxEnable", [this](Selection& s) { setMailboxStatus(s, true); });
  on("mnuMailbox", "mnuMailboxDisable", [this](Selection& s) { setMailboxStatus(s, false); });
  on("mnuDomain", "mnuDomainEnable", [this](Selection& s) { setDomainStatus(s, true); });
  on("mnuDomain", "mnuDomainDisable", [this](Selection& s) { setDomainStatus(s, false); });
  on("mnuGroup", "mnuGroupEnable", [this](Selection& s) { setGroupStatus(s, true); });
  on("mnuGroup", "mnuGroupDisable", [this](Selection& s) { setGroupStatus(s, false); });

  on("mnuServices", "mnuStartService", [this](Selection& s) { serviceCommand(s, true); });
  on("mnuServices", "mnuStopService", [this](Selection& s) { serviceCommand(s, false); });
  auto all = [this](bool start) {
    return [this, start](Selection&) {
      if (start) StartAllServices();
      else StopAllServices();
      refreshView();
    };
  };
  on("mnuServices", "mnuStartAllServices", all(true));
  on("mnuServices", "mnuStopAllServices", all(false));
  on("mnuAllServices", "mnuStartServices", all(true));
  on("mnuAllServices", "mnuStopServices", all(false));
  on("mnuAllServices", "mnuRestartServices", [this](Selection&) { restartServices(); });
  on("mnuManagementService", "mnuManagementServiceStart", [this](Selection&) { managementService(true); });
  on("mnuManagementService", "mnuManagementServiceStop", [this](Selection&) { managementService(false); });

  on("mnuAgents", "mnuAgentsEnable", [this](Selection& s) { setAgentEnabled(s, true); });
  on("mnuAgents", "mnuAgentsDisable", [this](Selection& s) { setAgentEnabled(s, false); });
  on("mnuDiag", "mnuSendDiag", [this](Selection&) { sendDiag(); });
}

void Zelvane::postOfficeAdd() {
  std::string name;
  if (!frmNewPostOffice::CreateNewPostOffice(*this, name)) return;
  ScopeItem* postoffices = FindScopeItem("nodPostOffices");
  if (postoffices && postoffices->expanded()) AddPostOfficeToScope(*postoffices, name);
}

void Zelvane::setPostOfficeStatus(Selection& selection, bool enable) {
  ReportErrors(ui(), {}, [&] {
    ScopeItem& node = *selection.firstScopeItem();
    if (enable) operations().EnablePostoffice(node.displayName);
    else operations().DisablePostoffice(node.displayName);
    // The postoffice nodes are made again from the server's list.
    ScopeItem* postoffices = node.parent();
    if (view().scopePaneItem() && postoffices) {
      postoffices->RemoveChildren();
      console().Expand(*postoffices);
    }
  });
}

void Zelvane::setMailboxStatus(Selection& selection, bool enable) {
  ListItem& item = *selection.firstListItem();
  if (enable) operations().EnableMailbox(item.tag, item.key());
  else operations().DisableMailbox(item.tag, item.key());
  refreshView();
}

void Zelvane::setDomainStatus(Selection& selection, bool enable) {
  ReportErrors(ui(), {}, [&] {
    ListItem& item = *selection.firstListItem();
    if (enable) operations().EnableDomain(item.tag, item.text);
    else operations().DisableDomain(item.tag, item.text);
    refreshView();
  });
}

void Zelvane::setGroupStatus(Selection& selection, bool enable) {
  try {
    ScopeItem& group = *selection.firstScopeItem();
    const std::string postoffice = groupPostoffice(group);
    if (enable) operations().EnableGroup(group.displayName, postoffice);
    else operations().DisableGroup(group.displayName, postoffice);
    // The group nodes are made again for the postoffice.
    if (ScopeItem* groups = group.parent()) {
      groups->RemoveChildren();
      console().Expand(*groups);
    }
  } catch (const std::exception&) {
  }
}

void Zelvane::groupMemberAdd(Selection& selection) {
  ReportErrors(ui(), {}, [&] {
    ScopeItem& group = *selection.firstScopeItem();
    const std::string postoffice = groupPostoffice(group);
    bool refresh = false;
    const std::string address = frmGroupMember::GetAddress(*this, postoffice, group.displayName, refresh);
    if (!address.empty()) operations().AddGroupMember(address, group.displayName, postoffice);
    if (!address.empty() || refresh) refreshView();
  });
}

void Zelvane::groupImportMembers(Selection& selection) {
  ScopeItem& group = *selection.firstScopeItem();
  frmImportMembers::ImportMembers(*this, group.displayName, groupPostoffice(group));
  refreshView();
}

void Zelvane::dirMemberAdd(Selection& selection) {
  try {
    if (frmDirectoryEntry::AddDirectoryMember(*this, "Add", CurrentHost, "", parentName(*selection.firstScopeItem()),
                                              ""))
      refreshView();
  } catch (const std::exception&) {
  }
}

void Zelvane::editDirectoryMember(Selection& selection) {
  const std::string& tag = selection.firstListItem()->tag;
  if (frmDirectoryEntry::AddDirectoryMember(*this, "Edit", CurrentHost, "", tabField(tag, 2), tabField(tag, 4)))
    refreshView();
}

void Zelvane::directoryImport(Selection& selection) {
  try {
    if (frmDirectoryImport::Import(*this, CurrentHost, parentName(*selection.firstScopeItem()))) refreshView();
  } catch (const std::exception&) {
  }
}

void Zelvane::blockedAddressAdd() {
  const std::string address =
      frmRedirectionAddress::GetAddress(*this, "Enter an email-address to block:", "Block address");
  if (!address.empty()) {
    BoundObject map("ZVAOAM.AddressMap", CurrentHost);
    map.setText("Account", "SYSTEM");
    map.setText("DestinationAddress", "[SF:SYSTEM/BLOCKED]");
    map.setText("Scope", "");
    map.setText("SourceAddress", SMTPAddressOf(address));
    map.setNumber("Status", 2);
    map.call("AddAddressMap");
  }
  refreshView();
}

void Zelvane::monitorServices(const std::string& displayNames, const std::string& shortNames, bool start) {
  frmServiceRefresh::MonitorService(ui(), services_, CurrentHost, displayNames, shortNames, start);
}

void Zelvane::collectServices(std::string& displayNames, std::string& shortNames) {
  // "LOCALHOST" counts as another host here: its services come from the
  // services object.
  if (CurrentHost.empty()) {
    CollectAllServices(services_, shortNames, displayNames);
    return;
  }
  forEachRemoteService([&](const std::string& shortName, const std::string& displayName, int32_t) {
    shortNames += (shortNames.empty() ? "" : ";") + shortName;
    displayNames += (displayNames.empty() ? "" : ";") + displayName;
  });
}

void Zelvane::forEachRemoteService(
    const std::function<void(const std::string&, const std::string&, int32_t)>& each) {
  BoundObject services("ZVAOSO.Services", CurrentHost);
  auto filter = [&] {
    services.setText("ShortName", "");
    services.setText("DisplayName", "");
    services.setNumber("Status", -1);
  };
  filter();
  int32_t found = services.call("FindFirstService");
  if (found != 1) ui().MsgBox("There are no Zelvane services detected on the remote server.");
  while (found == 1) {
    each(services.text("ShortName"), services.text("DisplayName"), services.number("Status"));
    filter();
    found = services.call("FindNextService");
  }
}

void Zelvane::StartAllServices() {
  std::string displayNames, shortNames;
  collectServices(displayNames, shortNames);
  monitorServices(displayNames, shortNames, true);
}

void Zelvane::StopAllServices() {
  // The same order as starting: nothing is reversed.
  std::string displayNames, shortNames;
  collectServices(displayNames, shortNames);
  monitorServices(displayNames, shortNames, false);
}

void Zelvane::restartServices() {
  StopAllServices();
  WaitSeconds(ui(), 3);
  StartAllServices();
  refreshView();
}

void Zelvane::serviceCommand(Selection& selection, bool start) {
  ListItem& item = *selection.firstListItem();
  monitorServices(item.text, item.key(), start);
  refreshView();
}

void Zelvane::managementService(bool start) { monitorServices("Zelvane Management Service", zv::services::kManagementService, start); }

void Zelvane::quarantineProcessSelected(Selection& selection) {
  const int32_t answer = frmProcessQuarantine::Query(*this);
  if (answer == 1) DeliverQuarantineItems(selection, false);
  if (answer == 2) DeliverQuarantineItems(selection, true);
}

void Zelvane::quarantineProcessAll() {
  const int32_t answer = frmProcessQuarantine::Query(*this);
  if (answer != 1 && answer != 2) return;
  if (refuseOnRemoteHost("delivered")) return;
  const std::string source = config_.text(Setting::QuarantineDirectory, CurrentHost);
  const std::string target = config_.getSMTPInboundDirectory(CurrentHost);
  bool failed = false;
  if (!source.empty() && !target.empty()) {
    for (const zv::path::DirEntry& file : zv::path::list(zv::path::resolve(zv::path::toNative(source)))) {
      if (file.isDirectory) continue;
      const std::string commandFile = zv::path::join(source, file.name);
      const bool ok = answer == 1 ? requeueQuarantinedMessageUnfiltered(commandFile, target)
                                  : requeueQuarantinedMessage(commandFile, target);
      if (!ok) failed = true;
    }
  }
  if (failed) ui().MsgBox("Error processing one or more of the files you have selected.");
  refreshView();
}

void Zelvane::connectToCluster() {
  ReportErrors(ui(), {.prefix = "Error connecting to cluster: "}, [&] {
    if (!frmLogin::LoginToCluster(*this)) return;
    ScopeItem& root = console().root();
    root.RemoveChildren();
    ScopeItem& machine = AddScopeItem(root, "nodMachine", "nodMachine");
    machine.data.SetData(CurrentHost, nodetypes::kServerName);
    AddScopeItem(root, "nodServers", "nodServers");
    BoundObject server("ZVAOSV.Server", CurrentHost);
    server.setNumber("Port", -1);
    server.setText("Address", "");
    server.setText("DisplayName", "");
    server.setNumber("Status", -1);
    if (server.call("FindFirstServer") == 0) {
      // A cluster without servers gets the host logged in to.
      server.setNumber("Port", -1);
      server.setText("Address", CurrentHost);
      server.setText("DisplayName", CurrentHost);
      server.setNumber("Status", 1);
      server.call("addserver");
    }
  });
}

void Zelvane::addZelvaneHost() {
  try {
    const std::string host = frmAddHost::AddHost(*this);
    if (host.empty()) return;
    BoundObject server("ZVAOSV.Server", CurrentHost);
    server.setText("Address", host);
    server.setText("DisplayName", host);
    server.setNumber("Port", -1);
    server.setNumber("Status", 1);
    server.call("addserver");
    if (ScopeItem* servers = FindScopeItem("nodServers")) AddServerToScope(*servers, host);
  } catch (const std::exception& e) {
    ui().MsgBox("Error adding host (" + errorNumber(e) + "): " + e.what());
  }
}

void Zelvane::setAgentEnabled(Selection& selection, bool enable) {
  ReportErrors(ui(), {}, [&] {
    const std::string agent = tabField(selection.firstListItem()->tag, 1);
    Setting setting;
    if (agent == "agent-quotanotification") setting = Setting::QuotaAgentEnabled;
    else if (agent == "agent-mailboxcleanup") setting = Setting::MailboxCleanEnabled;
    else {
      refreshView();
      return;
    }
    config_.setNumber(setting, enable ? 1 : 0, CurrentHost);
    ui().MsgBox("This change requires a restart of the Zelvane Management service before it becomes active.",
                MsgButtons::Ok, MsgIcon::Information, "Warning");
    refreshView();
  });
}

void Zelvane::sendDiag() {
  if (ui().MsgBox("This will send your diagnostic output to Zelvane support. You only need to do this if \r\n"
                  "sending in a support request, or if requested by our support staff. Do you wish to send?",
                  MsgButtons::OkCancel, MsgIcon::None, "Send Report") != MsgAnswer::Ok)
    return;
  // The program would run here at the other host's path.
  if (IsRemoteHost(CurrentHost)) {
    ui().MsgBox("Diagnostic Utility can only be run locally.");
    return;
  }
  runDiagnosticUtility(true);
}

// ---- Delete operations ----------------------------------------------------

void Zelvane::DeleteDomain(const std::string& postoffice, const std::string& domain) {
  if (ui().MsgBox("Are you sure you wish to delete the domain? This will remove the mappings for the mailboxes that "
                  "use this domain.",
                  MsgButtons::YesNo, MsgIcon::Error, "Delete") != MsgAnswer::Yes)
    return;
  ReportErrors(ui(), {}, [&] {
    BoundObject record("ZVAOSM.Domain", CurrentHost);
    record.setText("AccountName", postoffice);
    record.setText("DomainName", domain);
    record.setText("DomainRedirectionHosts", "");
    record.setNumber("DomainRedirectionStatus", -1);
    record.setNumber("Status", -1);
    record.call("RemoveDomain");
    BoundObject map("ZVAOAM.AddressMap", CurrentHost);
    map.setText("Account", postoffice);
    map.setText("DestinationAddress", "");
    map.setText("Scope", "");
    map.setText("SourceAddress", "[SMTP:*@" + domain + "]");
    map.call("RemoveAddressMap");
    BoundObject blacklist("ZVAOSM.Blacklist", CurrentHost);
    blacklist.setText("Account", postoffice);
    blacklist.setText("BannedDomainName", "");
    blacklist.setNumber("Status", -1);
    blacklist.setText("TargetDomainName", domain);
    blacklist.call("RemoveBlacklist");
  });
}

void Zelvane::RemoveGroupMember(const std::string& address, const std::string& group, const std::string& postoffice) {
  ReportErrors(ui(), {.prefix = "Error (GroupMemberDelete): "}, [&] {
    BoundObject member("ZVAOPO.GroupMember", CurrentHost);
    member.setText("Address", address);
    member.setText("Mailbox", group);
    member.setText("Postoffice", postoffice);
    member.call("RemoveGroupMember");
  });
}

void Zelvane::DeleteGroupMember(const std::string& address, const std::string& group, const std::string& postoffice) {
  ReportErrors(ui(), {.prefix = "Error (GroupMemberDelete): "}, [&] {
    if (ui().MsgBox("Are you sure you wish to delete this group member?", MsgButtons::OkCancel, MsgIcon::None,
                    "Delete") == MsgAnswer::Ok) {
      BoundObject member("ZVAOPO.GroupMember", CurrentHost);
      member.setText("Address", address);
      member.setText("Mailbox", group);
      member.setText("Postoffice", postoffice);
      member.call("RemoveGroupMember");
    }
    refreshView();
  });
}

void Zelvane::DeleteDirectoryEntry(const std::string& displayName, const std::string& mailAddress,
                                   const std::string& postoffice) {
  ReportErrors(ui(), {.prefix = "Error (GroupMemberDelete): "}, [&] {
    if (ui().MsgBox("Are you sure you wish to delete this directory entry?", MsgButtons::OkCancel, MsgIcon::None,
                    "Delete") == MsgAnswer::Ok) {
      BoundObject directory("ZVAODP.Directory", CurrentHost);
      directory.setText("Account", postoffice);
      directory.setText("DirectoryEntryID", "");
      directory.setText("DirectoryLocatorID", "");
      directory.setText("DisplayName", displayName);
      directory.setNumber("EntryType", -1);
      directory.setText("MailAddress",
                        !mailAddress.empty() && mailAddress[0] == '[' ? mailAddress : SMTPAddressOf(mailAddress));
      directory.call("RemoveDirectory");
    }
    refreshView();
  });
}

}  // namespace zv::console

// What the snap-in declares: its node types with their GUIDs, the list
// views with their column keys (the first letter is the sort kind: t text,
// n number, d date), the two taskpads, the URL views and the menus.
#include "admin/console/console_node_types.h"
#include "admin/snapin/zelvane_snapin.h"

namespace zv::console {

namespace nt = nodetypes;

void Zelvane::declare() {
  DeclareStaticNode({.name = "Zelvane", .guid = nt::kZelvane, .displayName = "Zelvane Management", .icon = "25",
                     .defaultView = "lvwMachines", .children = {"nodMachine", "nodServers"}});

  // Children appear in the order listed; the types "not created" are
  // declared but made by nothing.
  DeclareNodeType({.name = "nodMachine", .guid = nt::kMachine, .displayName = "Duzozuvez Uvezadi", .icon = "27",
                   .defaultView = "padMachine", .children = {"nodPostOffices", "nodBadMail", "nodQuarantine"}});
  DeclareNodeType({.name = "nodPostOffices", .guid = nt::kPostOffices, .displayName = "Post Offices", .icon = "28",
                   .defaultView = "lvwPostOffices", .tag = "postoffices", .hasChildren = true});
  DeclareNodeType({.name = "nodBadMail", .guid = nt::kBadMail, .displayName = "Bad Mail", .icon = "1",
                   .defaultView = "lvwBadMail"});
  DeclareNodeType({.name = "nodBlockedAddresses", .guid = nt::kBlockedAddresses, .displayName = "Blocked Addresses",
                   .icon = "9", .defaultView = "lvwBlockedAddresses", .tag = "blockedaddresses"});
  DeclareNodeType({.name = "nodQuarantine", .guid = nt::kQuarantine, .displayName = "Quarantine", .icon = "29",
                   .defaultView = "lvwQuarantine"});
  DeclareNodeType({.name = "nodServers", .guid = nt::kServers, .displayName = "Servers", .icon = "26",
                   .defaultView = "lvwServers", .hasChildren = true});
  DeclareNodeType({.name = "nodPostOffice", .guid = nt::kPostOffice, .displayName = "Unnamed", .icon = "20",
                   .defaultView = "padPostOffice", .children = {"nodDomains", "nodMailboxes", "nodGroups"}});
  DeclareNodeType({.name = "nodDomains", .guid = nt::kDomains, .displayName = "Domains", .defaultView = "lvwDomains",
                   .tag = "domains"});
  DeclareNodeType({.name = "nodMailboxes", .guid = nt::kMailboxes, .displayName = "Mailboxes",
                   .defaultView = "lvwMailboxes", .tag = "mailboxes"});
  DeclareNodeType({.name = "nodGroups", .guid = nt::kGroups, .displayName = "Groups", .defaultView = "lvwGroups",
                   .tag = "groups", .hasChildren = true});
  DeclareNodeType({.name = "nodAddressSummary", .guid = nt::kAddressSummary, .displayName = "Address Summary",
                   .defaultView = "lvwAddressSummary", .tag = "addressmaps"});
  DeclareNodeType({.name = "nodDirectory", .guid = nt::kDirectory, .displayName = "Directory",
                   .defaultView = "lvwDirectory", .tag = "nodDirectory"});
  DeclareNodeType({.name = "nodPubRoot", .guid = nt::kPubRoot, .displayName = "Node66", .icon = "9",
                   .defaultView = "lvwPubRoot"});
  DeclareNodeType({.name = "nodGroup", .guid = nt::kGroup, .displayName = "Unnamed", .icon = "6",
                   .defaultView = "lvwGroupMembers", .tag = "group"});
  DeclareNodeType({.name = "nodServer", .guid = nt::kServer, .displayName = "Node52", .icon = "2",
                   .defaultView = "lvwServer", .tag = "nodServer",
                   .children = {"nodConnectors", "nodAgents", "nodServices", "nodMonitoring"}});
  DeclareNodeType({.name = "nodConnectors", .guid = nt::kConnectors, .displayName = "Connectors",
                   .defaultView = "lvwConnectors", .hasChildren = true});
  DeclareNodeType({.name = "nodAgents", .guid = nt::kAgents, .displayName = "Agents", .defaultView = "lvwAgents",
                   .hasChildren = true});
  DeclareNodeType({.name = "nodServices", .guid = nt::kServices, .displayName = "Services",
                   .defaultView = "lvwServices", .hasChildren = true});
  DeclareNodeType({.name = "nodMonitoring", .guid = nt::kMonitoring, .displayName = "System",
                   .defaultView = "lvwMonitoring", .tag = "nodMonitoring",
                   .children = {"nodDiagnose", "nodMonitoring.nodServices"}});
  DeclareNodeType({.name = "nodDiagnose", .guid = nt::kDiagnose, .displayName = "Diagnose", .icon = "24",
                   .defaultView = "urlDiagnose", .tag = "nodDiagnose"});
  DeclareNodeType({.name = "nodMonitoring.nodServices", .guid = nt::kMonitoringServices, .displayName = "Services",
                   .icon = "22", .defaultView = "lvwnodServices", .tag = "nodServices"});
  DeclareNodeType({.name = "nodQueueDetail", .guid = nt::kQueueDetail, .displayName = "Queue Overview"});
  DeclareNodeType({.name = "nodManagement", .guid = nt::kManagement, .displayName = "Management", .icon = "22",
                   .defaultView = "lvwAgents", .tag = "nodManagement", .children = {"nodManagementLogs"}});
  DeclareNodeType({.name = "nodManagementLogs", .guid = nt::kManagementLogs, .displayName = "Logs", .icon = "13",
                   .defaultView = "lvwManagementLogs", .children = {"nodManagementDebugLog"}});
  DeclareNodeType({.name = "nodManagementDebugLog", .guid = nt::kManagementDebugLog, .displayName = "Debug",
                   .icon = "12", .defaultView = "lvwManagementDebugLog"});

  // The list views in the designer's order. Several share a name: a node's
  // view is the first of its name, whose columns its loader fills.
  DeclareListView({.name = "lvwServices", .itemTypeGuid = nt::kServicesItem, .columns = {{"t1", "Name", 300}}});
  DeclareListView({.name = "lvwMailboxes",
                   .itemTypeGuid = nt::kMailboxItem,
                   .columns = {{"t1", "Mailbox", 140},
                               {"n2", "Disk Usage (bytes)", 120},
                               {"n3", "Inbox Messages", 100},
                               {"t4", "Status", 60},
                               {"n5", "Quota", 80},
                               {"t6", "Friendly Name", 150},
                               {"t7", "Redirection", 500}},
                   .viewMenuText = "View Mailboxes"});
  DeclareListView({.name = "lvwDomains",
                   .itemTypeGuid = nt::kDomainItem,
                   .columns = {{"t1", "Domain Name", 400}, {"t2", "Status", 100}},
                   .tag = "domains",
                   .viewMenuText = "View Domains"});
  DeclareListView({.name = "lvwGroups",
                   .itemTypeGuid = nt::kGroupItem,
                   .columns = {{"tGroup Name", "Group Name", 200},
                               {"tStatus", "Status", 100},
                               {"tExternal Address", "External Address", 200}}});
  DeclareListView({.name = "lvwGroupMembers",
                   .itemTypeGuid = nt::kGroupMemberItem,
                   .columns = {{"t1", "Address", 400}},
                   .tag = "groupmembers",
                   .multiSelect = true});
  DeclareListView({.name = "lvwBadMail",
                   .itemTypeGuid = nt::kBadMailItem,
                   .columns = {{"t1", "Filename", 300}, {"n2", "Size", 100}, {"d3", "Date", 200}},
                   .tag = "logitems"});
  DeclareListView({.name = "lvwPostOffices",
                   .itemTypeGuid = "{0CC0E9AD-5367-40E5-A173-E73774E84BE4}",
                   .columns = {{"PostOffice", "PostOffice", 300}, {"Status", "Status", 100}}});
  DeclareListView({.name = "lvwLogs", .itemTypeGuid = "{8C375843-DF1E-4D89-892A-3EA1E4DAB302}",
                   .columns = {{"t1", "Name", 300}}});
  DeclareListView({.name = "lvwMonitoring", .itemTypeGuid = "{DB93C99A-43A8-4BD2-AAEA-1CEFB425D4C5}",
                   .columns = {{"1", "Name", 300}}});
  DeclareListView({.name = "lvwMachines", .itemTypeGuid = "{365F26B1-0FBC-4FCA-AE57-5739377870D0}",
                   .columns = {{"1", "Name", 300}}});
  DeclareListView({.name = "lvwQueues", .itemTypeGuid = "{3AA40A51-B863-4F9A-AE66-0420D02DCFBD}",
                   .columns = {{"1", "Name", 300}}});
  DeclareListView({.name = "lvwGroups",
                   .itemTypeGuid = "{4A0E1BF3-38F4-40CD-92CC-8AD39B378776}",
                   .columns = {{"t1", "Group", 200}, {"t2", "Status", 200}, {"t3", "Recipient", 200}}});
  DeclareListView({.name = "lvwGroups",
                   .itemTypeGuid = "{07E904BC-E41F-4572-9F77-96B1B0E1F422}",
                   .columns = {{"t1", "Group Name", 200}, {"2", "Status", 200}, {"t3", "Recipient", 200}}});
  DeclareListView({.name = "lvwGroups",
                   .itemTypeGuid = "{90A5F0CA-BD49-4424-B12C-BCA5C8772BE1}",
                   .columns = {{"Group Name", "Group Name", -1}, {"Status", "Status", -1}, {"Recipient", "Recipient", -1}}});
  DeclareListView({.name = "lvwLists",
                   .itemTypeGuid = "{0A44F7B2-8079-4430-A698-97CFD6E48810}",
                   .columns = {{"tList Name", "List Name", 200}, {"tStatus", "Status", 100},
                               {"tDescription", "Description", 400}}});
  DeclareListView({.name = "lvwPostoffices",
                   .itemTypeGuid = nt::kPostofficesItem,
                   .columns = {{"Postoffice", "Postoffice", 300}, {"Status", "Status", 200}}});
  DeclareListView({.name = "lvwServices", .itemTypeGuid = "{2231BBC1-9E8B-4C30-8F22-C97C4940F3E4}",
                   .columns = {{"1", "Name", 300}}});
  DeclareListView({.name = "lvwProviders", .itemTypeGuid = "{AFBB94B0-24D1-42B0-BC34-71117D3D025D}",
                   .columns = {{"1", "Name", 300}}});
  DeclareListView({.name = "lvwAgents",
                   .itemTypeGuid = nt::kAgentsItem,
                   .columns = {{"t1", "Status", 100}, {"t2", "Name", 200}, {"t3", "Description", 500}},
                   .tag = "managementagents"});
  DeclareListView({.name = "lvwConnectors", .itemTypeGuid = "{A7E5116E-E9EC-464D-9879-2EE6E2AD6B2E}",
                   .columns = {{"1", "Name", 300}}});
  DeclareListView({.name = "lvwServer", .itemTypeGuid = "{9DAB472C-40FA-42FF-92CA-90E138176F7C}",
                   .columns = {{"1", "Name", 300}}});
  DeclareListView({.name = "lvwServers", .itemTypeGuid = "{44C5E6F1-E3E2-4734-9EC3-D23748ACD69D}",
                   .columns = {{"1", "Name", 300}}});
  DeclareListView({.name = "lvwnodServices",
                   .itemTypeGuid = nt::kMonitoringServicesItem,
                   .columns = {{"t1", "Service", 200}, {"t2", "Status", 400}}});
  DeclareListView({.name = "lvwAgents", .itemTypeGuid = "{F3FD6FAD-14CC-4DE8-A6DB-51163D75E294}"});
  DeclareListView({.name = "lvwDirectory",
                   .itemTypeGuid = nt::kDirectoryItem,
                   .columns = {{"t1", "Display Name", 300}, {"t2", "Mail Address", 500}}});
  DeclareListView({.name = "lvwAddressSummary",
                   .itemTypeGuid = "{8DCEC111-9500-426E-B50B-193FD305F2A9}",
                   .columns = {{"t1", "Address", 350}, {"t2", "Destination Type", 200}, {"t3", "Destination", 300}}});
  DeclareListView({.name = "lvwPubRoot",
                   .itemTypeGuid = "{E2CD36E4-E465-49E5-8EB4-9C89026BE0CC}",
                   .columns = {{"t1", "Message", 240}, {"d2", "Date", 180}, {"n3", "Size", 100}}});
  DeclareListView({.name = "lvwBlockedAddresses",
                   .itemTypeGuid = "{04D07C2F-CDCB-452F-A392-99E096173D53}",
                   .columns = {{"t1", "Address", 300}, {"t2", "Status", 200}}});
  DeclareListView({.name = "lvwQuarantine",
                   .itemTypeGuid = nt::kQuarantineItem,
                   .columns = {{"t1", "Filename", 300}, {"n2", "Size", 100}, {"d3", "Date", 200}},
                   .tag = "logitems"});
  DeclareListView({.name = "lvwManagementDebugLog",
                   .itemTypeGuid = nt::kDebugLogItem,
                   .columns = {{"t1", "Filename", 300}, {"n2", "Size", 100}, {"d3", "Date", 200}}});
  DeclareListView({.name = "lvwManagementLogs", .itemTypeGuid = "{2AE657EE-64FC-464D-95A0-1A4E4EF1A3E2}"});

  // The address tasks open help topics: nothing is sent off the machine.
  DeclareTaskpad({.name = "padMachine",
                  .title = "Zelvane",
                  .description = "Welcome to Zelvane",
                  .tasks = {{"booksonline", "Books Online", "Use Books Online to answer all your questions about Zelvane",
                             0x73, ""},
                            {"createpostoffice", "Create Postoffice",
                             "Create a Postoffice in order to send and receive email", 0x3A, ""},
                            {"onlinesupport", "Online Support", "Go to Zelvane online support area", 0x54,
                             "zvhelp.chm::/onlinesupport.htm"},
                            {"configuration", "Configuration", "General configuration", 0x66, ""},
                            {"onlinekb", "Online Knowledgebase", "Search the Zelvane Web Knowledgebase", 0x54,
                             "zvhelp.chm::/knowledgebase.htm"},
                            {"emailallusers", "Email all users", "Send an email to every mailbox", 0x2F, ""},
                            {"checkforupgrade", "Check for Upgrade", "Check for an update", 0x5C, ""}}});
  DeclareTaskpad({.name = "padPostOffice",
                  .title = "Zelvane",
                  .description = "Administer the PostOffice",
                  .tasks = {{"CreateDomain", "Create Domain", "Create a domain for this post office", 0x3A, ""},
                            {"CreateMailbox", "Create Mailbox", "Create a mailbox to send & receive email", 0x38, ""},
                            {"CreateGroup", "Create a Group", "Create a mailing list", 0x59, ""},
                            {"ImportUsers", "Import Windows Users", "Import Windows Users", 0x79, ""},
                            {"ImportTXTUsers", "Import Users", "Import users from a text file", 0x79, ""},
                            {"DeleteMessages", "Delete Messages", "Delete Messages", 0x4E, ""},
                            {"EditDefaultMAI", "Edit Default Message",
                             "Edit the default message that is created in a mailbox", 0x2E, ""},
                            {"MailUsers", "Email Users", "Send an email message to everyone in the post office", 0x2F,
                             ""},
                            {"Set Quota", "Set Quota", "Set Quota", 0x2F, ""}}});
  // The diagnose node's address is supplied when it is shown.
  DeclareUrlView({.name = "urlDiagnose", .address = ""});
  DeclareUrlView({.name = "urlQueues", .address = ""});

  DeclareMenu("mnuPostofficeNode", {{"mnuPostOfficeAdd", "Post Office...", ""}});
  DeclareMenu("mnuMailboxNode", {{"mnuMailboxAdd", "Mailbox...", ""}});
  DeclareMenu("mnuDomainsNode", {{"mnuDomainAdd", "Domain...", ""}});
  DeclareMenu("mnuGroupsNode", {{"mnuGroupAdd", "Group...", ""}});
  DeclareMenu("mnuGroupNode", {{"mnuGroupMemberAdd", "Group Member...", ""}});
  DeclareMenu("mnuDirectory", {{"mnuDirMemberAdd", "Directory Member...", ""}});
  DeclareMenu("mnuBlockedAddresses", {{"mnuBlockedAddressAdd", "Blocked address...", ""}});
  DeclareMenu("mnuPostOfficeTasks", {{"mnuImportWindowsUsers", "Import Windows Users...", "Import Windows users"},
                                     {"mnuExportUsers", "Export Users...", "Export users to a text file"},
                                     {"mnuDeleteMessages", "Delete Messages...", ""},
                                     {"mnuEmailPOUsers", "Email Users...", ""},
                                     {"mnuSetQuotas", "Set Quotas...", ""},
                                     {"mnuImportUsers", "Import Users...", ""}});
  DeclareMenu("mnuGroupTasks", {{"mnuGroupImportMembers", "Import Members...", ""}});
  DeclareMenu("mnuAllServices", {{"mnuStartServices", "Start all services", ""},
                                 {"mnuStopServices", "Stop all services", ""},
                                 {"mnuRestartServices", "Restart all services", ""}});
  DeclareMenu("mnuDirectoryTasks", {{"mnuDirectoryImport", "Import directory entries...", ""}});
  DeclareMenu("mnuServices", {{"mnuStartService", "Start", ""},
                              {"mnuStopService", "Stop", ""},
                              {"mnuStopAllServices", "Stop all services", ""},
                              {"mnuStartAllServices", "Start all services", ""}});
  DeclareMenu("mnuMailbox", {{"mnuMailboxDisable", "Disable", ""},
                             {"mnuMailboxEnable", "Enable", ""},
                             {"mnuMailboxSendMessage", "Send email...", ""}});
  DeclareMenu("mnuDomain", {{"mnuDomainEnable", "Enable", ""}, {"mnuDomainDisable", "Disable", ""}});
  DeclareMenu("mnuAgents", {{"mnuAgentsEnable", "Enable", ""}, {"mnuAgentsDisable", "Disable", ""}});
  DeclareMenu("mnuDirectoryEdit", {{"mnuEditDirectoryMember", "Edit", ""}});
  DeclareMenu("mnuQuarantine", {{"mnuQuarantineProcessSelected", "Deliver Selected Emails", ""},
                                {"mnuQuarantineProcessAll", "Deliver All Emails", ""}});
  DeclareMenu("mnuClusterConnect", {{"mnuConnecttoCluster", "Connect to Zelvane Cluster...", ""}});
  DeclareMenu("mnuAddHost", {{"mnuAddZelvaneHost", "Add Host...", ""}});
  DeclareMenu("mnuPostOffice", {{"mnuPostOfficeDisable", "Disable", "Disable the postoffice"},
                                {"mnuPostOfficeEnable", "Enable", "Enable the postoffice"}});
  DeclareMenu("mnuDiag", {{"mnuSendDiag", "Send Diag output to support", ""}});
  DeclareMenu("mnuManagementService", {{"mnuManagementServiceStart", "Start", ""},
                                       {"mnuManagementServiceStop", "Stop", ""}});
  DeclareMenu("mnuGroup", {{"mnuGroupEnable", "Enable", ""}, {"mnuGroupDisable", "Disable", ""}});
}

}  // namespace zv::console

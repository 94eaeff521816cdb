// What the console's extension snap-ins attach to: the node-type GUIDs of the
// console's nodes and list rows, and the data items the console publishes on
// them. An extension registers under a GUID here (SnapInInfo::extends) and
// reads the data items of the node or row it is shown for:
//   SERVER_NAME      the server's name ("localhost" for this machine) on
//                    server nodes and on their Connectors, Agents and
//                    Services nodes (set when those are expanded, before the
//                    extensions expand them); CurrentHost on the machine node
//                    after a cluster login
//   POSTOFFICE_NAME  postoffice TAB host, on postoffice nodes
//   POSITION_DETAIL  postoffice TAB mailbox TAB host, on mailbox list rows
// The host field is empty for this machine; treat empty or "LOCALHOST" in
// any case as this machine. Fields are split at TAB and never quoted.
#pragma once

namespace zv::console::nodetypes {

// The snap-in itself (the console zelvane-admin loads).
inline constexpr char kZelvaneSnapIn[] = "{BFD745FB-83BB-4936-8875-2B1D00F817A1}";

// Scope nodes.
inline constexpr char kZelvane[] = "{7C49CAB2-8673-42D4-9C23-473A841F57D8}";  // the static node
inline constexpr char kMachine[] = "{3B76413A-6AAB-4C74-B19A-5C80DE6181F4}";
inline constexpr char kPostOffices[] = "{5721B774-3372-4479-BD11-9BB65A803920}";
inline constexpr char kBadMail[] = "{3D651BE2-0269-4D87-81FF-F341BC308380}";
inline constexpr char kBlockedAddresses[] = "{ED8997BE-1055-4107-83EA-154BFC3A8372}";
inline constexpr char kQuarantine[] = "{3CC6F8D9-3F7D-4667-82C3-4F895603D9C5}";
inline constexpr char kServers[] = "{9C8981F2-9567-42BC-8F24-3462D8823A5F}";
inline constexpr char kPostOffice[] = "{2272C4D4-7EB1-41A2-BB84-478F42D56AA1}";
inline constexpr char kDomains[] = "{BA185A30-C4B5-4D0C-9AD9-EE67B731D5E9}";
inline constexpr char kMailboxes[] = "{0797F55B-44C0-4921-9263-CB019E3988DE}";
inline constexpr char kGroups[] = "{DDADE6B1-CBB1-4399-91A0-8F2F505292BB}";
inline constexpr char kAddressSummary[] = "{4B281C6A-94F5-4A4B-9296-8342569C2809}";
inline constexpr char kDirectory[] = "{85AB2A16-0560-4A67-84F2-FB46CF7C621E}";
inline constexpr char kPubRoot[] = "{9E29B3EA-DBE5-4170-80EB-C8B98DFA2F88}";
inline constexpr char kGroup[] = "{B54638FF-E05B-4F54-B92C-F49B3FC087D1}";
inline constexpr char kServer[] = "{5FA22DCC-F9D2-40B8-8015-D98C2724F269}";
inline constexpr char kConnectors[] = "{B5EE5C8C-1882-48F6-A29B-42CD24B1192C}";
inline constexpr char kAgents[] = "{DA0AB0DD-2939-4B14-9FAD-EEF0EB580EC2}";
inline constexpr char kServices[] = "{067C2171-7609-4C35-9761-8BC34B44A74A}";  // below a server
inline constexpr char kMonitoring[] = "{2C04579D-5FB2-44D5-A43A-9542F0F4CA23}";
inline constexpr char kDiagnose[] = "{FF697392-AC13-4411-AB73-7F7FD841A1B3}";
inline constexpr char kMonitoringServices[] = "{67F8F928-EBC3-4E01-8BEE-03D28312D13C}";  // below System
inline constexpr char kQueueDetail[] = "{FB7EBFC5-DE2F-46B8-AA6B-5420813ECF27}";
inline constexpr char kManagement[] = "{403FA99A-FE50-494F-80FC-C1E6BC5FDB4B}";
inline constexpr char kManagementLogs[] = "{F8CE751F-1455-4E05-B99B-FE28B6F14B29}";
inline constexpr char kManagementDebugLog[] = "{CB9BA048-8FB6-4984-BD2B-6D6505B1960F}";

// List rows (the item type of a list view).
inline constexpr char kMailboxItem[] = "{4AA51E2F-2529-4345-91C1-BAF408E0E758}";  // lvwMailboxes
inline constexpr char kPostofficesItem[] = "{B079ED73-94CF-4060-A58A-4F86920525E9}";  // lvwPostoffices (shown by no node)
inline constexpr char kDomainItem[] = "{73E404BA-37DE-4119-972F-9C85105FA76F}";
inline constexpr char kGroupItem[] = "{7050E351-F608-4817-9C78-11F9250EE739}";
inline constexpr char kGroupMemberItem[] = "{F7E1F406-BE78-45A6-841F-2365C471CDE3}";
inline constexpr char kBadMailItem[] = "{1D678389-B488-4F4E-B17F-70A0065140BF}";
inline constexpr char kQuarantineItem[] = "{B5C67545-5DBE-4E9B-9803-064BC9A4F711}";
inline constexpr char kDebugLogItem[] = "{76DA19FB-433B-420B-A799-7D42E52AAA73}";
inline constexpr char kServicesItem[] = "{1A0221CC-87CE-4182-B805-0BBD8E97CC46}";
inline constexpr char kMonitoringServicesItem[] = "{14353002-A4EF-48C5-97BB-77F97DCE8399}";
inline constexpr char kAgentsItem[] = "{7DD7B543-B13C-4F84-A33A-7353C6D9BE60}";
inline constexpr char kDirectoryItem[] = "{6C8B4712-64EC-4964-9849-4149599C53CF}";

// Data item formats.
inline constexpr char kServerName[] = "SERVER_NAME";
inline constexpr char kPostofficeName[] = "POSTOFFICE_NAME";
inline constexpr char kPositionDetail[] = "POSITION_DETAIL";

}  // namespace zv::console::nodetypes

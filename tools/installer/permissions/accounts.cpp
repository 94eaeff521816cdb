// The permission editor's accounts: the machine's names and its domain's
// SID (learnt once per process), user and group accounts by domain and
// name, and the well-known accounts and SIDs.
#include "tools/installer/permissions/editor_state.h"

namespace zv::installer::permissions {

DomainIdentity& domainIdentity() {
  static DomainIdentity identity;
  return identity;
}

void ResetDefaultNames() {
  domainIdentity().namesDone = false;
  domainIdentity().sidDone = false;
}

void Editor::GetDefaultNames() {
  DomainIdentity& id = domainIdentity();
  if (id.namesDone) return;
  id.namesDone = true;
  const std::string query = "Select Name, Domain, DomainRole from Win32_ComputerSystem";
  std::vector<ObjectPtr> systems = TargetService->execQuery(query, err);
  if (!ReportPendingError("setting objSystemSet = objService.ExecQuery(\"" + query + "\",,0).")) {
    id.LocalDomainName.clear();
    id.MachineDomainName.clear();
    for (const ObjectPtr& system : systems) {
      std::string name = wmi::textOf(system->get("Name")), domain = wmi::textOf(system->get("Domain"));
      if (name.empty()) continue;
      id.MachineDomainName = domain.empty() ? name : domain;
      int64_t role = wmi::numberOf(system->get("DomainRole"));
      id.LocalDomainName = role >= 0 && role <= 3 ? name : role == 4 || role == 5 ? domain : std::string();
      break;
    }
  }
  ReportPendingError("Function:GetDefaultNames");
}

void Editor::GetDefaultDomainSid() {
  DomainIdentity& id = domainIdentity();
  if (id.sidDone) return;
  id.sidDone = true;
  id.DomainSid.clear();
  const std::string query = "Select Sid from Win32_Group WHERE Domain=\"" + id.MachineDomainName +
                            "\" and Name=\"Domain Admins\"";
  std::vector<ObjectPtr> groups = TargetService->execQuery(query, err);
  if (!ReportPendingError("setting objSystemSet = objService.ExecQuery(" + query + ",,0).")) {
    for (const ObjectPtr& group : groups) {
      std::string sid = wmi::textOf(group->get("Sid"));
      if (sid.size() > 10 && sid.rfind("S-1-5-", 0) == 0 && sid.compare(sid.size() - 4, 4, "-512") == 0) {
        id.DomainSid = sid.substr(6, sid.size() - 10);
        break;
      }
    }
  }
  ReportPendingError("Function:GetDefaultDomainSid");
}

ObjectPtr Editor::GetAccountObj(const std::string& domain, const std::string& name) {
  ObjectPtr account = GetUserObj(TargetService, domain, name);
  if (!account) account = GetGroupobj(TargetService, domain, name);
  if (!account) account = GetUserObj(LocalService, domain, name);
  if (!account) account = GetGroupobj(LocalService, domain, name);
  ReportPendingError("Function:GetAccountObj");
  return account;
}

ObjectPtr Editor::GetUserObj(const wmi::ServicesPtr& services, const std::string& domain, const std::string& name) {
  if (name.empty()) {
    log("Error: UserName required when obtaining the Win32_UserAccount");
    return nullptr;
  }
  std::string query = "Select Sid, Domain, Name from Win32_UserAccount where ";
  if (!domain.empty()) query += "Domain=" + wmi::quotedLiteral(domain) + " and ";
  query += "Name=" + wmi::quotedLiteral(name) + " and SIDType=1";
  std::vector<ObjectPtr> users = services->execQuery(query, err);
  if (ReportPendingError(" obtaining the Win32_UserAccount") || users.empty()) return nullptr;
  ObjectPtr user = users.back();
  ReportPendingError("Function:GetUserObj");
  return user;
}

ObjectPtr Editor::GetGroupobj(const wmi::ServicesPtr& services, const std::string& domain, const std::string& name) {
  if (name.empty()) {
    log("Error: GroupName required when obtaining the Win32_Group object");
    return nullptr;
  }
  std::string keys = domain.empty() ? "Name=" + wmi::quotedLiteral(name)
                                    : "Domain=" + wmi::quotedLiteral(domain) + ",Name=" + wmi::quotedLiteral(name);
  ObjectPtr group = services->get("Win32_Group." + keys, err);
  if (err.number == wmi::WBEM_E_NOT_FOUND) {
    err.clear();
    return nullptr;
  }
  if (ReportPendingError("setting objUserAccount = objTempService.Get(\"Win32_Group." + keys + ")")) return nullptr;
  ReportPendingError("Function:GetGroupobj");
  return group;
}

namespace {

struct StandardAccount {
  std::vector<const char*> keys;
  const char* sid;  // nullptr: the domain's SID with the RID
  int rid;
  const char* domain;  // nullptr: MachineDomainName
};

const StandardAccount kStandardAccounts[] = {
    {{"EVERYONE"}, "S-1-1-0", 0, "NT AUTHORITY"},
    {{"CREATOR GROUP"}, "S-1-3-1", 0, "NT AUTHORITY"},
    {{"CREATOR OWNER"}, "S-1-3-0", 0, "NT AUTHORITY"},
    {{"DIALUP"}, "S-1-5-1", 0, "NT AUTHORITY"},
    {{"NETWORK"}, "S-1-5-2", 0, "NT AUTHORITY"},
    {{"BATCH"}, "S-1-5-3", 0, "NT AUTHORITY"},
    {{"INTERACTIVE"}, "S-1-5-4", 0, "NT AUTHORITY"},
    {{"SERVICE"}, "S-1-5-6", 0, "NT AUTHORITY"},
    {{"ANONYMOUS LOGON"}, "S-1-5-7", 0, "NT AUTHORITY"},
    {{"PROXY"}, "S-1-5-8", 0, "NT AUTHORITY"},
    {{"ENTERPRISE DOMAIN CONTROLLERS", "ENTERPRISE DOMAIN"}, "S-1-5-9", 0, "NT AUTHORITY"},
    {{"PRINCIPAL SELF", "SELF"}, "S-1-5-10", 0, "NT AUTHORITY"},
    {{"AUTHENTICATED USERS"}, "S-1-5-11", 0, "NT AUTHORITY"},
    {{"RESTRICTED"}, "S-1-5-12", 0, "NT AUTHORITY"},
    {{"TERMINAL SERVER USERS"}, "S-1-5-13", 0, "NT AUTHORITY"},
    {{"LOCAL SYSTEM", "SYSTEM"}, "S-1-5-18", 0, "NT AUTHORITY"},
    {{"LOCAL SERVICE"}, "S-1-5-19", 0, "NT AUTHORITY"},
    {{"NETWORK SERVICE"}, "S-1-5-20", 0, "NT AUTHORITY"},
    {{"ADMINISTRATORS"}, "S-1-5-32-544", 0, "BUILTIN"},
    {{"USERS"}, "S-1-5-32-545", 0, "BUILTIN"},
    {{"GUESTS"}, "S-1-5-32-546", 0, "BUILTIN"},
    {{"POWER USERS"}, "S-1-5-32-547", 0, "BUILTIN"},
    {{"ACCOUNT OPERATORS"}, "S-1-5-32-548", 0, "BUILTIN"},
    {{"SERVER OPERATORS"}, "S-1-5-32-549", 0, "BUILTIN"},
    {{"PRINT OPERATORS"}, "S-1-5-32-550", 0, "BUILTIN"},
    {{"BACKUP OPERATORS"}, "S-1-5-32-551", 0, "BUILTIN"},
    {{"REPLICATOR"}, "S-1-5-32-552", 0, "BUILTIN"},
    {{"ADMINISTRATOR"}, nullptr, 500, nullptr},
    {{"GUEST"}, nullptr, 501, nullptr},
    {{"KRBTGT"}, nullptr, 502, nullptr},
    {{"DOMAIN ADMINS"}, nullptr, 512, nullptr},
    {{"DOMAIN USERS"}, nullptr, 513, nullptr},
    {{"DOMAIN GUESTS"}, nullptr, 514, nullptr},
    {{"DOMAIN COMPUTERS"}, nullptr, 515, nullptr},
    {{"DOMAIN CONTROLLERS"}, nullptr, 516, nullptr},
    {{"CERT PUBLISHERS"}, nullptr, 517, nullptr},
    {{"SCHEMA ADMINS"}, nullptr, 518, nullptr},
    {{"GROUP POLICY CREATOR OWNERS"}, nullptr, 520, nullptr},
    {{"RAS AND IAS SERVERS"}, nullptr, 533, nullptr},
};

}  // namespace

std::string Editor::GetStandardSid(std::string& name, std::string& domain, std::string& account) {
  const DomainIdentity& id = domainIdentity();
  domain.clear();
  account.clear();
  while (!name.empty() && name.front() == '\\') name.erase(0, 1);
  size_t cut = name.find('\\');
  if (cut == std::string::npos) cut = name.find('/');
  if (cut == std::string::npos) {
    account = name;
  } else {
    domain = name.substr(0, cut);
    account = name.substr(cut + 1);
  }
  if (!domain.empty()) {
    std::string d = upperText(domain);
    if (d != "NT AUTHORITY" && d != "BUILTIN" && d != upperText(id.MachineDomainName)) return {};
  }
  std::string sid, standardDomain;
  bool found = false;
  std::string key = upperText(account);
  for (const StandardAccount& row : kStandardAccounts) {
    bool match = false;
    for (const char* k : row.keys)
      if (key == k) match = true;
    if (!match) continue;
    found = true;
    standardDomain = row.domain ? row.domain : id.MachineDomainName;
    if (row.sid) sid = row.sid;
    else if (!id.DomainSid.empty()) sid = "S-1-5-" + id.DomainSid + "-" + std::to_string(row.rid);
    break;
  }
  if (found && !equalsNoCase(standardDomain, domain)) {
    name = standardDomain + "\\" + account;
    domain = standardDomain;
  }
  if (domain.empty() && !id.LocalDomainName.empty()) {
    name = id.LocalDomainName + "\\" + account;
    domain = id.LocalDomainName;
  }
  ReportPendingError("Function:GetStandardSid");
  return sid;
}

}  // namespace zv::installer::permissions

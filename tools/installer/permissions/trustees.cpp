// The permission editor's trustees: the account names of the switches
// resolved into trustees (domain, name, SID), compared and shown.
#include "tools/installer/permissions/editor_state.h"

namespace zv::installer::permissions {

namespace {

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

bool Editor::CheckTrustees() {
  GetDefaultNames();
  GetDefaultDomainSid();
  bool any = false;
  struct Row {
    bool& flag;
    std::vector<std::string>& names;
    std::vector<ObjectPtr>& trustees;
    const char* text;
  } rows[] = {
      {sw.GrantFlag, sw.GrantLists.Names, sw.GrantLists.Trustees, "/G"},
      {sw.ReplaceFlag, sw.ReplaceLists.Names, sw.ReplaceLists.Trustees, "/P"},
      {sw.DenyFlag, sw.DenyLists.Names, sw.DenyLists.Trustees, "/D"},
      {sw.RevokeFlag, sw.RevokeNames, sw.RevokeTrustees, "/R"},
  };
  for (Row& row : rows) {
    if (!row.flag) continue;
    if (FixListOfTrustees(row.names, row.trustees, row.text)) any = true;
    else row.flag = false;
  }
  if (sw.OwnerFlag) {
    if (FixTrustee(sw.OwnerName, OwnerTrustee, "/O")) any = true;
    else sw.OwnerFlag = false;
  }
  ReportPendingError(" Function:CheckTrustees");
  return any;
}

bool Editor::FixListOfTrustees(std::vector<std::string>& names, std::vector<ObjectPtr>& trustees,
                               const std::string& switchText) {
  bool any = false;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    ObjectPtr trustee;
    if (FixTrustee(names[i], trustee, switchText)) {
      AddObjectToArray(trustees, trustee, static_cast<long>(i));
      any = true;
    }
  }
  ReportPendingError(" Function:FixListOfTrustees");
  return any;
}

bool Editor::FixTrustee(std::string& name, ObjectPtr& trustee, const std::string& switchText) {
  std::string working = replaceAll(upperText(name), "#MACHINE#", domainIdentity().LocalDomainName);
  trustee = SetTrustee(working);
  if (ReportPendingError("Setting objTempTrustee = SetTrustee(strTempName)")) {
    trustee = nullptr;
    return false;
  }
  if (!trustee) {
    log("Could not find (" + switchText + ") for account: \"" + name + "\"");
    name.clear();
    return false;
  }
  if (wmi::isNull(trustee->get("Domain"))) trustee->put("Domain", std::string());
  std::string display = TrusteesDisplay(trustee);
  if (!equalsNoCase(display, name)) log("Changing (" + switchText + ") for account: \"" + name + "\"");
  name = display;
  ReportPendingError(" Function:FixTrustee");
  return true;
}

ObjectPtr Editor::SetTrustee(const std::string& nameGiven) {
  ObjectPtr classObject = TargetService->get("Win32_Trustee", err);
  ObjectPtr trustee = classObject ? classObject->spawnInstance(err) : nullptr;
  if (ReportPendingError("getting objService.Get(Win32_Trustee).Spawninstance_ ") || !trustee) return nullptr;
  std::string name = nameGiven, domain, account, sid;
  if (upperText(name.substr(0, 4)) == "SID#") {
    SidGiven = true;
    sid = upperText(name.substr(4));
  } else {
    sid = GetStandardSid(name, domain, account);
  }
  if (sid.empty()) {
    ObjectPtr found = GetAccountObj(domain, account);
    if (ReportPendingError("getting Account Object.")) return nullptr;
    if (!found) {
      log("Can't find Account: \"" + name + "\"");
      return nullptr;
    }
    sid = wmi::textOf(found->get("sid"));
  }
  if (sid.empty()) {
    log("Can't find Sid for: \"" + name + "\"");
    return nullptr;
  }
  ObjectPtr sidObject = TargetService->get("Win32_SID.SID=\"" + sid + "\"", err);
  if (ReportPendingError("getting Win32_SID.SID Object.") || !sidObject) return nullptr;
  trustee->put("Domain", sidObject->get("ReferencedDomainName"));
  trustee->put("Name", sidObject->get("AccountName"));
  trustee->put("SID", sidObject->get("BinaryRepresentation"));
  trustee->put("SidLength", sidObject->get("SidLength"));
  trustee->put("SIDString", sidObject->get("SID"));
  ReportPendingError("Function:SetTrustee");
  return trustee;
}

bool Editor::TrusteesMatch(const ObjectPtr& a, const ObjectPtr& b) {
  if (!a || !b) return false;
  bool match = false;
  if (wmi::textOf(a->get("SIDString")) == wmi::textOf(b->get("SIDString"))) match = true;
  else if (!SidGiven)
    match = equalsNoCase(wmi::textOf(a->get("Domain")), wmi::textOf(b->get("Domain"))) &&
            equalsNoCase(wmi::textOf(a->get("Name")), wmi::textOf(b->get("Name")));
  ReportPendingError(" Function:TrusteesMatch");
  return match;
}

std::string Editor::TrusteesDisplay(const ObjectPtr& trustee) {
  if (!trustee) return {};
  std::string domain = wmi::textOf(trustee->get("Domain")), name = wmi::textOf(trustee->get("Name"));
  ReportPendingError(" Function:TrusteesDisplay");
  return domain.empty() ? name : domain + "\\" + name;
}

ObjectPtr Editor::SetACE(uint32_t mask, int64_t flags, int64_t type, const ObjectPtr& trustee) {
  ObjectPtr classObject = TargetService->get("Win32_Ace", err);
  ObjectPtr ace = classObject ? classObject->spawnInstance(err) : nullptr;
  if (ReportPendingError("getting Win32_Ace.Spawninstance object") || !ace) return nullptr;
  ace->put("AccessMask", int64_t(mask));
  ace->put("AceFlags", flags);
  ace->put("AceType", type);
  ace->put("Trustee", trustee);
  ReportPendingError("Function:SetACE");
  return ace;
}

std::string Editor::StringAceFlag(int64_t aceFlags, int64_t controlFlags, int64_t inheritedBit, bool fileFlag,
                                  int64_t& reducedFlags) {
  std::string fileText, folderText;
  if (aceFlags == 0) {
    fileText = "Implicit";
    folderText = "This Folder Only";
    reducedFlags = 0;
  } else {
    int64_t flags = aceFlags & ~int64_t(128) & ~int64_t(64);
    if (flags & 16) {
      flags &= ~int64_t(16);
      fileText = folderText = "Inherited";
    } else {
      fileText = folderText = "Implicit";
    }
    reducedFlags = flags;
    if (controlFlags > 37892) controlFlags -= 37892;
    if (controlFlags > 33796) controlFlags -= 33796;
    switch (flags) {
      case 0: folderText = "Current Folder Only"; break;
      case 1: folderText = "Current Folder and Files"; break;
      case 2: folderText = "Current Folder and Subfolders"; break;
      case 3: folderText = "Current Folder, Subfolders and Files"; break;
      case 9: folderText = "Files Only"; break;
      case 10: folderText = "Subfolders only"; break;
      case 11: folderText = "Subfolders and Files only"; break;
      default:
        if ((controlFlags & inheritedBit) == inheritedBit) fileText = folderText = "Inherited";
    }
  }
  ReportPendingError("Function:StringAceFlag");
  return fileFlag ? fileText : folderText;
}

}  // namespace zv::installer::permissions

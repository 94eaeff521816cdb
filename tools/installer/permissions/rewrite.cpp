// The rewrite of one item's descriptor: the old entries kept or dropped,
// inherited entries copied when inheritance is turned off, the new entries
// of /G /P /D, deny entries before allow entries, the owner of /O and the
// control flags of /I. The entries an item inherits are computed from its
// folder's descriptor; the item is written once, at the end, so a failed
// write leaves it as it was.
#include "platform/system/security_descriptor.h"
#include "platform/system/sid.h"
#include "tools/installer/permissions/editor_state.h"

namespace zv::installer::permissions {

namespace {

constexpr int64_t kAllowInherit = 0x8404;
constexpr int64_t kProtected = 0x9004;
constexpr int64_t kInheritedBit = 0x400;

std::string doubledBackslashes(const std::string& path) {
  std::string out;
  for (char c : path) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

std::string settingPath(const std::string& path) {
  return "Win32_LogicalFileSecuritySetting.Path=\"" + doubledBackslashes(path) + "\"";
}

std::string returnValueText(int64_t value) {
  switch (value) {
    case 0: return "Completed successfully.";
    case 1: return "Error: The request is not supported.";
    case 2: return "Error: The user did not have the necessary access.";
    case 8: return "Error: Interactive Process.";
    case 9: return "Error: The name specified was invalid.";
    case 21: return "Error: Invalid parameters have been passed to the service.";
    case 1307: return "Error: This security ID may not be assigned as the owner of this object.";
    default: return "Error: Error Code = " + std::to_string(value);
  }
}

zv::system::Ace systemAceOf(const ObjectPtr& ace) {
  zv::system::Ace out;
  out.type = static_cast<uint8_t>(wmi::numberOf(ace->get("AceType")));
  out.flags = static_cast<uint8_t>(wmi::numberOf(ace->get("AceFlags")));
  out.mask = static_cast<uint32_t>(wmi::numberOf(ace->get("AccessMask")));
  ObjectPtr trustee = wmi::objectOf(ace->get("Trustee"));
  if (trustee) out.sid = wmi::textOf(trustee->get("SIDString"));
  return out;
}

}  // namespace

bool Editor::isInheritedEntry(const ObjectPtr& ace, int64_t controlFlags) {
  int64_t reduced = 0;
  return StringAceFlag(wmi::numberOf(ace->get("AceFlags")), controlFlags, kInheritedBit, true, reduced) ==
         "Inherited";
}

void Editor::GetDaclArray(std::vector<ObjectPtr>& list, const ObjectPtr& descriptor, bool onlyInherited) {
  int64_t control = wmi::numberOf(descriptor->get("ControlFlags"));
  if (ReportPendingError("getting ControlFlags.")) return;
  wmi::Value dacl = descriptor->get("DACL");
  if (ReportPendingError("getting Temporary DACL array.")) return;
  for (const ObjectPtr& ace : wmi::objectsOf(dacl)) {
    if (ReportPendingError("looping through TempDACL_Array.")) return;
    if (!ace) continue;
    if (!onlyInherited || isInheritedEntry(ace, control)) list.push_back(ace);
  }
  ReportPendingError(" Function:GetDaclArray");
}

void Editor::GetParentDACLArray(const ObjectPtr& setting, bool isFolder) {
  std::string parent = parentFolderOf(wmi::textOf(setting->get("Path")));
  if (!LastParentFolder.empty() && equalsNoCase(LastParentFolder, parent) && LastParentIsFolder == isFolder) return;
  LastParentFolder = parent;
  LastParentIsFolder = isFolder;
  ClearObjectArray(ParentAces);
  RevokedUserInherited = false;
  if (parent.empty()) return;
  // What the item inherits: the entries its folder passes down.
  ObjectPtr parentSetting = TargetService->get(settingPath(parent), err);
  if (ReportPendingError("setting Win32_LogicalFileSecuritySetting object.") || !parentSetting) return;
  ObjectPtr out = parentSetting->execMethod("GetSecurityDescriptor", nullptr, err);
  if (ReportPendingError("Setting objOutParams = objFileSecSetting.ExecMethod_(\"GetSecurityDescriptor\")") || !out)
    return;
  int64_t returnValue = wmi::numberOf(out->get("ReturnValue"));
  if (returnValue > 0) {
    log("Error: Return Value = " + std::to_string(returnValue));
    return;
  }
  ObjectPtr parentDescriptor = wmi::objectOf(out->get("Descriptor"));
  if (ReportPendingError("setting objSecDescriptor = objOutParams.Descriptor.") || !parentDescriptor) return;
  std::vector<ObjectPtr> parentEntries = wmi::objectsOf(parentDescriptor->get("DACL"));
  std::vector<zv::system::Ace> whole;
  std::vector<ObjectPtr> trustees;
  for (const ObjectPtr& ace : parentEntries) {
    if (!ace) continue;
    whole.push_back(systemAceOf(ace));
    trustees.push_back(wmi::objectOf(ace->get("Trustee")));
  }
  std::vector<ObjectPtr> inherited;
  for (const zv::system::Ace& a : zv::system::inheritedEntries(whole, isFolder)) {
    ObjectPtr trustee;
    for (size_t i = 0; i < whole.size(); ++i)
      if (whole[i].sid == a.sid) trustee = trustees[i];
    ObjectPtr entry = SetACE(a.mask, a.flags, a.type, trustee);
    if (entry) inherited.push_back(entry);
  }
  if (ReportPendingError(sw.RevokeFlag ? "Calling GetDaclArray(TempParentArray,objSecDescriptor, TRUE)"
                                        : "Calling GetDaclArray(OldDaclParentObj,objSecDescriptor, TRUE)"))
    return;
  if (!sw.RevokeFlag) {
    for (const ObjectPtr& entry : inherited) AddObjectToArray(ParentAces, entry, -1);
    return;
  }
  for (const ObjectPtr& entry : inherited) {
    if (ReportPendingError("looping through OldDaclObj.")) return;
    bool revoked = false;
    for (size_t i = 0; i < sw.RevokeNames.size(); ++i)
      if (!sw.RevokeNames[i].empty() && i < sw.RevokeTrustees.size() &&
          TrusteesMatch(wmi::objectOf(entry->get("Trustee")), sw.RevokeTrustees[i]))
        revoked = true;
    if (revoked) RevokedUserInherited = true;
    else AddObjectToArray(ParentAces, entry, -1);
  }
  ReportPendingError("Function:GetParentDACLArray");
}

bool Editor::AccessMask_New(std::vector<ObjectPtr>& out, PermissionLists& lists, int64_t type,
                            const std::string& action, bool isFolder) {
  for (size_t i = 0; i < lists.Names.size(); ++i) {
    if (ReportPendingError(action + " permissions.")) return false;
    const std::string& name = lists.Names[i];
    std::string perm = i < lists.Perms.size() ? lists.Perms[i] : "";
    std::string spec = i < lists.Specs.size() ? lists.Specs[i] : "";
    if (name.empty() || (perm.empty() && spec.empty())) continue;
    ObjectPtr trustee = i < lists.Trustees.size() ? lists.Trustees[i] : nullptr;
    if (!trustee) {
      log("Failed " + action + " NTFS rights for \"" + name + "\"");
      continue;
    }
    auto add = [&](uint32_t mask, int64_t flags, const std::string& text) {
      ObjectPtr ace = SetACE(mask, flags, type, trustee);
      if (ReportPendingError("creating \"ACE Object\" for " + name + ".")) return false;
      AddObjectToArray(out, ace, -1);
      if (ReportPendingError("adding (" + action + ") New ACE object to array.")) return false;
      int64_t reduced = 0;
      log(action + " NTFS rights (" + text + " access for " + StringAceFlag(flags, 0, 0, false, reduced) + ") for \"" +
          name + "\"");
      return true;
    };
    bool folderEntry = isFolder && !spec.empty() && spec != "*GUI*" && spec != perm;
    if (!perm.empty()) {
      int64_t flags;
      if (!isFolder) flags = 1;
      else if (sw.SpecFlag) flags = sw.SpecCode;
      else if (spec == "*GUI*" || spec == perm) flags = perm == "L" ? 2 : 3;
      else flags = 9;
      uint32_t mask = i < lists.PermMasks.size() ? lists.PermMasks[i] : 0;
      if (ReportPendingError("getting rights for " + name + ".")) return false;
      if (!add(mask, flags, perm)) return false;
    }
    if (folderEntry) {
      int64_t flags = sw.SpecFlag ? sw.SpecCode : sw.SubfoldersFlag ? 2 : 0;
      uint32_t mask = i < lists.SpecMasks.size() ? lists.SpecMasks[i] : 0;
      if (!add(mask, flags, spec)) return false;
    }
  }
  return true;
}

void Editor::SetACLForObject(const std::string& path, bool isFolder) {
  int mode = sw.InheritMode >= 1 && sw.InheritMode <= 3 ? sw.InheritMode : 0;
  ObjectPtr setting = TargetService->get(settingPath(path), err);
  if (ReportPendingError("setting Win32_LogicalFileSecuritySetting object.") || !setting) return;
  ObjectPtr outParams = setting->execMethod("GetSecurityDescriptor", nullptr, err);
  if (ReportPendingError("Setting objOutParams = objFileSecSetting.ExecMethod_(\"GetSecurityDescriptor\")") ||
      !outParams)
    return;
  ObjectPtr descriptor = wmi::objectOf(outParams->get("Descriptor"));
  if (ReportPendingError("setting objSecDescriptor = objOutParams.Descriptor.")) return;
  if (!descriptor) {
    // What a script meets reading a property of Nothing.
    err.set(424, "Object required");
    ReportPendingError("setting objOwner = objSecDescriptor.Owner.");
    return;
  }
  ObjectPtr owner = wmi::objectOf(descriptor->get("Owner"));
  if (ReportPendingError("setting objOwner = objSecDescriptor.Owner.")) return;
  int64_t control = wmi::numberOf(descriptor->get("ControlFlags"));

  std::vector<ObjectPtr> oldList;
  if (sw.EditFlag) {
    GetDaclArray(oldList, descriptor, false);
    if (ReportPendingError("after Calling GetDaclArray(OldDaclObj,objSecDescriptor, FALSE)")) return;
  }
  bool hadInherited = false;
  for (const ObjectPtr& ace : oldList) {
    if (ReportPendingError("looping through OldDaclObj.")) return;
    if (isInheritedEntry(ace, control)) {
      hadInherited = true;
      break;
    }
  }
  bool copying = false;
  if (sw.InheritMode == 2 || (sw.RevokeFlag && sw.InheritMode != 3)) {
    GetParentDACLArray(setting, isFolder);
    if (RevokedUserInherited && hadInherited) {
      log("  - One of the Revoked Users is listed under Inherited permissions.");
      log("     Copying Inherited Permissions and turning off inheritance.");
      mode = 2;
      copying = true;
    }
    if (sw.InheritMode == 2) {
      copying = true;
      mode = 2;
    }
  }
  if (copying) {
    for (const ObjectPtr& parentAce : ParentAces) {
      if (!parentAce) continue;
      // A copy, so the cache keeps its inherited entries for the next item.
      auto copy = std::make_shared<wmi::Object>(*parentAce);
      int64_t flags = wmi::numberOf(copy->get("AceFlags"));
      if (flags & 0x10) copy->put("AceFlags", flags - 0x10);
      oldList.push_back(copy);
    }
  }

  std::vector<ObjectPtr> allowList, denyList;
  for (const ObjectPtr& ace : oldList) {
    if (ReportPendingError("looping through OldDaclObj.")) return;
    ObjectPtr trustee = wmi::objectOf(ace->get("Trustee"));
    if (ReportPendingError("Setting objTempTrustee = OldAceObj.Trustee")) return;
    if (isInheritedEntry(ace, control)) continue;
    bool drop = false;
    if (sw.ReplaceFlag) {
      for (size_t i = 0; i < sw.ReplaceLists.Names.size(); ++i) {
        if (sw.ReplaceLists.Names[i].empty() || i >= sw.ReplaceLists.Trustees.size()) continue;
        if (TrusteesMatch(trustee, sw.ReplaceLists.Trustees[i])) {
          log("Replacing rights for existing user \"" + sw.ReplaceLists.Names[i] + "\"");
          drop = true;
        }
      }
    }
    if (!drop && sw.RevokeFlag) {
      for (size_t i = 0; i < sw.RevokeNames.size(); ++i) {
        if (sw.RevokeNames[i].empty() || i >= sw.RevokeTrustees.size()) continue;
        if (TrusteesMatch(trustee, sw.RevokeTrustees[i])) {
          log("Revoking rights for existing user \"" + sw.RevokeNames[i] + "\"");
          drop = true;
        }
      }
    }
    if (drop) continue;
    int64_t type = wmi::numberOf(ace->get("AceType"));
    if (type == 0) allowList.push_back(ace);
    else if (type == 1) denyList.push_back(ace);
    else log("Error: Bad ace...." + hexText(static_cast<uint32_t>(type)));
  }

  if (sw.GrantFlag) {
    AccessMask_New(allowList, sw.GrantLists, 0, "Granting", isFolder);
    if (ReportPendingError("Building Granted (File) Rights array")) return;
  }
  if (sw.ReplaceFlag) {
    AccessMask_New(allowList, sw.ReplaceLists, 0, "Replacing", isFolder);
    if (ReportPendingError("Building Replace (File) Rights array")) return;
  }
  if (sw.DenyFlag) {
    AccessMask_New(denyList, sw.DenyLists, 1, "Denying", isFolder);
    if (ReportPendingError("Building Denied (File) Rights array")) return;
  }

  std::vector<ObjectPtr> newDacl;
  for (const ObjectPtr& ace : denyList) newDacl.push_back(ace);
  if (ReportPendingError("Building Implicit Deny array")) return;
  for (const ObjectPtr& ace : allowList) newDacl.push_back(ace);
  if (ReportPendingError("Building Implicit Allow array")) return;
  if (newDacl.empty() && !copying) {
    ObjectPtr aceClass = TargetService->get("Win32_Ace", err);
    ObjectPtr blank = aceClass ? aceClass->spawnInstance(err) : nullptr;
    if (ReportPendingError("Setting NewDaclObj(0) = CreateObject(\"AccessControlEntry\").")) return;
    if (blank) newDacl.push_back(blank);
  }

  int64_t controlFlags = mode == 1 ? kAllowInherit : mode == 2 || mode == 3 ? kProtected
                                                   : hadInherited          ? kAllowInherit
                                                                           : kProtected;
  ObjectPtr descriptorClass = TargetService->get("Win32_SecurityDescriptor", err);
  ObjectPtr newDescriptor = descriptorClass ? descriptorClass->spawnInstance(err) : nullptr;
  if (ReportPendingError("Setting NewobjDescriptor = objService.Get(\"Win32_SecurityDescriptor\").Spawninstance_ ") ||
      !newDescriptor)
    return;
  newDescriptor->put("DACL", newDacl);
  if (ReportPendingError("setting NewobjDescriptor.Properties_.item(\"DACL\") = NewDaclObj")) return;
  if (sw.OwnerFlag && !sw.OwnerName.empty() && OwnerTrustee) {
    std::string shown = TrusteesDisplay(OwnerTrustee);
    if (TrusteesMatch(OwnerTrustee, owner)) {
      log("Ownership not going to be changed, owner is already set to \"" + shown + "\"");
    } else {
      newDescriptor->put("Owner", OwnerTrustee);
      if (ReportPendingError("setting NewobjDescriptor.Properties_.item(\"Owner\") = ObjTrustee_o_var_User")) return;
      log("Changing Ownership to \"" + shown + "\"");
    }
  }
  newDescriptor->put("ControlFlags", controlFlags);
  if (ReportPendingError("setting  NewobjDescriptor.ControlFlags =  ControlFlagsVar")) return;

  ObjectPtr inParams = setting->inParameters("SetSecurityDescriptor", err);
  if (ReportPendingError("setting objmethod = objFileSecSetting.Methods_(\"SetSecurityDescriptor\")")) return;
  if (ReportPendingError("Setting objInParam = objmethod.inParameters.SpawnInstance_()") || !inParams) return;
  inParams->put("Descriptor", newDescriptor);
  if (ReportPendingError("setting objInParam.Properties_.item(\"Descriptor\") = NewobjDescriptor")) return;
  ObjectPtr result = setting->execMethod("SetSecurityDescriptor", inParams, err);
  if (ReportPendingError("setting RetVal = objFileSecSetting.ExecMethod_(\"SetSecurityDescriptor\", objInParam)") ||
      !result)
    return;
  log(returnValueText(wmi::numberOf(result->get("ReturnValue"))));
  ReportPendingError("Function:SetACLForObject");
}

}  // namespace zv::installer::permissions

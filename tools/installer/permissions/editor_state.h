// Internal to the permission editor: its state during one DoCacls call and
// the routines that share it. The routines carry on past a failing step
// (the step's error stays pending) and report at their checkpoints
// (ReportPendingError), as the editor's error convention has it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/system/wmi.h"
#include "tools/installer/permissions/editor.h"

namespace zv::installer::permissions {

namespace wmi = zv::wmi;
using wmi::ObjectPtr;

// One row of the permission table.
struct PermissionRow {
  const char* displayName;
  char code;
  uint32_t mask;
};
extern const PermissionRow kPermissionTable[14];

// Lists start with one empty slot at position 0; entries are appended from
// position 1 on, so a list's upper bound is its number of entries.
struct PermissionLists {
  std::vector<std::string> Names{""}, Perms{""}, Specs{""};
  std::vector<uint32_t> PermMasks{0}, SpecMasks{0};
  std::vector<ObjectPtr> Trustees{nullptr};
};

struct CaclsSwitches {
  std::string FileName;
  bool FilesFlag = false, SubfoldersFlag = false, TreeFlag = false, EditFlag = false;
  bool GrantFlag = false;
  PermissionLists GrantLists;
  bool RevokeFlag = false;
  std::vector<std::string> RevokeNames{""};
  std::vector<ObjectPtr> RevokeTrustees{nullptr};
  bool ReplaceFlag = false;
  PermissionLists ReplaceLists;
  bool DenyFlag = false;
  PermissionLists DenyLists;
  bool OwnerFlag = false;
  std::string OwnerName;
  bool InheritFlag = false;
  int InheritMode = 0;
  bool SpecFlag = false;
  int SpecCode = 3;
  bool QuietFlag = false;
  bool ServerFlag = false;
  std::string ServerName, ShareName;
  bool CredentialsFlag = false;
  std::string UserName, Password;
};

// The parse result: the number 4 (proceed), 3 (a usage request), or a text.
using ParseResult = std::variant<int, std::string>;

// The names and SID learnt once per process (GetDefaultNames,
// GetDefaultDomainSid).
struct DomainIdentity {
  bool namesDone = false, sidDone = false;
  std::string LocalDomainName, MachineDomainName, DomainSid;
};
DomainIdentity& domainIdentity();

// Text helpers.
std::string upperText(const std::string& s);
bool equalsNoCase(const std::string& a, const std::string& b);
std::string hexText(uint32_t value);  // capitals, no prefix
inline constexpr char kCrLf[] = "\r\n";

class Editor {
 public:
  explicit Editor(const LogSink& log) : log_(log) {}
  int32_t DoCacls(const std::string& switchText);

  // ---- switches (and the conventions every routine follows)
  void SplitArguments(const std::string& text);
  std::string GetThisArg(size_t& position);
  ParseResult ParseSwitchText();
  bool GetPermArg(size_t& position, std::vector<std::string>& names, std::vector<std::string>* perms,
                  std::vector<std::string>* specs, std::vector<uint32_t>* permMasks, std::vector<uint32_t>* specMasks,
                  std::string& entryError, const std::string& switchName, bool needsPermission);
  std::string ConvertToOurCodes(const std::string& text);
  bool IsPermCompatible(const std::string& codes);
  bool IsPermGUI(const std::string& text);
  uint32_t SECBitMask(const std::string& codes);
  size_t AddStringToArray(std::vector<std::string>& list, const std::string& value, long position);
  bool AddObjectToArray(std::vector<ObjectPtr>& list, const ObjectPtr& object, long position);
  bool ClearObjectArray(std::vector<ObjectPtr>& list);
  bool ReportPendingError(const std::string& context);

  // ---- target and connections
  bool IsOSSupported();
  bool SetMainVars();
  bool GetServerNameString(const std::string& path, std::string& server, std::string& share);
  std::string GetUNCPathName(const std::string& path);
  int DoesPathNameExist(const std::string& path);
  bool HasWildcard(const std::string& text);
  bool DoesItMatch(const std::string& name);
  bool DoesThisOneMatch(const std::string& name, const std::string& pattern);

  // ---- accounts and domain identity
  void GetDefaultNames();
  void GetDefaultDomainSid();
  ObjectPtr GetAccountObj(const std::string& domain, const std::string& name);
  ObjectPtr GetUserObj(const wmi::ServicesPtr& services, const std::string& domain, const std::string& name);
  ObjectPtr GetGroupobj(const wmi::ServicesPtr& services, const std::string& domain, const std::string& name);
  std::string GetStandardSid(std::string& name, std::string& domain, std::string& account);

  // ---- trustees
  bool CheckTrustees();
  bool FixListOfTrustees(std::vector<std::string>& names, std::vector<ObjectPtr>& trustees,
                         const std::string& switchText);
  bool FixTrustee(std::string& name, ObjectPtr& trustee, const std::string& switchText);
  ObjectPtr SetTrustee(const std::string& name);
  bool TrusteesMatch(const ObjectPtr& a, const ObjectPtr& b);
  std::string TrusteesDisplay(const ObjectPtr& trustee);

  // ---- entries and scope texts
  ObjectPtr SetACE(uint32_t mask, int64_t flags, int64_t type, const ObjectPtr& trustee);
  std::string StringAceFlag(int64_t aceFlags, int64_t controlFlags, int64_t inheritedBit, bool fileFlag,
                            int64_t& reducedFlags);

  // ---- the rewrite of one item
  void SetACLForObject(const std::string& path, bool isFolder);
  void GetParentDACLArray(const ObjectPtr& setting, bool isFolder);
  void GetDaclArray(std::vector<ObjectPtr>& list, const ObjectPtr& descriptor, bool onlyInherited);
  bool AccessMask_New(std::vector<ObjectPtr>& out, PermissionLists& lists, int64_t type, const std::string& action,
                      bool isFolder);
  bool isInheritedEntry(const ObjectPtr& ace, int64_t controlFlags);

  // ---- the walk
  void DoTheWorkOnEverythingUnderDirectory(const std::string& folder);
  void DoTheWorkOnThisItem(const std::string& path, bool isFolder);

  // Every line without the password of /PASS.
  void log(const std::string& line) const;
  // The values that follow /PASS in a switch text.
  std::vector<std::string> secrets;

  // The pending error.
  wmi::Error err;

  // State of one call.
  std::vector<std::string> ArgumentList;
  size_t ArgumentCount = 0;
  CaclsSwitches sw;
  wmi::ServicesPtr TargetService, LocalService;
  bool haveLocator = false;
  bool haveFileSystem = false;
  std::string TargetPath, UncPrefix, ShareLocalPath;
  bool BaseHasWildcard = false, ExtensionHasWildcard = false;
  ObjectPtr OwnerTrustee;
  bool SidGiven = false;
  std::vector<ObjectPtr> ParentAces{nullptr};
  std::string LastParentFolder;
  bool LastParentIsFolder = false;
  bool RevokedUserInherited = false;

 private:
  const LogSink& log_;
};

// The file-system object's parts of a path (the scripting run-time's
// GetBaseName, GetExtensionName, GetParentFolderName, GetAbsolutePathName).
std::string baseNameOf(const std::string& path);
std::string extensionOf(const std::string& path);
std::string parentFolderOf(const std::string& path);
std::string absolutePathOf(const std::string& path);

}  // namespace zv::installer::permissions

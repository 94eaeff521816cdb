// The permission editor's target: the operating-system check, the
// connections, UNC names and shares, whether a path is a folder or a
// file, and the wildcard match of folder entries.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/paths.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_registry.h"
#include "tools/installer/permissions/editor_state.h"

namespace zv::installer::permissions {

namespace {

constexpr char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The last part of a path ("/" and "\" both separate).
std::string lastPart(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string replaceFirstNoCase(const std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  size_t at = upperText(text).find(upperText(what));
  if (at == std::string::npos) return text;
  return text.substr(0, at) + with + text.substr(at + what.size());
}

}  // namespace

std::string baseNameOf(const std::string& path) {
  std::string name = lastPart(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& path) {
  std::string name = lastPart(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string parentFolderOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  if (cut == 0) return p.substr(0, 1);
  return p.substr(0, cut);
}

std::string absolutePathOf(const std::string& path) {
  // A UNC name stays as it is written.
  if (path.rfind("\\\\", 0) == 0) return path;
  std::string native = zv::path::toNative(path);
  if (native.empty() || native.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) native = zv::path::join(cwd, native);
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= native.size()) {
    size_t slash = native.find('/', start);
    std::string part = native.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

bool Editor::IsOSSupported() {
  bool result = false;
  zv::tools::windowsVersion();  // the value is made when missing
  std::string version = zv::tools::readLocalString(kVersionKey, "CurrentVersion");
  if (!ReportPendingError("reading the Operating System version from the registry.")) {
    if (version == "5.0") result = true;
    else log("There may be issues configuring Zelvane Permissions on version \"" + version + "\" of Windows.");
  }
  ReportPendingError("Function:IsOSSupported");
  return result;
}

bool Editor::GetServerNameString(const std::string& path, std::string& server, std::string& share) {
  if (path.size() < 3 || path.rfind("\\\\", 0) != 0) return false;
  std::string rest = path.substr(2);
  size_t cut = rest.find('\\');
  if (cut == std::string::npos) {
    server = rest;
    return false;
  }
  server = rest.substr(0, cut);
  size_t end = rest.find('\\', cut + 1);
  share = rest.substr(cut + 1, end == std::string::npos ? std::string::npos : end - cut - 1);
  ReportPendingError("Function:GetServerNameString");
  return true;
}

bool Editor::SetMainVars() {
  bool result = false;
  ReportPendingError("Called Function:SetMainVars");
  std::string server, share;
  if (GetServerNameString(sw.FileName, server, share)) {
    sw.ServerName = server;
    sw.ShareName = share;
    sw.ServerFlag = true;
  } else if (!server.empty()) {
    log("Error, FileName looks like a UNC path without a ShareName.");
    log("Script can not continue.");
    return false;
  }
  wmi::Locator locator;
  haveLocator = true;
  if (ReportPendingError("creating a locator object.")) return false;
  LocalService = locator.connectServer("", "root/cimv2", "", "", err);
  if (ReportPendingError("connecting to Local WMI server.")) return false;
  if (sw.ServerFlag)
    TargetService = sw.CredentialsFlag ? locator.connectServer(sw.ServerName, "root/cimv2", sw.UserName, sw.Password, err)
                                       : locator.connectServer(sw.ServerName, "root/cimv2", "", "", err);
  else
    TargetService = locator.connectServer("", "root/cimv2", "", "", err);
  if (ReportPendingError("connecting to server.")) return false;
  for (const wmi::ServicesPtr& services : {LocalService, TargetService}) {
    services->impersonationLevel = 3;
    services->addPrivilege("SeSecurityPrivilege", true, err);
    if (ReportPendingError("setting SeSecurityPrivilege.")) return false;
  }
  std::string base = baseNameOf(sw.FileName), extension = extensionOf(sw.FileName);
  BaseHasWildcard = !base.empty() && HasWildcard(base);
  ExtensionHasWildcard = !extension.empty() && HasWildcard(extension);
  if (!sw.ShareName.empty()) {
    ObjectPtr shareObject = TargetService->get("Win32_Share.Name=\"" + sw.ShareName + "\"", err);
    if (ReportPendingError("getting Win32_Share \"" + sw.ShareName + "\".")) return false;
    std::string sharePath = shareObject ? wmi::textOf(shareObject->get("Path")) : std::string();
    if (sharePath.empty()) {
      log("Error, Share \"" + sw.ShareName + "\" does not have a Path set.");
      log("Script can not continue.");
      return false;
    }
    ShareLocalPath = sharePath;
    UncPrefix = "\\\\" + sw.ServerName + "\\" + sw.ShareName;
    TargetPath = replaceFirstNoCase(absolutePathOf(sw.FileName), UncPrefix, ShareLocalPath);
  } else {
    TargetPath = absolutePathOf(sw.FileName);
  }
  result = true;
  ReportPendingError("Function:SetMainVars");
  return result;
}

std::string Editor::GetUNCPathName(const std::string& path) {
  std::string out = sw.ShareName.empty() ? path : replaceFirstNoCase(path, ShareLocalPath, UncPrefix);
  ReportPendingError("Function:GetUNCPathName");
  return out;
}

int Editor::DoesPathNameExist(const std::string& path) {
  int result = 0;
  if (path.empty()) return 0;
  if (sw.ServerFlag) {
    std::string query = "Select Name, FileType from Cim_LogicalFile Where Name=" + wmi::quotedLiteral(path);
    std::vector<ObjectPtr> found = TargetService->execQuery(query, err);
    if (ReportPendingError("setting objFileSystemSet = objService.ExecQuery(" + query + ",,0).")) return 0;
    for (const ObjectPtr& o : found) {
      if (wmi::textOf(o->get("Name")).empty()) continue;
      result = upperText(wmi::textOf(o->get("FileType"))) == "FILE FOLDER" ? 1 : 2;
      break;
    }
  } else {
    struct stat st;
    std::string local = zv::path::resolve(zv::path::toNative(path));
    if (::stat(local.c_str(), &st) == 0) result = S_ISDIR(st.st_mode) ? 1 : 2;
  }
  ReportPendingError("Function:DoesPathNameExist");
  return result;
}

bool Editor::HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool Editor::DoesItMatch(const std::string& name) {
  std::string patternBase = baseNameOf(sw.FileName), patternExtension = extensionOf(sw.FileName);
  std::string base = baseNameOf(name), extension = extensionOf(name);
  bool baseMatches = BaseHasWildcard ? DoesThisOneMatch(base, patternBase) : equalsNoCase(base, patternBase);
  if (!baseMatches) return false;
  bool extensionMatches;
  if (sw.FileName.find('.') == std::string::npos) extensionMatches = true;
  else if (!patternExtension.empty())
    extensionMatches = ExtensionHasWildcard ? DoesThisOneMatch(extension, patternExtension)
                                            : equalsNoCase(extension, patternExtension);
  else extensionMatches = extension.empty();
  ReportPendingError("Function:DoesItMatch");
  return extensionMatches;
}

bool Editor::DoesThisOneMatch(const std::string& name, const std::string& pattern) {
  if (pattern.empty()) return name.empty();
  std::vector<std::string> tokens;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '*' || pattern[i] == '?') {
      tokens.emplace_back(1, pattern[i++]);
      continue;
    }
    size_t end = pattern.find_first_of("*?", i);
    tokens.push_back(pattern.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? pattern.size() : end;
  }
  std::string rest = name;
  bool star = false;
  for (const std::string& token : tokens) {
    if (token == "*") {
      star = true;
    } else if (token == "?") {
      if (rest.empty()) return false;
      rest.erase(0, 1);
      star = false;
    } else {
      size_t at = upperText(rest).find(upperText(token));
      if (at == std::string::npos || (at != 0 && !star)) return false;
      rest = rest.substr(at + token.size());
      star = false;
    }
  }
  ReportPendingError("Function:DoesThisOneMatch");
  return star || rest.empty();
}

}  // namespace zv::installer::permissions

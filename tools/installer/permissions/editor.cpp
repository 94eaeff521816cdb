// The permission editor's entry and its walk over files and folders.
#include "tools/installer/permissions/editor.h"

#include "platform/paths.h"
#include "tools/installer/permissions/editor_state.h"

namespace zv::installer::permissions {

namespace {

constexpr char kMask[] = "********";

// The pieces after /PASS (either sign, any case), quotes and all.
std::vector<std::string> passValues(const std::string& text) {
  std::vector<std::string> pieces, values;
  size_t start = 0;
  for (;;) {
    size_t blank = text.find(' ', start);
    pieces.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    std::string word = upperText(pieces[i]);
    if ((word == "/PASS" || word == "-PASS") && !pieces[i + 1].empty()) {
      values.push_back(pieces[i + 1]);
      std::string bare;
      for (char c : pieces[i + 1])
        if (c != '"') bare += c;
      if (!bare.empty() && bare != pieces[i + 1]) values.push_back(bare);
    }
  }
  return values;
}

std::string masked(std::string line, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets)
    for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + sizeof kMask - 1))
      line.replace(at, secret.size(), kMask);
  return line;
}

}  // namespace

int32_t DoCacls(const std::string& switchText, const LogSink& log) {
  Editor editor(log);
  return editor.DoCacls(switchText);
}

std::string maskedSwitchText(const std::string& switchText) { return masked(switchText, passValues(switchText)); }

void Editor::log(const std::string& line) const {
  if (log_) log_(masked(line, secrets));
}

int32_t Editor::DoCacls(const std::string& switchText) {
  int32_t result = 1;
  // Every run starts from the defaults: nothing carries over from the last.
  sw = CaclsSwitches();
  TargetService.reset();
  LocalService.reset();
  OwnerTrustee.reset();
  TargetPath.clear();
  UncPrefix.clear();
  ShareLocalPath.clear();
  SidGiven = false;
  RevokedUserInherited = false;
  LastParentFolder.clear();
  ParentAces.assign(1, nullptr);
  err.clear();

  secrets = passValues(switchText);
  SplitArguments(switchText);
  ParseResult parsed = ParseSwitchText();
  if (err) {
    log("Error while parsing parameters." + std::string(kCrLf) + "Error " + std::to_string(err.number) + ": " +
        err.description);
    return 0;
  }
  if (!IsOSSupported()) return 0;
  haveFileSystem = true;
  if (ReportPendingError("getting FileSystemObject.")) return 0;

  auto finish = [&] {
    TargetService.reset();
    LocalService.reset();
    haveLocator = false;
    ClearObjectArray(sw.GrantLists.Trustees);
    ClearObjectArray(sw.RevokeTrustees);
    ClearObjectArray(sw.ReplaceLists.Trustees);
    ClearObjectArray(sw.DenyLists.Trustees);
    ClearObjectArray(ParentAces);
    OwnerTrustee.reset();
    return result;
  };

  if (!std::holds_alternative<int>(parsed) || std::get<int>(parsed) != 4) {
    log(std::holds_alternative<int>(parsed) ? std::to_string(std::get<int>(parsed)) : std::get<std::string>(parsed));
    ReportPendingError("Function:DoCacls");
    return finish();
  }
  if (!SetMainVars()) return finish();
  if (sw.GrantFlag || sw.RevokeFlag || sw.ReplaceFlag || sw.DenyFlag || sw.OwnerFlag) {
    if (!CheckTrustees()) {
      log("Error: No Groups or Names.");
      result = 0;
      return finish();
    }
  }
  if (BaseHasWildcard || ExtensionHasWildcard) {
    std::string parent = parentFolderOf(TargetPath);
    if (DoesPathNameExist(parent) == 1) DoTheWorkOnEverythingUnderDirectory(parent);
    else log("Error: Directory \"" + GetUNCPathName(parent) + "\" not found.");
  } else {
    switch (DoesPathNameExist(TargetPath)) {
      case 1:
        DoTheWorkOnThisItem(TargetPath, true);
        if (sw.TreeFlag || sw.FilesFlag || sw.SubfoldersFlag) DoTheWorkOnEverythingUnderDirectory(TargetPath);
        break;
      case 2:
        DoTheWorkOnThisItem(TargetPath, false);
        break;
      default:
        log("Error: File/Directory \"" + GetUNCPathName(TargetPath) + "\" not found.");
    }
  }
  ReportPendingError("Function:DoCacls");
  return finish();
}

void Editor::DoTheWorkOnEverythingUnderDirectory(const std::string& folder) {
  bool wildcards = BaseHasWildcard || ExtensionHasWildcard;
  auto matches = [&](const std::string& path) { return !wildcards || DoesItMatch(path); };
  auto visit = [&](const std::string& path, bool isFolder) {
    if (!isFolder) {
      if (sw.FilesFlag && matches(path)) DoTheWorkOnThisItem(path, false);
      return;
    }
    if (sw.SubfoldersFlag && matches(path)) DoTheWorkOnThisItem(path, true);
    if (sw.TreeFlag) DoTheWorkOnEverythingUnderDirectory(path);
  };
  if (!sw.ServerFlag) {
    std::string local = zv::path::resolve(zv::path::toNative(folder));
    std::vector<zv::path::DirEntry> entries = zv::path::list(local);
    if (zv::path::lastError() == 3 && entries.empty()) {
      err.set(76, "Path not found");
      ReportPendingError("getting FileSystemObject.GetFolder");
      return;
    }
    // The folder's files first, then its subfolders.
    for (const zv::path::DirEntry& e : entries)
      if (!e.isDirectory) visit(zv::path::join(local, e.name), false);
    for (const zv::path::DirEntry& e : entries)
      if (e.isDirectory) visit(zv::path::join(local, e.name), true);
  } else {
    auto doubled = [](const std::string& text) {
      std::string out;
      for (char c : text) {
        out += c;
        if (c == '\\') out += '\\';
      }
      return out;
    };
    std::string query = "Select Name, Drive, Path, FileName from Cim_LogicalFile Where Name=\"" + doubled(folder) + "\"";
    std::vector<ObjectPtr> own = TargetService->execQuery(query, err);
    if (ReportPendingError("setting objFileSystemSet = objService.ExecQuery(" + query + ",,0). ")) return;
    ObjectPtr record;
    for (const ObjectPtr& o : own)
      if (!wmi::textOf(o->get("Drive")).empty()) {
        record = o;
        break;
      }
    if (record) {
      std::string fullName = wmi::textOf(record->get("FileName"));
      std::string extension = wmi::textOf(record->get("Extension"));
      if (!extension.empty()) fullName += "." + extension;
      std::string within = wmi::textOf(record->get("Path")) + fullName + "\\";
      std::string query2 =
          "Select Name, Drive, Path, FileName from Cim_LogicalFile Where Path=\"" + doubled(within) + "\"";
      std::vector<ObjectPtr> items = TargetService->execQuery(query2, err);
      if (ReportPendingError("setting objFileSystemSet2 = objService.ExecQuery(" + query2 + ",,0).")) return;
      for (const ObjectPtr& o : items) {
        if (wmi::textOf(o->get("Drive")).empty()) continue;
        visit(wmi::textOf(o->get("Name")), upperText(wmi::textOf(o->get("FileType"))) == "FILE FOLDER");
      }
    }
  }
  ReportPendingError("Function:DoTheWorkOnEverythingUnderDirectory");
}

void Editor::DoTheWorkOnThisItem(const std::string& path, bool isFolder) {
  if (sw.GrantFlag || sw.RevokeFlag || sw.ReplaceFlag || sw.DenyFlag || sw.OwnerFlag || sw.InheritFlag)
    SetACLForObject(path, isFolder);
  ReportPendingError("Function:DoTheWorkOnThisItem");
}

}  // namespace zv::installer::permissions

/*
 * Decides which files may be attached by filling a folder name from the settings and comparing
 * resolved paths with it. attachmentFolder reads two setting texts and has attachmentFolderFrom
 * fill in the names; the result is meant as the folder argument of pathsPermitted. An empty text
 * has two meanings along this path: as the folder it lifts the limit, as a resolved file path it
 * is a refusal. No state is kept here between calls.
 */
#include "automation/webmail/attachment_policy.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "common/settings/tables/webmail_component.h"
#include "platform/names.h"
#include "platform/registry.h"

namespace zv::webmail {
namespace {

namespace component = zv::settings::webmail_component;

// A switch of the component: a value that is no DWORD reads as its default, 1.
bool isOne(const zv::settings::Setting& setting) { return zv::settings::readNumber(setting) == 1; }

// An absent value reads as "", which attachmentFolderFrom treats as a folder that was not set.
std::string setting(const zv::settings::Setting& setting) { return zv::settings::rawText(setting).value_or(""); }

bool containsNoCase(const std::string& text, std::string_view what) {
  auto same = [](char a, char b) { return toupper(static_cast<unsigned char>(a)) == toupper(static_cast<unsigned char>(b)); };
  return std::search(text.begin(), text.end(), what.begin(), what.end(), same) != text.end();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a name containing the placeholder cannot loop.
  // Matching is by exact case, unlike containsNoCase.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Gives "" when the path does not resolve, which the callers take as a refusal. realpath needs a
// buffer of PATH_MAX bytes.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return "";
}

// A file that does not exist (yet readable errors come later) is judged by
// its folder; a dangling link is not.
std::string realFilePath(const std::string& path) {
  std::string real = realPath(path);
  if (!real.empty()) return real;
  struct stat st;
  // realpath failed although something has this name, as with a dangling link; its target is
  // unknown, so the folder must not vouch for it.
  if (lstat(path.c_str(), &st) == 0) return "";
  size_t slash = path.find_last_of('/');
  // For "/new.txt" the slash is at 0 and the folder must be "/", not an empty text.
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!names::isValidComponent(name)) return "";
  std::string realFolder = realPath(folder);
  if (realFolder.empty()) return "";
  return (realFolder == "/" ? "" : realFolder) + "/" + name;
}

}  // namespace

bool attachmentsAllowed() { return isOne(component::AllowAttachments); }
bool preventParentPaths() { return isOne(component::PreventParentPaths); }

// A placeholder whose name is empty or no valid component gives up the whole path, and defaultPath
// is returned as it stands, with no filling. "/a/%POSTOFFICE%/%MAILBOX%" with "sales" and "ann"
// gives "/a/sales/ann"; with an empty mailbox it gives defaultPath.
std::string attachmentFolderFrom(const std::string& attachmentPath, const std::string& defaultPath,
                                 const std::string& postoffice, const std::string& mailbox) {
  std::string folder = attachmentPath;
  bool filled = !folder.empty();
  // The names become folder names: one that could leave the folder fills
  // nothing.
  if (filled && containsNoCase(folder, "%POSTOFFICE%")) {
    if (postoffice.empty() || !names::isValidComponent(postoffice))
      filled = false;
    else
      replaceAll(folder, "%POSTOFFICE%", postoffice);
  }
  if (filled && containsNoCase(folder, "%MAILBOX%")) {
    if (mailbox.empty() || !names::isValidComponent(mailbox))
      filled = false;
    else
      replaceAll(folder, "%MAILBOX%", mailbox);
  }
  return filled ? folder : defaultPath;
}

std::string attachmentFolder(const std::string& postoffice, const std::string& mailbox) {
  return attachmentFolderFrom(setting(component::AttachmentPath), setting(component::DefaultAttachmentPath), postoffice, mailbox);
}

bool pathsPermitted(const std::string& folder, const std::vector<std::string>& paths) {
  if (folder.empty()) return true;
  std::string root = realPath(folder);
  if (root.empty()) return false;
  // The closing slash keeps "/x/attach" from matching "/x/attach-other/near.txt".
  if (root != "/") root += "/";
  // One refused path refuses the whole list.
  for (const std::string& path : paths) {
    std::string real = realFilePath(path);
    if (real.empty() || real.compare(0, root.size(), root) != 0) return false;
  }
  return true;
}

}  // namespace zv::webmail

// LIST: the folders of the mailbox (and the public folders) as the
// directories on disk show them, read afresh on every call. The pattern
// decides the form: "*" forms walk down to ten levels, "%" forms one
// level, "%/%" the second level only, anything else names a single folder.
// A name the folder check refuses (such as one with a ".." component) lists
// nothing.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_pattern.h"
#include "platform/paths.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_settings.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"

namespace zv::imap {

namespace {

constexpr int kDepthLimit = 10;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hiddenName(const std::string& name) {
  return name.empty() || name[0] == '.' || zv::path::upperCase(name).starts_with("CONTACTS") ||
         zv::path::upperCase(name).starts_with("CALENDAR");
}

// Links are left out: a folder reached through one would lie outside the
// tree the folder commands accept. The entry types of the listing say what
// is a folder, so the message files of a large folder cost no stat.
std::vector<std::string> withoutDotNames(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return name.empty() || name[0] == '.'; });
  return names;
}

std::vector<std::string> subfolders(const std::string& directory) {
  return withoutDotNames(zv::path::listSubdirectories(directory));
}

// The same for a folder whose lookup saw it a moment ago.
std::vector<std::string> subfolders(const std::string& directory, const zv::path::Seen& seen) {
  if (seen.missing) return {};
  if (!seen.exists || S_ISLNK(seen.info.st_mode)) return subfolders(directory);
  return withoutDotNames(zv::path::listSubdirectories(directory, "*", seen.info));
}

bool hasSubfolders(const std::string& directory) { return !subfolders(directory).empty(); }

void queueLine(Session& session, const std::string& name, bool children) {
  const std::string line = std::string("* LIST (") + (children ? "\\HasChildren" : "\\HasNoChildren") + ") \"/\" " +
                           QuotedFolderName(DisplayFolderName(name)) + "\r\n";
  SendResponse(session, line.c_str(), static_cast<int>(line.size()), 0, 0);
}

struct Walk {
  Session& session;
  ClientWatch* watch;
  std::string pattern;  // matched against each directory name
  int depthLimit;
  bool skipFirstLevel;
};

// Lists the subfolders of directory (named in names), shown below the
// display name, and their subfolders down to the depth limit; each folder
// is read once, for its line and for the walk below it.
void walkListed(const Walk& walk, const std::string& directory, const std::vector<std::string>& names,
                const std::string& shown, int depth) {
  if (depth + 1 > walk.depthLimit) return;
  for (const std::string& name : names) {
    if (walk.watch->gone()) return;
    if (!zv::path::wildcardMatch(name, walk.pattern)) continue;
    if (shown.empty() && hiddenName(name)) continue;
    const std::string child = shown.empty() ? name : shown + "/" + name;
    const std::string childDirectory = zv::path::join(directory, name);
    const std::vector<std::string> below = subfolders(childDirectory);
    if (!(walk.skipFirstLevel && depth == 0)) queueLine(walk.session, child, !below.empty());
    walkListed(walk, childDirectory, below, child, depth + 1);
  }
}

void walkFolders(const Walk& walk, const zv::store::FolderNameLocation& location, const std::string& shown,
                 int depth) {
  if (depth + 1 > walk.depthLimit) return;
  walkListed(walk, location.directory, subfolders(location.directory, location.seen), shown, depth);
}

// The name of a location as it was given, without a trailing separator.
std::string trimmedPrefix(std::string prefix) {
  while (!prefix.empty() && isSeparator(prefix.back())) prefix.pop_back();
  return prefix;
}

bool publicEnabled() { return GetPublicFoldersEnabled() != 0; }

void queuePublicLine(Session& session) {
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, "Public", location) || !location.isPublic) return;
  queueLine(session, "Public", hasSubfolders(location.directory));
}

// "*" forms: the folders below the part before the last separator whose
// names match the last part at every level.
void listRecursive(Session& session, ClientWatch& watch, const std::string& pattern) {
  const size_t separator = pattern.find_last_of("/\\");
  const std::string prefix = separator == std::string::npos ? "" : trimmedPrefix(pattern.substr(0, separator));
  const std::string leaf = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
  const bool everything = leaf.starts_with("*");
  const std::string directoryPattern = everything ? (IMAPOptions().QuickFolders == 1 ? "*." : "*.*") : leaf;
  if (separator != std::string::npos && prefix.empty()) return;
  // The setting is read once for the whole listing.
  const bool withPublic = publicEnabled();
  const zv::store::MailLayout layout = SessionMailLayout();
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, layout, prefix, withPublic, location)) return;
  const bool publicRoot = location.isPublic && location.components.empty();
  walkFolders({session, &watch, directoryPattern, kDepthLimit, false}, location, publicRoot ? "Public" : prefix,
              publicRoot ? 1 : 0);
  if (prefix.empty() && everything && withPublic) {
    // The public root is found and read once, for its line and the walk.
    zv::store::FolderNameLocation publicLocation;
    if (LocateSessionFolder(session, layout, "Public", withPublic, publicLocation) && publicLocation.isPublic) {
      const std::vector<std::string> names = subfolders(publicLocation.directory, publicLocation.seen);
      queueLine(session, "Public", !names.empty());
      walkListed({session, &watch, directoryPattern, kDepthLimit, false}, publicLocation.directory, names, "Public",
                 1);
    }
  }
}

// "%" forms: the direct subfolders of the part before the last separator
// whose names match the last part ("%" standing for any run).
void listOneLevel(Session& session, ClientWatch& watch, const std::string& pattern) {
  const size_t separator = pattern.find_last_of("/\\");
  const std::string prefix = separator == std::string::npos ? "" : trimmedPrefix(pattern.substr(0, separator));
  std::string leaf = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
  if (separator != std::string::npos && prefix.empty()) return;
  for (char& c : leaf)
    if (c == '%') c = '*';
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, prefix, location)) return;
  for (const std::string& name : subfolders(location.directory)) {
    if (watch.gone()) return;
    if (!zv::path::wildcardMatch(name, leaf) || (prefix.empty() && hiddenName(name))) continue;
    queueLine(session, prefix.empty() ? name : prefix + "/" + name, hasSubfolders(zv::path::join(location.directory, name)));
  }
  if (prefix.empty() && publicEnabled() && zv::path::wildcardMatch("Public", leaf)) queuePublicLine(session);
}

// "%/%": the second level below the prefix.
void listSecondLevel(Session& session, ClientWatch& watch, const std::string& pattern) {
  const std::string prefix = trimmedPrefix(pattern.substr(0, pattern.find("%/%")));
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, prefix, location)) return;
  walkFolders({session, &watch, IMAPOptions().QuickFolders == 1 ? "*." : "*.*", 2, true}, location, prefix, 0);
}

void listSingle(Session& session, const std::string& name) {
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, name, location) || (location.components.empty() && !location.isPublic)) return;
  if (!zv::path::exists(location.directory)) return;
  zv::path::DirEntry entry;
  if (!zv::path::stat(location.directory, entry) || !entry.isDirectory) return;
  queueLine(session, trimmedPrefix(name), hasSubfolders(location.directory));
}

// A pattern with a wildcard before its last component or inside it: the
// folders below the part before the first wildcard whose whole names match.
void listMatching(Session& session, ClientWatch& watch, const std::string& pattern) {
  const size_t wild = pattern.find_first_of("*%");
  const size_t separator = pattern.find_last_of("/\\", wild);
  const std::string prefix = separator == std::string::npos ? "" : trimmedPrefix(pattern.substr(0, separator));
  if (separator != std::string::npos && prefix.empty()) return;
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, prefix, location)) return;
  const bool publicRoot = location.isPublic && location.components.empty();
  // IMAP's wildcards over whole names, "%" within one level; letters
  // without regard to case, as the folders on disk are found.
  struct Matcher {
    Session& session;
    ClientWatch& watch;
    const zv::pattern::NamePattern pattern;
    void walk(const std::string& directory, const std::vector<std::string>& names, const std::string& shown,
              int depth) const {
      if (depth + 1 > kDepthLimit) return;
      for (const std::string& name : names) {
        if (watch.gone()) return;
        if (shown.empty() && hiddenName(name)) continue;
        const std::string child = shown.empty() ? name : shown + "/" + name;
        const std::string childDirectory = zv::path::join(directory, name);
        const std::vector<std::string> below = subfolders(childDirectory);
        if (pattern.matches(DisplayFolderName(child))) queueLine(session, child, !below.empty());
        walk(childDirectory, below, child, depth + 1);
      }
    }
  };
  Matcher{session, watch, zv::pattern::NamePattern(pattern, zv::pattern::kImapSyntax)}.walk(location.directory, subfolders(location.directory), publicRoot ? "Public" : prefix,
                                 publicRoot ? 1 : 0);
}

// The forms of the last component that the walks above serve; other
// patterns are matched name by name.
bool servedByWalks(const std::string& pattern) {
  const size_t last = pattern.find_last_of("/\\");
  const size_t wild = pattern.find_first_of("*%");
  if (wild == std::string::npos) return true;
  if (pattern.find("%/%") != std::string::npos && pattern.find("%/%") == wild &&
      pattern.find_first_of("*%", wild + 3) == std::string::npos)
    return true;
  if (last != std::string::npos && wild < last) return false;
  const std::string leaf = last == std::string::npos ? pattern : pattern.substr(last + 1);
  // "*", "name*", "%", "name%": one wildcard at the end.
  return leaf.find_first_of("*%") == leaf.size() - 1;
}

}  // namespace

int ListCommand(Session& session, Command& command) {
  const char* text = command.CommandArguments;
  const char* space = std::strchr(text, ' ');
  char reference[kArgumentSize + 1] = "";
  char pattern[kArgumentSize + 1] = "";
  if (space) {
    const char* rest = space + 1;
    if (*rest == '(') {
      // Selection options of an extended LIST have no effect here.
      const char* close = std::strchr(rest, ')');
      if (!close || close - rest >= 1024) return ReplyNotAllowedInState(session);
      rest = close + 1;
    }
    if (IMAPOptions().ParameterMode == 0 && *rest != '{') {
      std::string plainReference;
      std::string plainPattern;
      if (!ReadPlainListArguments(rest, plainReference, plainPattern)) return ReplyNotAllowedInState(session);
      std::strcpy(reference, plainReference.c_str());
      std::strcpy(pattern, plainPattern.c_str());
    } else {
      rest = ReadArgument(session, rest, reference, kArgumentSize, 1);
      if (command.ArgumentRefused) return 1;
      rest = ReadArgument(session, rest, pattern, kArgumentSize, 1);
      if (command.ArgumentRefused) return 1;
      if (command.LastArgumentKind == ARGUMENT_KIND_LITERAL) DrainLiteralLine(session, rest);
    }
  }

  if (!reference[0] && !pattern[0]) {
    // The delimiter and the root, which is no folder a client can select.
    const char line[] = "* LIST (\\Noselect) \"/\" \"\"\r\n";
    SendResponse(session, line, static_cast<int>(sizeof line - 1), 0, 0);
    SendTaggedReply(session, "%s OK LIST completed\r\n", command.Tag);
    return 1;
  }

  // The reference is the folder the pattern is read in.
  std::string full = pattern;
  if (reference[0]) {
    full = reference;
    if (pattern[0] && !isSeparator(full.back())) full += '/';
    full += pattern;
  }
  // A client that leaves ends the walk.
  ClientWatch watch(session);
  if (!servedByWalks(full))
    listMatching(session, watch, full);
  else if (full.ends_with("*"))
    listRecursive(session, watch, full);
  else if (full.find("%/%") != std::string::npos)
    listSecondLevel(session, watch, full);
  else if (full.ends_with("%"))
    listOneLevel(session, watch, full);
  else
    listSingle(session, full);
  if (watch.gone()) return 1;
  SendTaggedReply(session, "%s OK LIST completed\r\n", command.Tag);
  return 1;
}

}  // namespace zv::imap

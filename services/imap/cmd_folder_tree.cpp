// CREATE, DELETE and RENAME: the folder tree on disk. Names pass the one
// folder check and stay below the mailbox directory or the public root;
// the mailbox directory, the public root and INBOX are never removed or
// moved. Subscriptions and folder indexes are left alone.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_modes.h"
#include "platform/paths.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"
#include "services/imap/session_notifications.h"
#include "store/api/mail_folder.h"

namespace zv::imap {

namespace {

constexpr size_t kNameLimit = 255;
constexpr size_t kPlainLimit = 1024;

bool hasParentStep(const char* text) {
  return std::strstr(text, "..\\") || std::strstr(text, "\\..") || std::strstr(text, "../") ||
         std::strstr(text, "/..");
}

std::vector<std::string> words(const char* text) {
  std::vector<std::string> out;
  std::string word;
  for (const char* p = text;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!word.empty()) out.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else if (*p != '\r' && *p != '\n') {
      word += *p;
    }
  }
  return out;
}

// Text between the double quote at p and the next one; false when it is not
// closed or too long. p is left after the closing quote.
bool quoted(const char*& p, std::string& out) {
  const char* end = std::strchr(p + 1, '"');
  if (!end || static_cast<size_t>(end - p - 1) >= kPlainLimit) return false;
  out.assign(p + 1, end);
  p = end + 1;
  return true;
}


enum class NameRead { Read, Unclosed, Refused };

// The one folder name of CREATE and DELETE.
NameRead readFolderName(Session& session, std::string& name) {
  name.clear();
  const char* space = std::strchr(session.command.CommandArguments, ' ');
  if (!space) return NameRead::Read;
  const char* text = space + 1;
  if (IMAPOptions().ParameterMode == 1 || *text == '{') {
    if (!ReadArgumentText(session, text, name)) return NameRead::Refused;
  } else if (const char* quote = std::strchr(text, '"')) {
    if (!quoted(quote, name)) return NameRead::Unclosed;
  } else {
    const std::vector<std::string> all = words(session.command.CommandArguments);
    if (all.size() > 1) name = all[1];
  }
  if (name.size() > kNameLimit) name.resize(kNameLimit);
  return NameRead::Read;
}

std::string withoutTrailingSeparator(std::string name) {
  if (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  return name;
}

// The folder may be removed or moved: not INBOX, not the public root, and
// not the mailbox directory itself.
bool movable(const zv::store::FolderNameLocation& location) {
  if (location.components.empty()) return false;
  if (!location.isPublic && location.components.size() == 1 && IsInboxName(location.components[0])) return false;
  return zv::path::resolve(location.directory) != zv::path::resolve(location.root);
}

void announce(Session& session, const zv::store::FolderNameLocation& location, const char* action,
              const std::string& name) {
  NotifyFolderChanged(session, location.root, action, name);
}

}  // namespace

int CreateCommand(Session& session, Command& command) {
  if (hasParentStep(command.CommandArguments)) {
    SendTaggedReply(session, "%s BAD Invalid parameters.\r\n", command.Tag);
    return 1;
  }
  std::string name;
  const NameRead read = readFolderName(session, name);
  if (read == NameRead::Refused) return 1;
  if (read == NameRead::Unclosed) {
    printf("Error in CREATE\n");
    name.clear();
  }
  // A trailing delimiter only says that the name will hold folders.
  name = withoutTrailingSeparator(name);
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, name, location)) {
    SendTaggedReply(session, "%s NO CREATE folder name refused\r\n", command.Tag);
    return 1;
  }
  const std::string& directory = location.directory;
  zv::path::DirEntry existing;
  if (!name.empty() && zv::path::stat(directory, existing)) {
    // A client that creates a folder it has is told so (a name already
    // taken is never a new folder).
    SendTaggedReply(session, "%s NO CREATE folder already exists\r\n", command.Tag);
    return 1;
  }
  bool created = zv::path::makeFolder(directory) == 0 || errno == EEXIST;
  int error = created ? 0 : errno;
  if (!created && error == ENOENT && IMAPOptions().PathCreationMode == 0) {
    created = zv::path::createDirectories(directory);
    if (!created) error = errno;
  }
  zv::path::DirEntry entry;
  if (created && !(zv::path::stat(directory, entry) && entry.isDirectory)) {
    created = false;
    error = EEXIST;
  }
  if (!created) {
    WriteDebugLogFormat("Could not create folder (Error: %d): %s\n", static_cast<int>(zv::path::win32Error(error)),
                        directory.c_str());
    SendTaggedReply(session, "%s NO Could not create folder\r\n", command.Tag);
    return 1;
  }
  announce(session, location, "ADD", name);
  SendTaggedReply(session, "%s OK CREATE completed\r\n", command.Tag);
  return 1;
}

int DeleteCommand(Session& session, Command& command) {
  std::string name;
  const NameRead read = readFolderName(session, name);
  if (read == NameRead::Refused) return 1;
  if (read == NameRead::Unclosed) {
    SendTaggedReply(session, "%s BAD %s Bad Parameters\r\n", command.Tag, command.CommandName);
    return 1;
  }
  name = withoutTrailingSeparator(name);
  if (name.empty()) {
    SendTaggedReply(session, "%s BAD %s Bad Source Parameter\r\n", command.Tag, command.CommandName);
    return 1;
  }
  if (name.find("..\\") != std::string::npos || name.find("../") != std::string::npos ||
      name.find("**") != std::string::npos) {
    SendTaggedReply(session, "%s BAD %s Parent\r\n", command.Tag, command.CommandName);
    return 1;
  }
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, name, location) || !movable(location)) {
    SendTaggedReply(session, "%s NO %s folder name refused\r\n", command.Tag, command.CommandName);
    return 1;
  }
  // Links inside the tree are removed, never followed.
  std::error_code failed;
  zv::path::DirEntry entry;
  const bool there = zv::path::stat(location.directory, entry) && entry.isDirectory;
  if (!there) {
    SendTaggedReply(session, "%s NO %s folder does not exist\r\n", command.Tag, command.CommandName);
    return 1;
  }
  // The files this process's expunges set aside in the folder go first:
  // their removal would race the removal of the folder.
  zv::store::WaitForSetAsideRemovals();
  // A file another writer makes meanwhile leaves the folder not empty: the
  // removal is tried again, what was left goes with it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    failed.clear();
    std::filesystem::remove_all(location.directory, failed);
    if (!failed || failed != std::errc::directory_not_empty) break;
  }
  if (failed) {
    SendTaggedReply(session,
                    "%s NO %s Unable to remove directory. Directory may be locked by another process.\r\n",
                    command.Tag, command.CommandName);
    return 1;
  }
  announce(session, location, "DEL", name);
  SendTaggedReply(session, "%s OK %s Success\r\n", command.Tag, command.CommandName);
  return 1;
}

int RenameCommand(Session& session, Command& command) {
  if (hasParentStep(command.CommandArguments)) {
    SendTaggedReply(session, "%s BAD Invalid parameters.\r\n", command.Tag);
    return 1;
  }
  std::string from, to;
  const char* space = std::strchr(command.CommandArguments, ' ');
  if (!space) {
    printf("Bad Command Format\n");
  } else if (IMAPOptions().ParameterMode == 1 || space[1] == '{') {
    const char* text = space + 1;
    if (!ReadArgumentText(session, text, from)) return 1;
    if (from.empty()) {
      SendTaggedReply(session, "%s BAD Incorrect parameters.\r\n", command.Tag);
      return 1;
    }
    if (*text && !ReadArgumentText(session, text, to)) return 1;
  } else if (space[1] == '"') {
    const char* p = space + 1;
    bool ok = quoted(p, from);
    if (ok && *p == ' ') ++p;
    if (ok && *p == '"') {
      ok = quoted(p, to);
    } else if (ok) {
      const std::vector<std::string> rest = words(p);
      if (!rest.empty()) to = rest[0];
    }
    if (!ok) {
      SendTaggedReply(session, "%s BAD Incorrect parameters.\r\n", command.Tag);
      return 1;
    }
  } else {
    const std::vector<std::string> all = words(command.CommandArguments);
    if (all.size() > 1) from = all[1];
    if (all.size() > 2) to = all[2];
  }
  if (from.size() >= kPlainLimit || to.size() >= kPlainLimit) {
    SendTaggedReply(session, "%s BAD Incorrect parameters.\r\n", command.Tag);
    return 1;
  }
  if (from.size() > kNameLimit) from.resize(kNameLimit);
  if (to.size() > kNameLimit) to.resize(kNameLimit);
  from = withoutTrailingSeparator(from);
  to = withoutTrailingSeparator(to);
  zv::store::FolderNameLocation source, target;
  if (from.empty() || to.empty() || !LocateSessionFolder(session, from, source) || !movable(source) ||
      !LocateSessionFolder(session, to, target) || !movable(target)) {
    SendTaggedReply(session, "%s NO %s folder name refused\r\n", command.Tag, command.CommandName);
    return 1;
  }
  // Never onto a folder that is already there, empty or not.
  if (::renameat2(AT_FDCWD, source.directory.c_str(), AT_FDCWD, target.directory.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    SendTaggedReply(session, "%s BAD %s command failed with error (%d)\r\n", command.Tag, command.CommandName,
                    static_cast<int>(zv::path::win32ErrorForPath(error, target.directory)));
    return 1;
  }
  SendTaggedReply(session, "%s OK %s Success\r\n", command.Tag, command.CommandName);
  return 1;
}

}  // namespace zv::imap

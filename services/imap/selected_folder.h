// The folder a folder command works on: its name checked and mapped, new
// mail picked up (the mailbox's delivered counters for an inbox, the
// folder's change flags), its index opened and its counts taken and cached
// in _FOLDER.DAT beside the index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/api/folder_status.h"
#include "store/api/mail_folder.h"

namespace zv::runtime {
struct ActivitySession;
}  // namespace zv::runtime

namespace zv::imap {

struct Session;

enum class FolderOpenResult { Refused, Missing, IndexFailed, Opened };

struct OpenedFolder {
  std::string directory;
  std::string root;  // the mailbox directory or the public root
  bool isPublic = false;
  // The session's own folder when it is the selected one, else owned.
  zv::store::MailFolder* folder = nullptr;
  std::unique_ptr<zv::store::MailFolder> owned;
  zv::store::FolderSnapshotPtr snapshot;
  FolderStatus status{};
  // In: the session takes the \Recent of new messages (a read-write
  // select). Out: the UIDs a rescan took it of.
  bool takeRecent = false;
  std::vector<uint32_t> takenRecent;
};

// A name that names the top-level inbox ("INBOX", any case).
bool IsInboxName(std::string_view name);

// Opens the named folder of the session (the session's own when it is the
// selected one). takeMarkers: consume the mailbox's delivered counters
// (only an inbox takes them); a counter or a change flag makes the folder
// rescanned before its index is read. replaceKept: the folder the session
// keeps is let go before another one is opened (SELECT), so the two are not
// held at once.
FolderOpenResult OpenSessionFolder(Session& session, std::string_view name, bool takeMarkers,
                                   OpenedFolder& folder, bool replaceKept = false);

// The session's line in the activity registry of the mailbox holding the
// folder: added or replaced for name, and removed. Both 1 done, 0 not.
int RegisterSelectedFolder(Session& session, const std::string& mailboxFolder, const std::string& name);
int UnregisterSelectedFolder(Session& session);
// The same for the registry of the mailbox folder (or public root) given.
int UnregisterFolderRoot(Session& session, const std::string& mailboxFolder);
// The mailbox directory (or public root) of the selected folder; empty
// when nothing is selected.
std::string SelectedMailboxFolder(const Session& session);
// What the registry and the notifications use of the session.
void FillActivitySession(const Session& session, zv::runtime::ActivitySession& out);

// "* FLAGS ...", the flags every folder keeps.
constexpr const char* kFolderFlags = "(\\Deleted \\Seen \\Answered \\Flagged \\Draft)";

// Reads the folder name after the command word (a word, a quoted string or
// a literal) and the text that follows it on the command line. False when
// the argument was refused and already answered; name empty when missing.
bool ReadFolderArgument(Session& session, std::string& name, std::string& rest);
// A name that tries to climb out of its folder ("../" or "..\").
bool HasParentStep(std::string_view name);

}  // namespace zv::imap

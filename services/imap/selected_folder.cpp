// Opening a session's folder for the folder commands.
#include "services/imap/selected_folder.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/paths.h"
#include "services/imap/command_arguments.h"
#include "services/imap/fetch_session.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"
#include "services/imap/session_notifications.h"
#include "services/runtime/activity_registry.h"
#include "services/runtime/server_instance.h"
#include "store/api/mail_folder.h"

using namespace zv::runtime;

namespace zv::imap {

// Turns a folder name from a client command into an open, refreshed mail folder, and keeps the
// session's activity registry line tied to the selected folder. Opening maps the name through
// LocateSessionFolder, checks the directory, then borrows the folder the session keeps or opens an
// owned one, and takes the snapshot and counts from it. The registry functions work out the
// mailbox root of the selected folder and pass it on with the session's connection details.
bool IsInboxName(std::string_view name) { return zv::path::equalNoCase(name, "INBOX"); }

FolderOpenResult OpenSessionFolder(Session& session, std::string_view name, bool takeMarkers,
                                   OpenedFolder& folder, bool replaceKept) {
  zv::store::FolderNameLocation location;
  if (name.empty() || !LocateSessionFolder(session, name, location)) return FolderOpenResult::Refused;
  zv::path::DirEntry entry;
  // The public root and its folders one level down are made when first
  // opened: LIST always offers Public.
  if (location.isPublic && location.components.size() <= 1 && !zv::path::stat(location.directory, entry))
    zv::path::makeFolder(location.directory);
  // The location is resolved already (its components as they are on disk):
  // one stat says whether the folder is there.
  struct stat status {};
  // A plain file at that path also counts as Missing. Nothing in the caller's struct has been
  // written up to here, so Refused and Missing leave it as it was.
  if (::stat(location.directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return FolderOpenResult::Missing;
  folder.directory = location.directory;
  folder.isPublic = location.isPublic;
  folder.root = location.root;
  zv::store::MailFolderOptions options;
  if (takeMarkers && !location.isPublic) options.deliveredCounters = location.root;
  options.clientSocket = session.connection.Socket;
  if (folder.takeRecent) options.takenRecent = &folder.takenRecent;
  zv::store::MailFolder* kept = KeptMailFolder(session);
  // The direct comparison comes first, so resolve runs only when the spellings differ. On a match
  // the folder is borrowed: the session still owns it, and the pointer lasts no longer than the
  // session keeps it.
  if (kept && (kept->directory() == location.directory || kept->directory() == zv::path::resolve(location.directory))) {
    folder.folder = kept;
  } else {
    // Treat kept as gone after this call; nothing below uses it.
    if (replaceKept) ReleaseFetchState(session);
    folder.owned = zv::store::MailFolder::at(location.directory);
    folder.folder = folder.owned.get();
  }
  // The refresh must precede the snapshot, or the counts would miss what it picks up. On
  // IndexFailed the directory, root and isPublic fields are already filled.
  if (!folder.folder || !folder.folder->refresh(options)) return FolderOpenResult::IndexFailed;
  folder.snapshot = folder.folder->snapshot();
  if (!folder.snapshot) return FolderOpenResult::IndexFailed;
  folder.status = folder.snapshot->status();
  return FolderOpenResult::Opened;
}

bool ReadFolderArgument(Session& session, std::string& name, std::string& rest) {
  name.clear();
  rest.clear();
  // Without a space there is no argument: the result is true with an empty name, which the caller
  // has to tell apart from a refusal.
  const char* space = std::strchr(session.command.CommandArguments, ' ');
  if (!space) return true;
  char argument[kArgumentSize + 1] = "";
  const char* after = ReadArgument(session, space + 1, argument, kArgumentSize, 1);
  if (session.command.ArgumentRefused) return false;
  name = argument;
  if (session.command.LastArgumentKind == ARGUMENT_KIND_LITERAL) {
    // The rest of the command line still follows the literal.
    if (after) rest = after;
    // A newline already in rest means the command line is complete; receiving again would then
    // wait for, or swallow, the client's next command.
    if (session.command.LiteralReceived && rest.find('\n') == std::string::npos) {
      char line[kArgumentSize + 1] = "";
      if (ReceiveLine(session, line, sizeof line) > 0) rest += line;
    }
  } else if (after) {
    rest = after;
  }
  if (name.size() > kFolderNameWidth - 1) name.resize(kFolderNameWidth - 1);
  return true;
}

// "Work/../x" is caught by the search and "Work/.." by the ending test, while "a..b" passes.
// "a../b" is caught too, because the search ignores what stands before the dots.
bool HasParentStep(std::string_view name) {
  return name.find("../") != std::string_view::npos || name.find("..\\") != std::string_view::npos ||
         name == ".." || (name.size() >= 3 && (name.ends_with("/..") || name.ends_with("\\..")));
}

// The handle is 0 until StartSessionNotifications succeeds, so a record for registration has to be
// filled after that call.
void FillActivitySession(const Session& session, ActivitySession& out) {
  out.Postoffice = session.login.Postoffice.c_str();
  out.Socket = session.connection.Socket;
  out.SelectedFolder = session.selection.SelectedFolder.c_str();
  out.NotificationThread = session.connection.NotificationHandle;
  out.Owner = const_cast<Session*>(&session);
}

int RegisterSelectedFolder(Session& session, const std::string& mailboxFolder, const std::string& name) {
  // Others reach a session through its notification thread once it has a
  // folder selected: the thread comes with the first one.
  if (!session.connection.NotificationThread) StartSessionNotifications(session);
  ActivitySession record;
  FillActivitySession(session, record);
  return SetClientState(&record, mailboxFolder.c_str(), session.connection.ComputerName.c_str(), session.connection.ClientAddress.c_str(),
                        session.connection.Socket, session.connection.ServiceTag.c_str(), "CONNECTED", name.c_str(), ServerInstance);
}

std::string SelectedMailboxFolder(const Session& session) {
  if (session.selection.SelectedFolder.empty()) return {};
  // The match is exact, case included. Using the stored root also aims a removal at the registry
  // the line was written to.
  if (!session.selection.RegisteredRoot.empty() && std::strcmp(session.selection.RegisteredFolder.c_str(), session.selection.SelectedFolder.c_str()) == 0)
    return session.selection.RegisteredRoot;
  zv::store::FolderNameLocation location;
  if (!LocateSessionFolder(session, session.selection.SelectedFolder, location)) return {};
  return location.root;
}

// Call this while SelectedFolder is still set: once it is cleared the root comes back empty, the
// result is 0 and the line stays.
int UnregisterSelectedFolder(Session& session) { return UnregisterFolderRoot(session, SelectedMailboxFolder(session)); }

int UnregisterFolderRoot(Session& session, const std::string& mailboxFolder) {
  if (mailboxFolder.empty()) return 0;
  ActivitySession record;
  FillActivitySession(session, record);
  return CloseClientState(&record, mailboxFolder.c_str(), session.connection.ComputerName.c_str(), session.connection.ClientAddress.c_str(),
                          session.connection.Socket, session.connection.ServiceTag.c_str(), ServerInstance);
}

}  // namespace zv::imap

// SELECT and EXAMINE: open a folder for the session and report its counts,
// then stand in the mailbox's activity registry with it. A failed open
// leaves no folder selected and no line of the session in the registry.
#include <algorithm>
#include <cstdio>
#include <string>

#include "common/buffers.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/fetch_session.h"
#include "services/imap/imap_logs.h"
#include "services/imap/response_io.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_view.h"

namespace zv::imap {

namespace {

// Leaves the selected folder; its registry line stays for the caller to
// replace or remove. The folder FETCH kept stays until the next one is
// opened: the same folder selected again starts from it, another one is
// opened only once it is let go (so the two are not held at once), and a
// failed open lets it go.
void leaveFolder(Session& session) {
  session.selection.SelectedFolder.clear();
  session.selection.SelectedReadOnly = 0;
  session.command.CurrentMessageFile[0] = '\0';
  session.selection.FolderIndex = SessionFolderIndex{};
  LockedSessionView(session).clear();
}

int selectFolder(Session& session, bool readOnly, const char* mode, const char* word,
                 const std::string& previousRoot);

int openFolder(Session& session, bool readOnly) {
  const char* mode = readOnly ? "READ-ONLY" : "READ-WRITE";
  const char* word = readOnly ? "EXAMINE" : "SELECT";
  const std::string previousRoot = SelectedMailboxFolder(session);
  leaveFolder(session);
  return selectFolder(session, readOnly, mode, word, previousRoot);
}

int selectFolder(Session& session, bool readOnly, const char* mode, const char* word,
                 const std::string& previousRoot) {
  // A failed open leaves no line of the session behind, before it answers.
  auto failed = [&] {
    ReleaseFetchState(session);
    UnregisterFolderRoot(session, previousRoot);
  };
  std::string name;
  std::string rest;
  if (!ReadFolderArgument(session, name, rest)) {
    failed();
    return 1;
  }
  if (name.empty()) {
    failed();
    SendTaggedReply(session, "%s BAD [%s] SELECT Invalid Paramters.\r\n", session.command.Tag, mode);
    return 1;
  }
  if (HasParentStep(name)) {
    failed();
    SendTaggedReply(session, "%s BAD [%s] %s Parent Paths are not allowed.\r\n", session.command.Tag, mode, word);
    return 1;
  }
  OpenedFolder folder;
  folder.takeRecent = !readOnly;
  const FolderOpenResult result = OpenSessionFolder(session, name, IsInboxName(name), folder, true);
  if (result != FolderOpenResult::Opened) failed();
  switch (result) {
    case FolderOpenResult::Refused:
      SendTaggedReply(session, "%s NO %s folder name refused\r\n", session.command.Tag, word);
      return 1;
    case FolderOpenResult::Missing:
      SendTaggedReply(session, "%s NO %s folder does not exist\r\n", session.command.Tag, word);
      return 1;
    case FolderOpenResult::IndexFailed:
      WriteDebugLog(("Unable to open folder index: " + folder.directory + "\n").c_str());
      if (readOnly)
        SendTaggedReply(session, "%s BAD [READ-ONLY] EXAMINE unable to open folder index.\r\n", session.command.Tag);
      else
        SendTaggedReply(session, "%s BAD [READ-WRITE] SELECT unable to open folder index. Error (%ld)\r\n",
                        session.command.Tag, 0L);
      return 1;
    case FolderOpenResult::Opened:
      break;
  }
  SetBounded(session.selection.SelectedFolder, name.c_str(), kFolderNameWidth);
  // A root too long for the record is looked up again when needed.
  const bool rootFits = folder.root.size() < kPathWidth;
  SetBounded(session.selection.RegisteredFolder, session.selection.SelectedFolder, kFolderNameWidth);
  SetBounded(session.selection.RegisteredRoot, rootFits ? folder.root.c_str() : "", kPathWidth);
  session.selection.SelectedReadOnly = readOnly ? 1 : 0;
  SetBounded(session.selection.FolderIndex.FolderPath, folder.directory.c_str(), kPathWidth);
  session.selection.FolderIndex.Count = folder.status.Messages;
  size_t recent = 0;
  std::string flagsLine;
  zv::store::FolderSnapshotPtr shown = folder.snapshot;
  {
    // The first session to select the folder takes its \Recent messages.
    LockedSessionView view(session);
    shown = view.takeRecent(*folder.folder, folder.snapshot, readOnly, folder.takenRecent);
    view.reset(ReadFolderView(shown));
    recent = view.recentCount();
    view.learnKeywords(view.messages());
    flagsLine = view.flagsLine();
  }

  const FolderStatus& status = folder.status;
  std::string text = flagsLine;
  text += "* " + std::to_string(shown->count()) + " EXISTS\r\n";
  text += "* " + std::to_string(recent) + " RECENT\r\n";
  text += std::string("* OK [PERMANENTFLAGS ") + kFolderFlags + "] Flags permitted\r\n";
  if (status.FirstUnseen > 0)
    text += "* OK [UNSEEN " + std::to_string(status.FirstUnseen) + "] Message " + std::to_string(status.FirstUnseen) +
            " is the first unseen message\r\n";
  text += "* OK [UIDNEXT " + std::to_string(std::max(shown->lastUid(), static_cast<uint32_t>(status.LastUid)) + 1) +
          "] Predicted next UID\r\n";
  text += "* OK [UIDVALIDITY " + std::to_string(folder.folder->uidValidity()) + "] UIDs valid\r\n";
  SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 0);
  KeepSelectedMailFolder(session, std::move(folder.owned));
  SendTaggedReply(session, "%s OK [%s] SELECT completed\r\n", session.command.Tag, mode);
  // The session's line in the activity registry is written once the client
  // has its answer (the file's rewrite takes longer than the open), and
  // before its next command is read: what others tell the session meanwhile
  // that command finds in the folder. The line is replaced in place when the
  // folder lies in the same registry.
  if (previousRoot != folder.root) UnregisterFolderRoot(session, previousRoot);
  RegisterSelectedFolder(session, folder.root, name);
  return 1;
}

}  // namespace

int SelectCommand(Session& session, Command&) { return openFolder(session, false); }
int ExamineCommand(Session& session, Command&) { return openFolder(session, true); }

}  // namespace zv::imap

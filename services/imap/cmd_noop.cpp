// NOOP and CHECK. Before login NOOP only answers; after login it picks up
// new mail of the selected folder (or of the inbox when none is) and
// reports its counts.
#include <string>

#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/response_io.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_view.h"

namespace zv::imap {

int NoopCommand(Session& session, Command& command) {
  if (session.login.AuthState == AUTH_STATE_AUTHENTICATED && !session.selection.SelectedFolder.empty()) {
    // Held until the lines are out, so that no push crosses them.
    LockedSessionView view(session);
    OpenedFolder folder;
    const std::string name = session.selection.SelectedFolder;
    if (OpenSessionFolder(session, name, IsInboxName(name), folder) == FolderOpenResult::Opened) {
      session.selection.FolderIndex.Count = folder.status.Messages;
      const auto shown = view.takeRecent(*folder.folder, folder.snapshot, session.selection.SelectedReadOnly != 0);
      LockedSessionView::Update how;
      how.alwaysExists = true;
      how.recentLine = true;
      const std::string text = view.update(ReadFolderView(shown), how);
      SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 0);
      SendTaggedReply(session, "%s OK NOOP completed\r\n", command.Tag);
      return 1;
    }
  }
  SendTaggedReply(session, "%s OK NOOP completed\r\n", command.Tag);
  return 1;
}

// A client that appended or copied into its folder checks to learn of the
// new messages; only what changed is reported.
int CheckCommand(Session& session, Command& command) {
  if (session.login.AuthState == AUTH_STATE_AUTHENTICATED && !session.selection.SelectedFolder.empty()) {
    LockedSessionView view(session);
    OpenedFolder folder;
    const std::string name = session.selection.SelectedFolder;
    if (OpenSessionFolder(session, name, IsInboxName(name), folder) == FolderOpenResult::Opened) {
      session.selection.FolderIndex.Count = folder.status.Messages;
      const auto shown = view.takeRecent(*folder.folder, folder.snapshot, session.selection.SelectedReadOnly != 0);
      LockedSessionView::Update how;
      how.recentLine = true;
      const std::string text = view.update(ReadFolderView(shown), how);
      SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 0);
    }
  }
  SendTaggedReply(session, "%s OK CHECK Completed\r\n", command.Tag);
  return 1;
}

}  // namespace zv::imap

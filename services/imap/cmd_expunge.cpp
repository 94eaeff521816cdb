// EXPUNGE and CLOSE: remove the selected folder's \Deleted messages, their
// index elements and their files, by the folder's one commit: the index is
// saved first, and the files go only after the save held, so a crash in
// between leaves files the next rescan finds again, never an index that
// names a missing file. A failed save changes nothing and answers NO. A
// folder opened by EXAMINE is never changed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/buffers.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/fetch_session.h"
#include "services/imap/imap_logs.h"
#include "services/imap/response_io.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_notifications.h"
#include "services/imap/session_view.h"
#include "store/api/mail_folder.h"

namespace zv::imap {

namespace {

constexpr size_t kExpungeLimit = 20000;

struct ExpungeResult {
  bool opened = false;
  bool saved = true;
  std::vector<int> numbers;  // the EXPUNGE numbers, in order
  int remaining = 0;
  bool viewed = false;  // view holds the folder as it is now
  FolderViewPtr view;
  // With the removals deferred: the change, still locked, whose files are
  // being set aside.
  std::unique_ptr<zv::store::MailFolder::Change> change;
};

void reportUnremoved(const zv::store::MailFolder::Change& change, bool console) {
  for (const std::string& id : change.unremoved()) {
    if (console)
      std::printf("Error: Unable to delete message %s.\n", id.c_str());
    else
      WriteDebugLog("IMAPMsgEXPUNGE::Warning::Unable to Delete File\n");
  }
}

ExpungeResult expungeFolder(Session& session, bool console, bool deferRemovals = false) {
  ExpungeResult result;
  // The session's own folder, new mail picked up first.
  zv::store::MailFolder* folder = SessionMailFolder(session, true);
  if (!folder) return result;
  std::vector<zv::store::ExpungedMessage> removed;
  {
    auto change = std::make_unique<zv::store::MailFolder::Change>(*folder);
    if (!change->snapshot()) return result;
    result.opened = true;
    removed = change->expunge(kExpungeLimit);
    if (!removed.empty()) {
      change->notify();
      if (deferRemovals) change->deferRemovals();
      result.saved = change->commit();
      if (deferRemovals && result.saved)
        result.change = std::move(change);
      else
        reportUnremoved(*change, console);
    }
  }
  if (!result.saved) return result;
  std::vector<std::string> ids;
  ids.reserve(removed.size());
  for (const zv::store::ExpungedMessage& message : removed) {
    ids.push_back(message.id);
    result.numbers.push_back(static_cast<int>(message.number));
  }
  if (!removed.empty())
    SafeStrCopy(session.command.CurrentMessageFile, removed.back().id.c_str(), sizeof session.command.CurrentMessageFile);
  NotifyMessagesRemoved(session, ids);
  const zv::store::FolderSnapshotPtr now = folder->snapshot();
  result.view = ReadFolderView(now);
  result.viewed = now != nullptr;
  result.remaining = now ? now->status().Messages : 0;
  session.selection.FolderIndex.Count = result.remaining;
  return result;
}

// The reply; the files of the expunged messages go meanwhile and after.
void answerExpunge(Session& session, ExpungeResult& result) {
  // Held until the lines are out, so that no push crosses them.
  LockedSessionView view(session);
  result = expungeFolder(session, false, true);
  if (!result.opened) {
    SendTaggedReply(session, "%s BAD %s Unable to open folder index.\r\n", session.command.Tag, session.command.CommandName);
    return;
  }
  if (!result.saved) {
    SendTaggedReply(session, "%s NO %s unable to save folder index.\r\n", session.command.Tag, session.command.CommandName);
    return;
  }
  std::string text;
  if (result.viewed && view.valid()) {
    // The client learns of what others changed too, numbered as it counts.
    text = view.update(std::move(result.view), true);
  } else {
    for (int number : result.numbers) text += "* " + std::to_string(number) + " " + session.command.CommandName + "\r\n";
    text += "* " + std::to_string(result.remaining) + " EXISTS\r\n";
  }
  // The index no longer names the messages (it is on disk): the client
  // has its answer while their files go. The folder's lock is held until
  // they are gone and this session reads its next command only then, so
  // no scan or change of the folder finds them.
  SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 0);
  SendTaggedReply(session, "%s OK %s completed\r\n", session.command.Tag, session.command.CommandName);
  if (result.change) {
    result.change->removeExpunged();
    reportUnremoved(*result.change, false);
    result.change.reset();
  }
}

}  // namespace

int IMAPMsgEXPUNGE(Session& session, Command&) {
  ExpungeResult result;
  answerExpunge(session, result);
  return 1;
}

int CloseCommand(Session& session, Command& command) {
  if (session.login.AuthState == AUTH_STATE_AUTHENTICATED && !session.selection.SelectedFolder.empty() && !session.selection.SelectedReadOnly)
    expungeFolder(session, true);
  UnregisterSelectedFolder(session);
  // The folder is left: the commands that follow need a new SELECT.
  session.selection.SelectedFolder.clear();
  session.selection.SelectedReadOnly = 0;
  session.selection.FolderIndex = SessionFolderIndex{};
  LockedSessionView(session).clear();
  SendTaggedReply(session, "%s OK %s completed\r\n", command.Tag, command.CommandName);
  return 1;
}

}  // namespace zv::imap

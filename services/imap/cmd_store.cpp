// STORE and UID STORE: change the flags of a set of messages of the
// selected folder. The change is made by the folder's one commit (under the
// index lock, saved once for the whole command). The index alone holds the
// flags: no message file is written. The client gets one FETCH line per
// message (none with .SILENT); other sessions see the change at their next
// folder check.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/buffers.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/fetch_session.h"
#include "services/imap/message_flags.h"
#include "services/imap/message_sets.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_view.h"
#include "store/api/mail_folder.h"

namespace zv::imap {

namespace {

using zv::store::FlagSet;
using zv::store::SystemFlag;

struct StoreRequest {
  std::string set;
  FlagEdit edit = FlagEdit::Replace;
  bool silent = false;
  std::vector<std::string> words;
};

// "<set> <item> <flag list>"; the item is FLAGS, +FLAGS or -FLAGS, with
// ".SILENT" or not. Only its leading sign decides the form.
bool parseRequest(std::string_view text, StoreRequest& request) {
  auto word = [&text]() {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const size_t end = std::min(text.find(' '), text.size());
    std::string_view taken = text.substr(0, end);
    text.remove_prefix(end);
    return taken;
  };
  request.set = std::string(word());
  std::string_view item = word();
  if (request.set.empty() || item.empty()) return false;
  if (item.front() == '+' || item.front() == '-') {
    request.edit = item.front() == '+' ? FlagEdit::Add : FlagEdit::Remove;
    item.remove_prefix(1);
  }
  if (item.size() == 12 && strncasecmp(item.data(), "FLAGS.SILENT", 12) == 0)
    request.silent = true;
  else if (item.size() != 5 || strncasecmp(item.data(), "FLAGS", 5) != 0)
    return false;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  request.words = FlagWords(text);
  return !text.empty();
}


int runStore(Session& session, const char* arguments, bool uidCommand) {
  const char* done = uidCommand ? "%s OK UID command completed\r\n" : "%s OK STORE Command Completed\r\n";
  StoreRequest request;
  if (!parseRequest(arguments, request)) {
    SendTaggedReply(session, "%s BAD %s invalid arguments\r\n", session.command.Tag, session.command.CommandName);
    return 1;
  }
  // Held until the lines are out, so that no push crosses them.
  LockedSessionView view(session);
  zv::store::MailFolder* folder = SessionMailFolder(session, true);
  std::optional<zv::store::MailFolder::Change> change;
  if (folder) change.emplace(*folder);
  // The index as the lock holds it: the numbers are resolved on it.
  const zv::store::FolderSnapshotPtr snapshot = change ? change->snapshot() : nullptr;
  if (!snapshot) {
    SendTaggedReply(session, uidCommand ? "%s BAD UID command unable to open folder index.\r\n"
                                        : "%s BAD STORE command unable to open folder index.\r\n",
                    session.command.Tag);
    return 1;
  }
  // A client that knows the folder as the lock found it learns nothing but
  // this command's own lines.
  const bool upToDate = view.knows(ReadFolderView(snapshot));
  // The messages named, by UID: sequence numbers are the client's (its
  // view may still hold messages expunged since; those are passed over).
  const ViewedMessages& known = view.messages().messages;
  const bool viewed = view.valid();
  std::vector<SequenceRange> ranges;
  const bool valid =
      uidCommand ? ResolveUidSet(request.set, snapshot->uids(), ranges)
                 : ResolveSequenceSet(request.set,
                                      static_cast<uint32_t>(viewed ? known.size() : snapshot->count()), ranges);
  if (!valid) {
    SendTaggedReply(session, "%s BAD %s invalid message set.\r\n", session.command.Tag, session.command.CommandName);
    return 1;
  }
  std::vector<uint32_t> uids;
  for (uint32_t number : ExpandRanges(ranges))
    uids.push_back(uidCommand || !viewed ? snapshot->uids()[number - 1] : known[number - 1].uid);
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());

  FlagsById told;
  if (!upToDate) told.reserve(uids.size());
  std::vector<std::pair<uint32_t, std::string>> changed;  // UID, the client's flags
  for (uint32_t uid : uids) {
    const long position = snapshot->positionOfUid(uid);
    if (position < 0) continue;
    const zv::store::FolderMessage& message = snapshot->messages()[static_cast<size_t>(position)];
    if (!message.indexed) continue;
    // A message read by other means (READ 1) counts as \SEEN, as FETCH shows it.
    FlagSet before = FlagSet::parse(message.flags);
    if (message.read) before.add("\\SEEN");
    const FlagSet edited = before.edited(FlagSetEdit(request.edit), request.words);
    if (!change->setFlags(message.id, edited, edited.has(SystemFlag::Seen))) continue;
    const std::string after = edited.text();
    session.command.CurrentMessageNumber = static_cast<int32_t>(position + 1);
    session.command.CurrentMessageUID = message.uid;
    SafeStrCopy(session.command.CurrentMessageFile, message.id.c_str(), sizeof session.command.CurrentMessageFile);
    SafeStrCopy(session.command.CurrentMessageFlags, after.c_str(), sizeof session.command.CurrentMessageFlags);
    if (!upToDate) told.emplace(message.id, ClientFlags(after));
    changed.emplace_back(message.uid, ClientFlags(after));
  }
  // Nothing of a change the index cannot keep reaches the files.
  const bool saved = change->commit();
  change.reset();
  if (!saved) {
    SendTaggedReply(session, uidCommand ? "%s NO UID command unable to save folder index.\r\n"
                                        : "%s NO STORE command unable to save folder index.\r\n",
                    session.command.Tag);
    return 1;
  }
  // What others changed comes first (no expunge during STORE), then this
  // command's own lines, numbered as the client counts.
  std::string text;
  const auto shown = view.takeRecent(*folder, folder->snapshot(), session.selection.SelectedReadOnly != 0);
  if (upToDate && shown) {
    view.reset(ReadFolderView(shown));
  } else if (shown) {
    view.setFlags(told);
    LockedSessionView::Update how;
    how.expunges = session.command.HoldExpunges == 0;
    text = view.update(ReadFolderView(shown), how);
  }
  const zv::store::FolderSnapshotPtr after = view.valid() ? nullptr : folder->snapshot();
  for (const auto& [uid, flags] : changed) {
    text += view.learnKeywords(flags);
    if (request.silent) continue;
    const uint32_t number =
        view.valid() ? view.numberOf(uid) : (after ? static_cast<uint32_t>(after->positionOfUid(uid) + 1) : 0);
    if (number == 0) continue;
    text += "* " + std::to_string(number) + " FETCH (FLAGS (" + WithRecent(flags, view.recent(uid)) + ") UID " +
            std::to_string(uid) + ")\r\n";
  }
  SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 0);
  SendTaggedReply(session, done, session.command.Tag);
  if (uidCommand) {
    session.command.CurrentMessageUID = 0;
    session.command.CurrentMessageNumber = 0;
  }
  return 1;
}

}  // namespace

int StoreCommand(Session& session, Command& command) {
  return runStore(session, command.CommandArguments + std::strlen("STORE"), false);
}

int UidStoreCommand(Session& session, Command& command) {
  return runStore(session, UidSubcommandArguments(command, "STORE"), true);
}

}  // namespace zv::imap

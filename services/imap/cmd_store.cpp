// STORE and UID STORE: change the flags of a set of messages of the
// selected folder. The index is changed under the folder's lock and saved
// once for the whole command; the message files carry the read state in
// their X-Read line and the flagged state in X-ZV-Flagged, rewritten only
// for the messages whose state changed, all synced to disk at once. The client gets one FETCH line per
// message (none with .SILENT); other sessions see the change at their next
// folder check.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/buffers.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/folder_index_record.h"
#include "services/imap/message_flags.h"
#include "services/imap/message_sets.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_view.h"
#include "platform/paths.h"
#include "store/header_rewrite.h"
#include "store/message_element.h"
#include "store/xml/xml_document.h"

namespace xml = zv::store::xml;

namespace {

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

bool seenIn(const std::string& flags) { return HasFlagWord(flags, "\\SEEN"); }

int runStore(SessionContext* session, const char* arguments, bool uidCommand) {
  const char* done = uidCommand ? "%s OK UID command completed\r\n" : "%s OK STORE Command Completed\r\n";
  StoreRequest request;
  if (!parseRequest(arguments, request)) {
    SendTaggedReply(session, "%s BAD %s invalid arguments\r\n", session->Tag, session->CommandName);
    return 1;
  }
  if (RefuseWithoutSelectedFolder(session, true)) return 1;
  // Held until the lines are out, so that no push crosses them.
  LockedSessionView view(session);
  FolderIndexRecord folder;
  if (!folder.open(session, true)) {
    SendTaggedReply(session, uidCommand ? "%s BAD UID command unable to open folder index.\r\n"
                                        : "%s BAD STORE command unable to open folder index.\r\n",
                    session->Tag);
    return 1;
  }
  std::vector<SequenceRange> ranges;
  const bool valid = uidCommand ? ResolveUidSet(request.set, SortedIndexUids(folder.index()), ranges)
                                : ResolveSequenceSet(request.set, folder.count(), ranges);
  if (!valid) {
    SendTaggedReply(session, "%s BAD %s invalid message set.\r\n", session->Tag, session->CommandName);
    return 1;
  }
  std::vector<uint32_t> numbers = ExpandRanges(ranges);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

  struct FileChange {
    std::string id;
    int seen = -1;     // new X-Read value, -1 unchanged
    int flagged = -1;  // new X-ZV-Flagged value, -1 unchanged
  };
  std::vector<FileChange> fileChanges;
  std::unordered_map<std::string, std::string> told;
  std::string lines;
  bool changed = false;
  xml::XmlDocument* document = folder.index()->FolderIndex;
  for (uint32_t number : numbers) {
    IndexedMessage message;
    if (!folder.message(number, message, false)) continue;
    // A message read by other means (READ 1) counts as \SEEN, as FETCH shows it.
    std::string before = zv::store::ChildText(message.element, "FLAGSTATUS");
    const std::string stored = before;
    if (zv::store::ChildText(message.element, "READ") == "1" && !seenIn(before))
      before = EditFlags(before, FlagEdit::Add, {"\\SEEN"});
    const bool wasRead = seenIn(before);
    const std::string after = EditFlags(before, request.edit, request.words);
    const bool isRead = seenIn(after);
    if (after != stored) {
      zv::store::SetChildText(document, message.element, "FLAGSTATUS", after, true);
      changed = true;
    }
    if (zv::store::ChildText(message.element, "READ") != (isRead ? "1" : "0")) {
      zv::store::SetChildText(document, message.element, "READ", isRead ? "1" : "0", true);
      changed = true;
    }
    FileChange file{message.id};
    if (isRead != wasRead) file.seen = isRead ? 1 : 0;
    const bool wasFlagged = HasFlagWord(before, "\\FLAGGED");
    const bool isFlagged = HasFlagWord(after, "\\FLAGGED");
    if (isFlagged != wasFlagged) file.flagged = isFlagged ? 1 : 0;
    if (file.seen >= 0 || file.flagged >= 0) fileChanges.push_back(std::move(file));
    session->CurrentMessageNumber = static_cast<int32_t>(number);
    session->CurrentMessageUID = message.uid;
    SafeStrCopy(session->CurrentMessageFile, message.id.c_str(), sizeof session->CurrentMessageFile);
    SafeStrCopy(session->CurrentMessageFlags, after.c_str(), sizeof session->CurrentMessageFlags);
    told.emplace(message.id, ElementFlags(message.element));
    if (!request.silent)
      lines += "* " + std::to_string(number) + " FETCH (FLAGS (" + after + ") UID " + std::to_string(message.uid) +
               ")\r\n";
  }
  // Nothing of a change the index cannot keep reaches the files.
  if (changed && !folder.save()) {
    SendTaggedReply(session, uidCommand ? "%s NO UID command unable to save folder index.\r\n"
                                        : "%s NO STORE command unable to save folder index.\r\n",
                    session->Tag);
    return 1;
  }
  // The files' read and flagged lines, all made durable with one sync.
  zv::store::HeaderRewriteBatch rewrites;
  for (const FileChange& file : fileChanges) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (file.seen >= 0) lines.emplace_back("X-Read", std::to_string(file.seen));
    if (file.flagged >= 0) lines.emplace_back("X-ZV-Flagged", std::to_string(file.flagged));
    rewrites.Add(zv::path::join(folder.directory(), file.id), [&lines](zv::store::MessageHeaderLines& header) {
      for (const auto& [name, value] : lines) {
        const std::string line = name + ": " + value + "\r\n";
        auto found = std::find_if(header.lines.begin(), header.lines.end(),
                                  [&name](const std::string& l) { return zv::store::IsHeaderNamed(l, name); });
        if (found != header.lines.end())
          *found = line;
        else if (header.ended)
          header.lines.push_back(line);
      }
    });
  }
  rewrites.Commit();
  // What others changed comes first, then this command's own lines.
  view.setFlags(told);
  std::string text = view.update(ReadFolderView(folder.index()), false);
  text += lines;
  SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 0);
  SendTaggedReply(session, done, session->Tag);
  if (uidCommand) {
    session->CurrentMessageUID = 0;
    session->CurrentMessageNumber = 0;
  }
  return 1;
}

}  // namespace

int StoreCommand(SessionContext* session) {
  if (!IsCommandAllowed(session)) return ReplyNotAllowedInState(session);
  return runStore(session, session->CommandArguments + std::strlen("STORE"), false);
}

int UidStoreCommand(SessionContext* session) {
  return runStore(session, UidSubcommandArguments(session, "STORE"), true);
}

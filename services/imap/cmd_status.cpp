// STATUS: the counts of a folder without selecting it. The items answered
// are those named after the folder, always in the same order.
#include <string>

#include "common/search.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_logs.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"

namespace zv::imap {

namespace {

// Looks for the word anywhere in the items text, ignoring case, so brackets and order need no
// parsing. No item word below lies inside another; a new one that did would be answered whenever
// the longer one was named.
bool names(const std::string& items, const char* word) { return StrStrNoCase(items.c_str(), word) != nullptr; }

// Puts a backslash before each quote or backslash, so a"b becomes "a\"b" and the client finds the
// closing quote in the right place.
std::string alwaysQuoted(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

int StatusCommand(Session& session, Command& command) {
  std::string name;
  std::string items;
  if (!ReadFolderArgument(session, name, items)) return 1;
  if (name.empty()) {
    SendTaggedReply(session, "%s BAD STATUS Could not open index\r\n", command.Tag);
    return 1;
  }
  if (HasParentStep(name)) {
    SendTaggedReply(session, "%s BAD STATUS Parent Paths are not allowed.\r\n", command.Tag);
    return 1;
  }
  OpenedFolder folder;
  const FolderOpenResult result = OpenSessionFolder(session, name, IsInboxName(name), folder);
  if (result == FolderOpenResult::Refused) {
    SendTaggedReply(session, "%s NO STATUS folder name refused\r\n", command.Tag);
    return 1;
  }
  if (result == FolderOpenResult::Missing) {
    SendTaggedReply(session, "%s NO STATUS folder does not exist\r\n", command.Tag);
    return 1;
  }
  // Covers the failed index and any other result, so status and folder.folder are read below only
  // for an opened folder.
  if (result != FolderOpenResult::Opened) {
    SendTaggedReply(session, "%s BAD STATUS Could not open index\r\n", command.Tag);
    return 1;
  }
  const FolderStatus& status = folder.status;
  std::string text = IsInboxName(name) ? std::string("* STATUS INBOX (")
                                       : "* STATUS " + alwaysQuoted(DisplayFolderName(name)) + " (";
  std::string list;
  // The space goes before each pair but the first, giving "MESSAGES 3 UNSEEN 1"; when no known
  // item was named the brackets stay empty.
  auto add = [&list](const char* word, uint64_t value) {
    if (!list.empty()) list += ' ';
    list += word;
    list += ' ';
    list += std::to_string(value);
  };
  if (names(items, "MESSAGES")) add("MESSAGES", static_cast<uint32_t>(status.Messages));
  // Unseen is derived, not stored: 10 messages with 7 seen give 3.
  if (names(items, "UNSEEN")) add("UNSEEN", static_cast<uint32_t>(status.Messages - status.Seen));
  if (names(items, "RECENT")) add("RECENT", static_cast<uint32_t>(status.Recent));
  // Widened to 64 bits before the 1 is added: a last UID of 4294967295 gives 4294967296, where
  // 32-bit arithmetic would wrap to 0.
  if (names(items, "UIDNEXT")) add("UIDNEXT", static_cast<uint64_t>(static_cast<uint32_t>(status.LastUid)) + 1);
  if (names(items, "UIDVALIDITY")) add("UIDVALIDITY", folder.folder->uidValidity());
  text += list + ")\r\n";
  text += command.Tag;
  text += " OK STATUS completed\r\n";
  // The text goes in as an argument and not as the format, since a folder name in it may hold a
  // percent sign.
  SendTaggedReply(session, "%s", text.c_str());
  return 1;
}

}  // namespace zv::imap

// A POP3 session's view of its mailbox: the message files of the Inbox
// folder listed once at login (name, size, creation time, deletion mark),
// in directory order or sorted by age; the deletion of the marked files at
// QUIT; and the size caches and change flag that tell the store library and
// the other services that the folder changed.
#pragma once

#include <cstdint>
#include <string_view>

namespace zv::pop {

struct POP3Session;

constexpr int32_t MESSAGE_MARKED_DELETED = 1;

struct MessageListEntry {
  int32_t Flags;
  int64_t Size;  // the file size at login
  char* FileName;
  int32_t Reserved;
  uint64_t Created;
};

struct MessageListing {
  int32_t Reserved1;
  uint32_t Count;
  int64_t TotalSize;  // mailboxes pass 2 GiB: sizes are never 32-bit
  int32_t ActiveCount;
  int64_t ActiveSize;
  int32_t Reserved2;
  MessageListEntry* Entries;
};

// The listing, or null when the folder cannot be read.
MessageListing* ListMailbox(POP3Session* session);
void FreeListing(MessageListing* listing);
// Deletes the marked messages; afterwards, when any went, the size caches
// and the change flag. 1.
int DeleteMarkedMessages(MessageListing* listing, const char* folder, POP3Session* session);
// Writes the folder's _CHANGE.DTY when "Indexing Enabled" is 1. 1.
int MarkFolderChanged(const char* folder);

// The unique id of UIDL: the file name up to its first ".".
std::string_view MessageUniqueId(const MessageListEntry& entry);
// The entry of a message number (from 1), null when there is none or it is
// marked deleted.
MessageListEntry* ListedMessage(MessageListing* listing, long number);

}  // namespace zv::pop

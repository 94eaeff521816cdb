// Listing, deleting and flagging a POP3 mailbox's message files.
#include "services/pop/message_listing.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


#include "platform/paths.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"
#include "services/runtime/framework_output.h"
#include "store/api/mail_layout.h"
#include "store/api/mailbox_delivery.h"
#include "store/api/message_file_listing.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Message files only: hidden files and the lock are left out (the store's
// listing already leaves out everything that is no regular file).
bool listable(const zv::store::MessageFile& file) {
  return !file.Name.empty() && file.Name[0] != '.' && file.Name != "TempLock";
}

}  // namespace

MessageListing* ListMailbox(POP3Session* session) {
  const std::string folder = zv::path::resolve(zv::path::toNative(session->MailboxFolder));
  const zv::store::MessageFileList found = zv::store::ListMessageFiles(folder, "*.MAI");
  if (found.Error != 0) {
    zv::path::setLastError(found.Error);
    POP3Context().service.debugFormat("Error reading mailbox directory for postoffice %s mailbox %s. Error (%d)\n",
                        session->Postoffice, session->UserName, static_cast<int>(found.Error));
    return nullptr;
  }
  std::vector<MessageListEntry> entries;
  entries.reserve(found.Files->size());
  int64_t total = 0;
  for (const zv::store::MessageFile& file : *found.Files) {
    if (!listable(file)) continue;
    MessageListEntry entry{};
    entry.Size = static_cast<int64_t>(file.Size);
    entry.FileName = strdup(file.Name.c_str());
    entry.Created = static_cast<uint64_t>(file.Created);
    if (!entry.FileName) continue;
    total += entry.Size;
    entries.push_back(entry);
  }
  const uint32_t sort = GetSortMessages();
  if (sort == 1)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MessageListEntry& a, const MessageListEntry& b) { return a.Created < b.Created; });
  else if (sort == 2)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MessageListEntry& a, const MessageListEntry& b) { return a.Created > b.Created; });

  auto* listing = static_cast<MessageListing*>(std::calloc(1, sizeof(MessageListing)));
  if (!listing) {
    for (MessageListEntry& e : entries) std::free(e.FileName);
    return nullptr;
  }
  if (!entries.empty()) {
    listing->Entries = static_cast<MessageListEntry*>(std::calloc(entries.size(), sizeof(MessageListEntry)));
    if (!listing->Entries) {
      for (MessageListEntry& e : entries) std::free(e.FileName);
      std::free(listing);
      return nullptr;
    }
    std::copy(entries.begin(), entries.end(), listing->Entries);
  }
  listing->Count = static_cast<uint32_t>(entries.size());
  listing->TotalSize = total;
  listing->ActiveCount = static_cast<int32_t>(listing->Count);
  listing->ActiveSize = listing->TotalSize;
  return listing;
}

void FreeListing(MessageListing* listing) {
  if (!listing) return;
  for (uint32_t i = 0; i < listing->Count; ++i) std::free(listing->Entries[i].FileName);
  std::free(listing->Entries);
  std::free(listing);
}

int DeleteMarkedMessages(MessageListing* listing, const char* folder, POP3Session*) {
  if (!listing) return 1;
  int deleted = 0;
  for (uint32_t i = 0; i < listing->Count; ++i) {
    const MessageListEntry& e = listing->Entries[i];
    if (!(e.Flags & MESSAGE_MARKED_DELETED)) continue;
    if (zv::store::RemoveFiledMessage(folder ? folder : "", e.FileName) == 1) {
      ++deleted;
      continue;
    }
    const uint32_t error =
        zv::path::win32ErrorForPath(errno, zv::store::FiledMessagePath(folder ? folder : "", e.FileName));
    POP3Context().service.debugFormat("Error deleting message: %s\\%s - (%d) %s\n", folder, e.FileName, static_cast<int>(error),
                        zv::path::errorText(error).c_str());
  }
  if (deleted == 0) return 1;
  zv::store::AnnounceRemovedMessages(folder ? folder : "", false);
  MarkFolderChanged(folder);
  return 1;
}

int MarkFolderChanged(const char* folder) {
  if (POP3Context().settings.IndexingEnabled != 1) return 1;
  zv::store::AnnounceRemovedMessages(folder ? folder : "", true);
  ConsolePrint("Folder=%s::Folder Made Dirty to notify clients\n", folder);
  return 1;
}

std::string_view MessageUniqueId(const MessageListEntry& entry) {
  std::string_view name = entry.FileName ? entry.FileName : "";
  return name.substr(0, name.find('.'));
}

MessageListEntry* ListedMessage(MessageListing* listing, long number) {
  if (!listing || number <= 0 || static_cast<unsigned long>(number) > listing->Count) return nullptr;
  MessageListEntry* entry = &listing->Entries[number - 1];
  return (entry->Flags & MESSAGE_MARKED_DELETED) ? nullptr : entry;
}

}  // namespace zv::pop

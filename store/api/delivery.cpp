// The announcement of new message files: the store's settings choose it.
#include "store/api/delivery.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/settings/reader.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/store_provider.h"
#include "platform/paths.h"
#include "store/api/mail_folder.h"
#include "store/files/delivered_counters.h"
#include "store/files/flag_files.h"
#include "store/frame/store_library.h"
#include "store/index/folder_scan.h"
#include "store/index/index_document.h"

namespace zv::store {
namespace {

struct DeliverySettings {
  uint32_t mode = 0;
  uint32_t injectionLimitKb = zv::settings::store_provider::IndexInjectionSizeLimit.number;
};

// Guards both settingsRead and settings, which are shared by all threads of the process.
std::mutex settingsLock;
bool settingsRead = false;
DeliverySettings settings;

// Reads the settings on the first call and keeps them until ForgetDeliverySettings. It returns a
// copy, so callers work with the values after the lock is released.
DeliverySettings deliverySettings() {
  std::lock_guard<std::mutex> guard(settingsLock);
  if (!settingsRead) {
    settings.mode = zv::settings::readNumber(zv::settings::root::StoreEventNotificationMode);
    // 0 reads as the default.
    settings.injectionLimitKb = zv::settings::readNumber(zv::settings::store_provider::IndexInjectionSizeLimit);
    settingsRead = true;
  }
  return settings;
}

// Delivery threads of one process count the counters one at a time.
std::mutex counterLock;

}  // namespace

void ForgetDeliverySettings() {
  std::lock_guard<std::mutex> guard(settingsLock);
  // Clearing the flag is enough: the next deliverySettings call reads both values again.
  settingsRead = false;
}

NewMessageAnnouncement ChooseNewMessageAnnouncement(const std::string& folderDirectory) {
  const DeliverySettings chosen = deliverySettings();
  switch (chosen.mode) {
    case 2:
    case 3:
      return NewMessageAnnouncement::Rescan;
    case 4: {
      // Flagged already: the next open rescans the folder anyway.
      if (zv::path::exists(zv::path::join(folderDirectory, kDirtyFlagFileName)))
        return NewMessageAnnouncement::DirtyFlag;
      zv::path::DirEntry index;
      // An index that cannot be examined, or that has reached the limit, is left to the dirty
      // flag. With a limit of 100 KB, 102399 bytes still count as Indexed and 102400 do not. The
      // cast comes before the multiplication so that a large limit does not overflow 32 bits.
      if (!zv::path::stat(zv::path::join(folderDirectory, kIndexFileName), index) ||
          index.size >= static_cast<uint64_t>(chosen.injectionLimitKb) * 1024)
        return NewMessageAnnouncement::DirtyFlag;
      return NewMessageAnnouncement::Indexed;
    }
    default:
      return NewMessageAnnouncement::DirtyFlag;
  }
}

int AnnounceDeliveredMessage(const std::string& folderDirectory, const std::string& itemName,
                             const std::string& mailboxDirectory, bool announceToFolder) {
  // The mailbox marker comes first and does not depend on the folder: it is written even when the
  // folder is not to be told or cannot be opened afterwards.
  if (!mailboxDirectory.empty()) {
    std::lock_guard<std::mutex> guard(counterLock);
    WriteDeliveredMarkerIn(zv::path::resolve(mailboxDirectory), "");
  }
  if (!announceToFolder) return 1;
  std::unique_ptr<MailFolder> folder = MailFolder::at(folderDirectory);
  if (!folder) return 0;
  // Chosen before the message is added, since the choice looks at the size the index has now.
  const NewMessageAnnouncement chosen = ChooseNewMessageAnnouncement(folder->directory());
  if (chosen == NewMessageAnnouncement::Rescan) {
    // A delivery's rescan also takes the \RECENT flags away.
    const int scanned = ScanFolders(folder->directory().c_str(), 0, 1);
    // Modes 2 and 3 both rescan; mode 3 also leaves this file in the folder, whatever the scan
    // returned.
    if (deliverySettings().mode == 3)
      zv::path::writeFileAtomic(zv::path::join(folder->directory(), "_CACHE.DTY"),
                                "Caches have been cached, into shared map for later write.");
    return scanned;
  }
  bool done = false;
  {
    // The inner block ends the change before a dirty flag may be written below. When add fails,
    // commit is not called.
    MailFolder::Change change(*folder);
    done = change.add(itemName) && change.commit();
  }
  if (!done) {
    // The index could not take it: the next open rescans the folder.
    WriteDirtyFlag(folder->directory());
    return 0;
  }
  // Both remaining choices have put the message into the index by now; at this point DirtyFlag
  // differs from Indexed only in the printed line.
  if (chosen == NewMessageAnnouncement::DirtyFlag)
    std::printf("Folder=%s::Folder Made Dirty to notify clients\n", folder->directory().c_str());
  return 1;
}

// Unlike AnnounceDeliveredMessage it does not consult the delivery settings: the message goes
// straight into the index, and the folder is marked dirty only when that fails.
int IndexFiledMessage(const std::string& folderDirectory, const std::string& itemName,
                      const std::string& mailboxDirectory) {
  if (!mailboxDirectory.empty()) {
    std::lock_guard<std::mutex> guard(counterLock);
    WriteDeliveredMarkerIn(zv::path::resolve(mailboxDirectory), "");
  }
  std::unique_ptr<MailFolder> folder = MailFolder::at(folderDirectory);
  if (!folder) return 0;
  bool done = false;
  {
    MailFolder::Change change(*folder);
    done = change.add(itemName, true) && change.commit();
  }
  if (!done) {
    WriteDirtyFlag(folder->directory());
    return 0;
  }
  return 1;
}

}  // namespace zv::store

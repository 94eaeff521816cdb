// How the store learns of a message file that was filed into a folder (a
// delivery, a filter's copy, an IMAP COPY or APPEND). The store decides
// from its own settings, `Store Event Notification Mode` (root key) and
// `Index Injection Size Limit` (Providers\Store, kilobytes, 2048 when
// absent or 0):
//   mode 4     the file goes into the folder's index at once, unless the
//              folder is flagged as changed already (the next open rescans
//              it anyway), has no index yet, or its index is at or over the
//              limit: then the dirty flag
//   modes 2, 3 the folder is rescanned (mode 3 also leaves _CACHE.DTY)
//   others     the dirty flag _CHANGE.DTY, taken by the next open
// Callers never write the flag files themselves.
#pragma once

#include <string>

namespace zv::store {

enum class NewMessageAnnouncement { Indexed, DirtyFlag, Rescan };

// The announcement the settings choose for a new file of the folder.
NewMessageAnnouncement ChooseNewMessageAnnouncement(const std::string& folderDirectory);

// A delivery's announcement of the file it filed as <folderDirectory>/<itemName>:
// the mailbox's next delivered counter (_<n>.NEW, when mailboxDirectory is
// given), then, when announceToFolder, the folder as chosen above. 1 done,
// 0 when the folder could not be told (it is rescanned at its next open).
int AnnounceDeliveredMessage(const std::string& folderDirectory, const std::string& itemName,
                             const std::string& mailboxDirectory, bool announceToFolder);

// A file a filter moved or copied into <folderDirectory> (a folder the
// delivery did not choose, which no session may have open): entered in the
// folder's index at once, whatever the settings above say (the dirty flag
// only when the index cannot take it now), after the mailbox's delivered
// counter (when mailboxDirectory is given) so that its sessions look again.
// 1 indexed or flagged, 0 when the folder could not be told.
int IndexFiledMessage(const std::string& folderDirectory, const std::string& itemName,
                      const std::string& mailboxDirectory);

// The settings re-read (tests change them).
void ForgetDeliverySettings();

}  // namespace zv::store

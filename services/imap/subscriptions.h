// The subscribed folder names of a mailbox, kept in
//   <configuration directory>/POSTOFFICES/<postoffice>/MAILBOXES/<mailbox>/Subscription.TAB
// one line per name: the name, a TAB and a second field (empty here), lines
// separated by a single LF and no line end after the last. Sessions of
// several processes share the list: a writer holds Subscription.BLK from
// reading the old list until the new one is in place (written whole as
// Subscription.TMP, renamed over the list, the old list kept as
// Subscription.BAK); readers wait while the block file exists. A block file
// still there after about a minute of waiting is taken for a writer that
// died and removed.
#pragma once

#include <string>
#include <vector>

namespace zv::imap {

inline constexpr const char* kSubscriptionBlockText = "Blocking Filee... delete at your own peril!!!";

// The mailbox's folder of these files; "" for a refused postoffice or mailbox.
std::string SubscriptionDirectory(const std::string& configurationDirectory, const std::string& postoffice,
                                  const std::string& mailbox);

enum class SubscriptionResult { Changed, Unchanged, Failed };

// Adds the name unless a line names it already (without regard to case).
SubscriptionResult SubscriptionAdd(const std::string& directory, const std::string& folder);
// Removes every line naming the folder (without regard to case).
SubscriptionResult SubscriptionRemove(const std::string& directory, const std::string& folder);
// The subscribed names in file order; none when the list is missing.
std::vector<std::string> SubscribedFolders(const std::string& directory);

}  // namespace zv::imap

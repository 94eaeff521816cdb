// Walks to mail folders.
#include "providers/interfaces/postoffice/mail_folder_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/names.h"
#include "platform/paths.h"
#include "providers/interfaces/postoffice/fresh_date_copy.h"

namespace zv::pofront {

std::string ResolvedRoot(const std::string& mailRoot) {
  // Resolved first, then trimmed, because MailWalkRoot appends its own "/" when it compares. The
  // trim stops at one character, so "/" stays "/".
  std::string root = zv::path::resolve(zv::path::toNative(mailRoot));
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string MailWalkRoot(const std::string& root, const std::string& folder) {
  const std::string native = zv::path::toNative(folder);
  // The "/" after the root keeps a sibling out: with the root /srv/mail, the folder /srv/mail2/bob
  // does not count as lying below it.
  if (native == root || native.rfind(root + "/", 0) == 0) return root;
  // The search runs on the upper-case copy but its offset cuts the native path, so both must have
  // the same length up to the match. The added "/" lets a folder that itself ends in MAILROOT
  // match.
  const std::string upper = zv::path::upperCase(native) + "/";
  size_t first = std::string::npos;
  // npos is the largest size_t, so an area that is not found never wins the minimum. For
  // /srv/acme/MailRoot/bob the match is at 9 and the walk starts at /srv/acme.
  for (const char* area : {"/MAILROOT/", "/PUBROOT/", "/VCFROOT/"}) first = std::min(first, upper.find(area));
  // A match at 0 would leave an empty root, so it falls back to the mail root, as no match does.
  return first != std::string::npos && first > 0 ? native.substr(0, first) : root;
}

bool ReadWelcomeTemplate(const std::string& configurationDirectory, const std::string& postoffice,
                         std::string& welcome) {
  if (!zv::names::isValidComponent(postoffice)) return false;
  const std::string root = ResolvedRoot(configurationDirectory);
  const zv::nofollow::Folder config = zv::nofollow::openBelow(
      root, zv::path::resolve(zv::path::join(zv::path::join(root, "POSTOFFICES"), postoffice)));
  return config && zv::nofollow::readAt(config.fd.get(), zv::nofollow::nameIn(config.fd.get(), "DEFAULT.MAI"), welcome);
}

namespace {

// The folder a path names and its last component.
std::pair<std::string, std::string> splitLast(const std::string& path) {
  // /m/bob/Inbox gives /m/bob and Inbox; a path without a slash gives an empty folder and the
  // whole path as the name.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// An empty folder of an opened folder removed; a folder holding anything,
// or a link, stays.
bool removeEmptyFolderAt(int folder, const std::string& name) {
  // The system tests for emptiness and removes in one call, so a file that arrives just before it
  // makes the call fail and is not lost.
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

std::string MakeMailboxFolders(const zv::nofollow::Folder& root, const std::string& walkRoot,
                               const std::string& inbox, const std::string* welcome, std::string_view date,
                               MadeMailboxFolders* made) {
  // The mailbox's folder and its Inbox in two steps: each answers whether
  // it made its own.
  const std::string mailbox = splitLast(inbox).first;
  const zv::nofollow::Folder box = zv::nofollow::openBelow(root, walkRoot, mailbox, true);
  if (!box) return box.refusal;
  // This walk starts from the mailbox folder already opened, not from the root again, so the Inbox
  // is made in the very folder opened above.
  const zv::nofollow::Folder opened = zv::nofollow::openBelow(box, mailbox, inbox, true);
  if (!opened) return opened.refusal;
  if (made) {
    made->mailbox = box.made;
    made->inbox = opened.made;
  }
  // An Inbox that was there means the mailbox had mail before: no second
  // welcome message.
  if (opened.made && welcome) {
    // The outcome of the write goes only into made->welcome: the folders are there, so the call
    // still answers "" when the message could not be written.
    const bool written =
        zv::nofollow::writeWholeAt(opened.fd.get(), "DEFAULT.MAI", WithFreshDate(*welcome, date), false);
    if (made) made->welcome = written;
  }
  return {};
}

void RemoveMadeMailboxFolders(const zv::nofollow::Folder& root, const std::string& walkRoot,
                              const std::string& inbox, const MadeMailboxFolders& made) {
  // An Inbox that was there before keeps its mailbox folder from being empty, so there is nothing
  // to take back.
  if (!made.inbox) return;
  const auto [mailbox, inboxName] = splitLast(inbox);
  const zv::nofollow::Folder box = zv::nofollow::openBelow(root, walkRoot, mailbox);
  if (!box) return;
  if (made.welcome) {
    const zv::nofollow::Folder opened = zv::nofollow::openBelow(box, mailbox, inbox);
    std::vector<zv::nofollow::Listed> entries;
    if (!opened || !zv::nofollow::listed(opened.fd.get(), entries)) return;
    // The welcome message must be the only entry. Once other mail has arrived, everything stays,
    // the welcome message included.
    if (entries.size() != 1 || entries[0].name != "DEFAULT.MAI") return;
    if (!zv::nofollow::removeAt(opened.fd.get(), "DEFAULT.MAI")) return;
  }
  // The Inbox goes first, since the mailbox folder can only be removed when empty. If the Inbox
  // stays, or the mailbox folder was there before, the work ends here.
  if (!removeEmptyFolderAt(box.fd.get(), inboxName) || !made.mailbox) return;
  const auto [postoffice, mailboxName] = splitLast(mailbox);
  // A folder is removed by name from its parent, so the parent is opened by a walk of its own. A
  // mailbox folder that holds anything else stays, and that is no error.
  const zv::nofollow::Folder parent = zv::nofollow::openBelow(root, walkRoot, postoffice);
  if (parent) (void)removeEmptyFolderAt(parent.fd.get(), mailboxName);
}

}  // namespace zv::pofront

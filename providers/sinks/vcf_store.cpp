// The VCF sink's card files.
#include "providers/sinks/vcf_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "common/event_report.h"
#include "common/settings/tables/root.h"
#include "platform/fnv_hash.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/no_follow.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/api/store_settings.h"

namespace zv::vcfsink {

namespace {

bool endsWithCardExtension(std::string_view file) { return zv::path::upperCase(file).ends_with(".VCF"); }

// The same name for the same entry in every process and build.
uint64_t stableHash(std::string_view text) { return zv::Fnv1a64(text); }

// A filled mailbox selects the postoffice's contact folder, an empty one the folder below
// DirectoryRoot(). The mailbox's name takes no part in the path, so locators of two mailboxes of
// one postoffice with the same item lead to the same file.
std::string folderOf(const CardLocation& location) {
  if (!location.mailbox.empty()) {
    const zv::store::StoreProcessSettings settings = zv::store::ReadProcessSettings();
    return zv::store::MailLayout(settings.mailRoot, settings.allowCustomPostofficePaths == 1)
        .contactsRoot(location.postoffice);
  }
  return zv::path::resolve(zv::path::join(DirectoryRoot(), location.postoffice));
}

// Where the walk to a card's folder starts: the mail root (the folder of a
// custom postoffice root) or the directory root; below it no link is
// followed.
std::string walkRootOf(const CardLocation& location, const std::string& folder) {
  std::string root;
  if (!location.mailbox.empty()) {
    // Trailing slashes go first, because the prefix test adds its own: with the root "/mail",
    // "/mail/po" lies below it and "/mail2/po" does not. For a folder elsewhere the walk starts at
    // that folder's parent.
    root = zv::path::resolve(zv::path::toNative(zv::store::ReadProcessSettings().mailRoot));
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (folder.rfind(root + "/", 0) != 0) root = zv::path::parent(folder);
  } else {
    root = zv::path::resolve(DirectoryRoot());
  }
  return root.empty() ? std::string("/") : root;
}

// The card's folder, opened a component at a time: a link in its place is
// refused (and told) rather than followed.
zv::nofollow::Folder openFolderOf(const CardLocation& location, bool create) {
  const std::string folder = folderOf(location);
  zv::nofollow::Folder opened = zv::nofollow::openBelow(walkRootOf(location, folder), folder, create);
  // Only error 5 is reported. Other failures go back without an event, so callers have to test the
  // folder before using its descriptor.
  if (!opened && opened.error == 5)
    ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, GetLibraryDisplayName(), nullptr, ZV_EVENT_GENERAL,
                   ("The contact card " + location.file + " was left alone: " + opened.refusal + ".\n").c_str());
  return opened;
}

// A new temporary file of the folder, flushed with the card's text; "" when
// it could not be written.
std::string writeTemporary(int folder, const std::string& text) {
  // Another name is tried only when the chosen one is taken; O_EXCL makes the open fail then
  // instead of reusing another writer's file. Any other error gives up at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = zv::path::fileName(zv::path::temporaryFileName("/", ".", "vcf"));
    const int fd = zv::nofollow::openAt(folder, name, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    ::flock(fd, LOCK_EX);  // the writer's lock every temporary file carries
    // The text has to be on disk before the caller gives the file the card's name, or a crash
    // could leave that name on an incomplete card.
    const bool written = zv::path::writeAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (written) return name;
    ::unlinkat(folder, name.c_str(), 0);
    return "";
  }
  return "";
}

// mailboxCard searches for this same text as a literal and cuts the item out by the length here
// (11), so the two have to change together.
constexpr std::string_view kContactFolder = "/$VCFROOT/[";

// "<mailbox>/$VCFROOT/[<item>]" after the postoffice: a mailbox's own card.
std::optional<CardLocation> mailboxCard(std::string postoffice, std::string_view rest) {
  // The offset comes from the upper-cased copy but is used on rest, so upper-casing must keep the
  // length. For "ann/$VCFROOT/[X]" it is 3, and the item is the 16 - 3 - 11 - 1 = 1 character from
  // position 14, "X". An item in a folder below $VCFROOT does not match.
  size_t folder = zv::path::upperCase(rest).find("/$VCFROOT/[");
  if (folder == std::string_view::npos || !rest.ends_with(']')) return std::nullopt;
  std::string mailbox(rest.substr(0, folder));
  std::string item(rest.substr(folder + kContactFolder.size(), rest.size() - folder - kContactFolder.size() - 1));
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox) ||
      !zv::names::isValidComponent(item) || item.find_first_of("[]") != std::string::npos)
    return std::nullopt;
  // The extension is added even to an item that has one, since LocatorText cuts exactly four
  // characters off again: the item "A.VCF" is the file "A.VCF.VCF" and comes back as "A.VCF".
  return CardLocation{std::move(postoffice), item + ".VCF", std::move(mailbox)};
}

}  // namespace

std::optional<CardLocation> ParseLocator(std::string_view locator) {
  // The scheme is compared with case. The longest locator taken has 2047 characters, which leaves
  // room for the terminator.
  if (!locator.starts_with(kLocatorScheme) || locator.size() >= kLocatorSize) return std::nullopt;
  std::string_view rest = locator.substr(kLocatorScheme.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (rest.substr(slash + 1).find('/') != std::string_view::npos)
    return mailboxCard(std::string(rest.substr(0, slash)), rest.substr(slash + 1));
  CardLocation location{std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1)), {}};
  if (!zv::names::isValidComponent(location.postoffice) || !zv::names::isValidComponent(location.file) ||
      !endsWithCardExtension(location.file))
    return std::nullopt;
  return location;
}

std::string LocatorText(const CardLocation& location) {
  if (!location.mailbox.empty())
    return std::string(kLocatorScheme) + location.postoffice + "/" + location.mailbox + "/$VCFROOT/[" +
           location.file.substr(0, location.file.size() - 4) + "]";
  return std::string(kLocatorScheme) + location.postoffice + "/" + location.file;
}

std::optional<CardLocation> LocationFor(std::string_view postoffice, std::string_view id,
                                        std::string_view displayName, std::string_view email) {
  std::string file;
  if (id.empty()) {
    char name[32];
    // The zero between the texts keeps pairs apart that would otherwise join alike, such as "ab"
    // with "c" and "a" with "bc".
    std::snprintf(name, sizeof name, "NOID-%016" PRIX64 ".VCF",
                  stableHash(std::string(displayName) + '\0' + std::string(email)));
    file = name;
  } else {
    file = endsWithCardExtension(id) ? std::string(id) : std::string(id) + ".VCF";
  }
  CardLocation location{std::string(postoffice), file, {}};
  if (!zv::names::isValidComponent(location.postoffice) || !zv::names::isValidComponent(location.file) ||
      LocatorText(location).size() >= kLocatorSize)
    return std::nullopt;
  return location;
}

std::string DirectoryRoot() {
  std::string data = zv::settings::readText(zv::settings::root::DataDirectory);
  if (data.empty()) data = zv::path::join(zv::home::homeDirectory(), "data");
  return zv::path::join(zv::path::toNative(data), "DIRECTORY");
}

std::string CardPath(const CardLocation& location) {
  return zv::path::resolve(zv::path::join(folderOf(location), location.file));
}

CardRead ReadCard(const CardLocation& location, Card& card) {
  const zv::nofollow::Folder folder = openFolderOf(location, false);
  // Folder error 3 counts as a card that does not exist yet, any other as a failure. The caller's
  // card is changed only when the result is Read.
  if (!folder) return folder.error == 3 ? CardRead::Missing : CardRead::Failed;
  std::string text;
  // errno is still the one readAt left, so no other call may come between the two.
  if (!zv::nofollow::readAt(folder.fd.get(), zv::nofollow::nameIn(folder.fd.get(), location.file), text))
    return errno == ENOENT ? CardRead::Missing : CardRead::Failed;
  card = ParseCard(text);
  return CardRead::Read;
}

bool WriteCard(const CardLocation& location, const Card& card) {
  const zv::nofollow::Folder folder = openFolderOf(location, true);
  if (!folder) return false;
  const std::string temporary = writeTemporary(folder.fd.get(), CardText(card));
  if (temporary.empty()) return false;
  // A rename replaces a link in the card's place, never what it leads to.
  const std::string name = zv::nofollow::nameIn(folder.fd.get(), location.file);
  // Both names are relative to the one open folder, so the rename stays within a file system and
  // readers see either the old card or the new one. When it fails, the old card is still in place.
  if (::renameat(folder.fd.get(), temporary.c_str(), folder.fd.get(), name.c_str()) != 0) {
    ::unlinkat(folder.fd.get(), temporary.c_str(), 0);
    return false;
  }
  ::fsync(folder.fd.get());
  return true;
}

bool CreateCard(const CardLocation& location, const Card& card) {
  const zv::nofollow::Folder folder = openFolderOf(location, true);
  if (!folder) return false;
  const std::string temporary = writeTemporary(folder.fd.get(), CardText(card));
  if (temporary.empty()) return false;
  // A link, unlike a rename, never replaces a card that is there already.
  const std::string name = zv::nofollow::nameIn(folder.fd.get(), location.file);
  // linkat fails when the name exists, which makes the test and the creation one step. The
  // temporary name goes in both cases; after a success the file lives on under the card's name.
  const bool created = ::linkat(folder.fd.get(), temporary.c_str(), folder.fd.get(), name.c_str(), 0) == 0;
  ::unlinkat(folder.fd.get(), temporary.c_str(), 0);
  if (created) ::fsync(folder.fd.get());
  return created;
}

bool DeleteCard(const CardLocation& location) {
  const zv::nofollow::Folder folder = openFolderOf(location, false);
  if (!folder) return false;
  const std::string name = zv::nofollow::nameIn(folder.fd.get(), location.file);
  struct stat info {};
  // A card that is not there gives false here, before removeAt is asked. The flag looks at a link
  // itself, not at its target.
  if (::fstatat(folder.fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const bool removed = zv::nofollow::removeAt(folder.fd.get(), name);
  if (removed) ::fsync(folder.fd.get());
  return removed;
}

std::vector<CardLocation> AllCards() {
  std::vector<CardLocation> cards;
  const std::string root = zv::path::resolve(DirectoryRoot());
  zv::nofollow::Folder top = zv::nofollow::openBelow(root, root);
  std::vector<std::string> postoffices;
  // A directory root that cannot be opened or listed gives an empty list, the same as one without
  // cards. Further down, a postoffice folder that fails is skipped and the others are still
  // listed.
  if (!top || !zv::nofollow::subfolders(top.fd.get(), postoffices)) return cards;
  for (const std::string& postoffice : postoffices) {
    if (!zv::names::isValidComponent(postoffice)) continue;
    zv::net::FileDescriptor folder(
        ::openat(top.fd.get(), postoffice.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<zv::nofollow::Entry> files;
    if (!folder || !zv::nofollow::regularFiles(folder.get(), "*.VCF", files)) continue;
    // The mailbox stays empty, so these are directory cards only; the contact cards of mailboxes
    // are not part of the list.
    for (const zv::nofollow::Entry& file : files)
      if (zv::names::isValidComponent(file.name)) cards.push_back({postoffice, file.name});
  }
  return cards;
}

}  // namespace zv::vcfsink

// The VCF sink's card files.
#include "providers/sinks/vcf_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "common/registry_access.h"
#include "platform/fnv_hash.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/mail_layout.h"
#include "store/store_settings.h"

namespace zv::vcfsink {

namespace {

bool endsWithCardExtension(std::string_view file) { return zv::path::upperCase(file).ends_with(".VCF"); }

// The same name for the same entry in every process and build.
uint64_t stableHash(std::string_view text) { return zv::Fnv1a64(text); }

std::string folderOf(const CardLocation& location) {
  if (!location.mailbox.empty()) {
    const zv::store::StoreProcessSettings settings = zv::store::ReadProcessSettings();
    return zv::store::MailLayout(settings.mailRoot, settings.allowCustomPostofficePaths == 1)
        .contactsRoot(location.postoffice);
  }
  return zv::path::resolve(zv::path::join(DirectoryRoot(), location.postoffice));
}

constexpr std::string_view kContactFolder = "/$VCFROOT/[";

// "<mailbox>/$VCFROOT/[<item>]" after the postoffice: a mailbox's own card.
std::optional<CardLocation> mailboxCard(std::string postoffice, std::string_view rest) {
  size_t folder = zv::path::upperCase(rest).find("/$VCFROOT/[");
  if (folder == std::string_view::npos || !rest.ends_with(']')) return std::nullopt;
  std::string mailbox(rest.substr(0, folder));
  std::string item(rest.substr(folder + kContactFolder.size(), rest.size() - folder - kContactFolder.size() - 1));
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox) ||
      !zv::names::isValidComponent(item) || item.find_first_of("[]") != std::string::npos)
    return std::nullopt;
  return CardLocation{std::move(postoffice), item + ".VCF", std::move(mailbox)};
}

}  // namespace

std::optional<CardLocation> ParseLocator(std::string_view locator) {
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
  std::string data = ReadRegistryText(ZV_ROOT_KEY, "Data Directory");
  if (data.empty()) data = zv::path::join(zv::home::homeDirectory(), "data");
  return zv::path::join(zv::path::toNative(data), "DIRECTORY");
}

std::string CardPath(const CardLocation& location) {
  return zv::path::resolve(zv::path::join(folderOf(location), location.file));
}

CardRead ReadCard(const CardLocation& location, Card& card) {
  std::string path = CardPath(location);
  std::string text;
  if (!zv::path::readFile(path, text)) return zv::path::exists(path) ? CardRead::Failed : CardRead::Missing;
  card = ParseCard(text);
  return CardRead::Read;
}

bool WriteCard(const CardLocation& location, const Card& card) {
  if (!zv::path::createDirectories(folderOf(location))) return false;
  return zv::path::writeFileAtomic(CardPath(location), CardText(card));
}

bool CreateCard(const CardLocation& location, const Card& card) {
  std::string folder = folderOf(location);
  if (!zv::path::createDirectories(folder)) return false;
  std::string temporary = zv::path::join(folder, ".vcf-XXXXXX");
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool written = zv::path::writeAll(fd, CardText(card)) && fsync(fd) == 0;
  close(fd);
  // A link, unlike a rename, never replaces a card that is there already.
  bool created = written && link(temporary.c_str(), CardPath(location).c_str()) == 0;
  unlink(temporary.c_str());
  if (created) zv::path::syncFolder(folder);
  return created;
}

bool DeleteCard(const CardLocation& location) {
  std::string path = CardPath(location);
  if (!zv::path::exists(path)) return false;
  bool removed = zv::path::removeFile(path);
  if (removed) zv::path::syncFolder(folderOf(location));
  return removed;
}

std::vector<CardLocation> AllCards() {
  std::vector<CardLocation> cards;
  std::string root = zv::path::resolve(DirectoryRoot());
  for (const auto& folder : zv::path::list(root)) {
    if (!folder.isDirectory || !zv::names::isValidComponent(folder.name)) continue;
    for (const auto& file : zv::path::list(zv::path::join(root, folder.name), "*.VCF"))
      if (!file.isDirectory && zv::names::isValidComponent(file.name)) cards.push_back({folder.name, file.name});
  }
  return cards;
}

}  // namespace zv::vcfsink

// The path rules of the option files.
#include "providers/tab/system_options/option_file_path.h"

#include <cstdint>

#include "platform/names.h"
#include "platform/paths.h"
#include "providers/tab/engine/table_files.h"

namespace zv::sotd {
namespace {

constexpr size_t kPathLimit = 1023;
// Writers of all option files share this many machine-wide locks, so the run
// folder does not fill with one lock file per mailbox.
constexpr uint32_t kLockCount = 64;

std::string lockNameFor(const std::string& path) {
  uint32_t hash = 2166136261u;  // FNV-1a of the upper-cased path
  for (char c : zv::path::upperCase(path)) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return "OPTIONFILES-" + std::to_string(hash % kLockCount);
}

}  // namespace

std::optional<OptionFileLocation> LocateOptionFile(int scope, std::string_view query) {
  std::string relative;
  std::string mailboxFolder;
  if (scope == 1) {
    if (!zv::names::isValidComponent(query)) return std::nullopt;
    relative = "POSTOFFICES/" + std::string(query) + "/POSTOFFICE.SYS";
  } else if (scope == 2) {
    size_t slash = query.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view postoffice = query.substr(0, slash);
    std::string_view mailbox = query.substr(slash + 1);
    mailbox = mailbox.substr(0, mailbox.find('/'));
    if (!zv::names::isValidComponent(postoffice)) return std::nullopt;
    if (mailbox.empty()) {
      // The postoffice's mailbox template, which new mailboxes copy.
      relative = "POSTOFFICES/" + std::string(postoffice) + "/MAILBOX.SYS";
    } else {
      if (!zv::names::isValidComponent(mailbox)) return std::nullopt;
      mailboxFolder = "POSTOFFICES/" + std::string(postoffice) + "/MAILBOXES";
      relative = mailboxFolder + "/" + std::string(mailbox) + ".SYS";
    }
  } else {
    if (!zv::names::isValidComponent(query)) return std::nullopt;
    relative = std::string(query) + ".SYS";
  }

  std::string full = zv::path::join(zv::tab::ConfigurationDirectory(), relative);
  if (full.size() > kPathLimit) return std::nullopt;
  OptionFileLocation location;
  location.file = full;
  if (!mailboxFolder.empty()) location.mailboxFolder = zv::path::join(zv::tab::ConfigurationDirectory(), mailboxFolder);
  location.lockName = lockNameFor(full);
  return location;
}

}  // namespace zv::sotd

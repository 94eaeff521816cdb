// Names and deletes of download-history files.
#include "providers/interfaces/pop_retrieval/download_history.h"

#include <cstdio>
#include <mutex>

#include "common/settings/tables/postoffice_connector.h"
#include "platform/guid.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::pctd {

namespace {

// Guards mailRoot and mailRootLoaded together, so that no thread sees the flag set before the text
// is in place.
std::mutex mailRootMutex;
std::string mailRoot;
bool mailRootLoaded = false;

std::string readMailRoot() {
  const std::string configured = zv::settings::readText(zv::settings::postoffice_connector::MailRootDirectory);
  if (!configured.empty()) return zv::path::toNative(configured);
  return zv::path::join(zv::home::homeDirectory(), "data/POSTOFFICES");
}

}  // namespace

void LoadMailRootDirectory() {
  // The settings are read before the lock is taken, so callers that want the current root do not
  // wait for that read.
  std::string directory = readMailRoot();
  std::lock_guard lock(mailRootMutex);
  mailRoot = std::move(directory);
  mailRootLoaded = true;
}

std::string MailRootDirectory() {
  {
    std::lock_guard lock(mailRootMutex);
    if (mailRootLoaded) return mailRoot;
  }
  // The first lock has ended with its block: LoadMailRootDirectory takes the same mutex, which is
  // not recursive, so holding it here would deadlock. Two threads may both get here and load; the
  // later store stands.
  LoadMailRootDirectory();
  std::lock_guard lock(mailRootMutex);
  return mailRoot;
}

std::string NewDownloadHistoryName() {
  zv::Guid guid = zv::newGuid();
  char name[64];
  // %X pads nothing, so bytes 0x0A and 0xB1 give "AB1" and the name cannot be split back into a
  // GUID. The longest result, 8 + 4 + 4 + 7 * 2 = 30 digits, fits the buffer.
  snprintf(name, sizeof name, "%X%X%X%X%X%X%X%X%X%X", guid.data1, unsigned{guid.data2}, unsigned{guid.data3},
           unsigned{guid.data4[0]}, unsigned{guid.data4[1]}, unsigned{guid.data4[2]}, unsigned{guid.data4[3]},
           unsigned{guid.data4[4]}, unsigned{guid.data4[5]}, unsigned{guid.data4[6]});
  return name;
}

std::optional<std::string> DownloadHistoryFolder(std::string_view postoffice, std::string_view mailbox) {
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox)) return std::nullopt;
  return zv::path::resolve(
      zv::path::join(MailRootDirectory(), std::string(postoffice) + "/mailroot/" + std::string(mailbox)));
}

void DeleteDownloadHistory(std::string_view postoffice, std::string_view mailbox, std::string_view name) {
  auto folder = DownloadHistoryFolder(postoffice, mailbox);
  // The folder check covers only postoffice and mailbox; name is joined into a path below and
  // needs its own.
  if (!folder || !zv::names::isValidComponent(name)) return;
  for (const char* extension : {".TAB", ".BLK", ".TMP"})
    zv::path::removeFile(zv::path::join(*folder, std::string(name) + extension));
}

}  // namespace zv::pctd

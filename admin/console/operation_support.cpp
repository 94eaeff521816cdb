// Shared steps of the console operations.
#include "admin/console/operation_support.h"

#include "platform/automation/automation_error.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::operations {
namespace {

// Script runtime numbers of the file errors: "File already exists", "Path
// not found", "Path/File access error".
constexpr int32_t kFileExists = static_cast<int32_t>(0x800A003A);
constexpr int32_t kPathNotFound = static_cast<int32_t>(0x800A004C);
constexpr int32_t kFileAccess = static_cast<int32_t>(0x800A004B);

std::string orInstallation(std::string folder, const std::string& host, const char* belowHome) {
  if (folder.empty() && isLocalHost(host)) folder = zv::path::join(zv::home::homeDirectory(), belowHome);
  return zv::path::toNative(folder);
}

}  // namespace

void requireComponent(const std::string& name) {
  if (zv::names::isValidComponent(name)) return;
  throw automation::AutomationError(automation::kInvalidArgument, kSource,
                                    "The name \"" + name + "\" cannot be used for a folder.");
}

void raiseFileError(uint32_t win32) {
  int32_t number = win32 == 80 || win32 == 183 ? kFileExists : win32 == 2 || win32 == 3 ? kPathNotFound : kFileAccess;
  throw automation::AutomationError(number, kSource, zv::path::errorText(win32));
}

bool isFolder(const std::string& path) {
  zv::path::DirEntry entry;
  return zv::path::stat(path, entry) && entry.isDirectory;
}

bool isFile(const std::string& path) {
  zv::path::DirEntry entry;
  return zv::path::stat(path, entry) && !entry.isDirectory;
}

void makeFolder(const std::string& path) {
  if (isFolder(path)) return;
  if (!zv::path::createDirectories(path)) raiseFileError(zv::path::lastError() ? zv::path::lastError() : 3);
}

void copyNew(const std::string& from, const std::string& to) {
  if (!zv::path::copyFile(from, to, true)) raiseFileError(zv::path::lastError() ? zv::path::lastError() : 5);
}

std::string configurationDirectory(const ModConfig& config, const std::string& host) {
  return orInstallation(config.text(Setting::ConfigurationDirectory, host), host, "config");
}

std::string mailRoot(const ModConfig& config, const std::string& host) {
  return orInstallation(config.getMailRoot(host), host, "data/POSTOFFICES");
}

std::string postofficesConfigFolder(const ModConfig& config, const std::string& host) {
  return zv::path::join(configurationDirectory(config, host), "POSTOFFICES");
}

std::string postofficeConfigFolder(const ModConfig& config, const std::string& host, const std::string& postoffice) {
  return zv::path::join(postofficesConfigFolder(config, host), postoffice);
}

void setMailboxQuery(BoundObject& box, const std::string& postoffice, const std::string& mailbox) {
  box.setText("Postoffice", postoffice);
  box.setText("Mailbox", mailbox);
  box.setText("RedirectAddress", "");
  box.setNumber("RedirectStatus", -1);
  box.setNumber("Status", -1);
  box.setNumber("Limit", -1);
  box.setNumber("Size", -1);
}

}  // namespace zv::console::operations

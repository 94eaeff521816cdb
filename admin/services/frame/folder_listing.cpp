// The local folder listing and file deletion of the extensions.
#include "admin/services/frame/folder_listing.h"

#include <strings.h>

#include <unordered_map>

#include "admin/common/remote_folder_listing.h"
#include "admin/console/error_report.h"
#include "admin/console/mod_time.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

bool matches(const std::string& name, const std::string& pattern, bool suffix) {
  if (pattern.empty()) return true;
  if (name.size() < pattern.size()) return false;
  if (suffix) return strcasecmp(name.c_str() + name.size() - pattern.size(), pattern.c_str()) == 0;
  return strncasecmp(name.c_str(), pattern.c_str(), pattern.size()) == 0;
}

}  // namespace

bool IsListableFolder(const std::string& folder) {
  const std::string native = zv::path::toNative(folder);
  if (native.empty() || native[0] != '/') return false;
  zv::path::DirEntry entry;
  return zv::path::stat(native, entry) && entry.isDirectory;
}

void ListLocalFolder(Ui& ui, ResultView& view, const std::string& folder, const std::string& pattern,
                     const std::string& icon, const std::string& listTag, bool sorted, const LocalListing& how) {
  ListView& list = view.listView();
  list.sorted = sorted;
  list.tag = listTag;
  AlignNumberColumns(list);
  if (!IsListableFolder(folder)) {
    ui.MsgBox("Could not find path:\r\n" + folder);
    return;
  }
  ReportErrors(ui, {}, [&] {
    const std::string resolved = zv::path::resolve(zv::path::toNative(folder));
    const bool queueItems = listTag == "queueitems";
    // The message files listed once, by name without regard to case: one look
    // per item would scan the queue folder for "messages" every time.
    std::unordered_map<std::string, uint64_t> messageSizes;
    if (queueItems) {
      const std::string messages = zv::path::resolve(zv::path::join(resolved, "messages"));
      for (const zv::path::DirEntry& message : zv::path::list(messages))
        if (!message.isDirectory) messageSizes.emplace(zv::path::upperCase(message.name), message.size);
    }
    for (const zv::path::DirEntry& file : zv::path::list(resolved)) {
      if (file.isDirectory || !matches(file.name, pattern, how.suffix)) continue;
      const std::string full = zv::path::join(resolved, file.name);
      ListItem& item = list.Add(file.name, file.name, icon);
      item.tag = how.tagWithListTag ? listTag + "\t" + full : full;
      item.setSubItem(1, file.name);
      uint64_t size = file.size;
      if (queueItems) {
        auto message = messageSizes.find(zv::path::upperCase(file.name));
        size = message == messageSizes.end() ? 0 : message->second;
      }
      item.setSubItem(2, std::to_string(size));
      item.setSubItem(3, dateTimeText(file.modified));
    }
  });
}

int32_t DeleteFolderFile(const std::string& folder, const std::string& fileName, std::string& fullPath) {
  fullPath = zv::path::join(folder, fileName);
  if (folder.empty() || !zv::names::isValidComponent(fileName)) return 0;
  const std::string resolved = zv::path::resolve(zv::path::toNative(fullPath));
  zv::path::DirEntry entry;
  if (!zv::path::stat(resolved, entry) || entry.isDirectory) return 0;
  return zv::path::removeFile(resolved) ? 1 : 0;
}

}  // namespace zv::console::ext

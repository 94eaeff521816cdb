// The postoffice table repair.
#include "tools/installer/table_repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/file_modes.h"
#include "platform/paths.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_block.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"

namespace zv::installer {

namespace {

constexpr char kHostingControllerKey[] = "SYSTEM\\CurrentControlSet\\Services\\HostingController";

// modPatch.FileExists: the file can be opened for reading.
bool canBeRead(const std::string& path) {
  int fd = zv::path::openFile(path, O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

void RepairPostofficeTable(Installer&, bool force) {
  if (!force && zv::tools::readLocalString(kHostingControllerKey, "ImagePath").empty()) return;
  std::string folder = zv::tools::configurationDirectoryOrDefault();
  std::string base = zv::path::join(folder, "POSTOFFICE");
  std::string mark = zv::path::resolve(base + ".HC");
  if (canBeRead(mark)) return;

  if (!zv::tab::AcquireTableBlock(base)) return;
  std::string table = zv::path::resolve(base + ".TAB");
  zv::tab::TableLines lines;
  if (zv::tab::ReadTableFile(table, lines) != zv::tab::TableOpen::Ok) {
    zv::tab::ReleaseTableBlock(base);
    return;
  }

  bool changed = false;
  std::string repaired;
  for (const std::string& line : lines) {
    if (zv::tools::trimmed(line).empty()) continue;
    std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() < 2) fields.emplace_back();
    if (fields.size() < 3) fields.emplace_back();
    if (fields[2].empty()) {
      fields[2] = fields[0];
      changed = true;
    }
    for (size_t i = 0; i < fields.size(); ++i) repaired += (i ? "\t" : "") + fields[i];
    repaired += "\r\n";
  }

  // The mark first: a repair that cannot leave it changes nothing.
  if (zv::path::writeFileAtomic(mark, repaired) && changed) {
    std::string backup = zv::path::resolve(base + ".BAK");
    zv::path::removeFile(backup);
    if (zv::path::copyFile(table, backup)) zv::path::writeFileAtomic(table, repaired);
  }
  zv::tab::ReleaseTableBlock(base);
}

void AutoRepairConfiguration(Installer& installer) { RepairPostofficeTable(installer, false); }

}  // namespace zv::installer

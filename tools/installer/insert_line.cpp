// The insert-line procedure.
#include "tools/installer/insert_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/paths.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_block.h"
#include "tools/common/tool_strings.h"

namespace zv::installer {

namespace {

constexpr char kSwitch[] = "/INSLINE ";

std::string removeAll(std::string text, const std::string& what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
  return text;
}

std::string absolute(const std::string& path) {
  std::string native = zv::path::toNative(path);
  if (!native.empty() && native.front() == '/') return native;
  char cwd[PATH_MAX] = "";
  if (!::getcwd(cwd, sizeof cwd)) return native;
  return zv::path::join(cwd, native);
}

}  // namespace

void InsertLine(Installer& installer, const std::string& commandLine) {
  std::string rest = removeAll(commandLine, kSwitch);
  std::string tablePath = zv::tools::getField(rest, "::", 1);
  std::string newLine = zv::tools::getField(rest, "::", 2);
  auto refuse = [&](const std::string& why) {
    installer.writeLog("Unable to insert the line into " + tablePath + ": " + why);
  };

  if (tablePath.size() < 4 || zv::tools::upper(tablePath.substr(tablePath.size() - 4)) != ".TAB")
    return refuse("the table's name does not end in .TAB");
  if (newLine.empty()) return refuse("there is no line to insert");
  if (newLine.find_first_of("\r\n") != std::string::npos) return refuse("the line holds a line end");

  std::string path = absolute(tablePath);
  std::string base = path.substr(0, path.size() - 4);
  std::string table = zv::path::resolve(path);
  std::string backup = zv::path::resolve(base + ".BIF");

  // A link in the table's place would hand its target's content and mode
  // to the new table: it is left alone.
  for (const std::string& file : {table, backup}) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
      return refuse(file + " is a link, and is left alone");
  }
  if (!zv::tab::AcquireTableBlock(base))
    return refuse("its block " + base + ".BLK cannot be taken (" + zv::path::errorText(zv::path::lastError()) + ")");
  zv::tab::TableLines lines;
  zv::tab::TableOpen opened = zv::tab::ReadTableFile(table, lines);
  if (opened == zv::tab::TableOpen::Failed) {
    zv::tab::ReleaseTableBlock(base);
    return refuse("the table cannot be read (" + zv::path::errorText(zv::path::lastError()) + ")");
  }

  std::string wanted = zv::tools::upper(newLine);
  std::string content;
  for (const std::string& line : lines) {
    if (line.empty() || zv::tools::upper(line) == wanted) continue;
    content += line + "\r\n";
  }
  content += newLine + "\r\n";

  zv::path::removeFile(backup);
  bool backedUp = opened == zv::tab::TableOpen::Missing || zv::path::copyFile(table, backup);
  bool written = backedUp && zv::path::writeFileAtomic(table, content);
  uint32_t error = zv::path::lastError();
  if (written && opened == zv::tab::TableOpen::Ok) zv::path::removeFile(backup);
  zv::tab::ReleaseTableBlock(base);
  if (!backedUp) return refuse("its copy " + backup + " cannot be written (" + zv::path::errorText(error) + ")");
  if (!written) return refuse("the new table cannot be written (" + zv::path::errorText(error) + ")");
}

}  // namespace zv::installer

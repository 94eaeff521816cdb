#include "tools/migration/migration_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_modes.h"
#include "platform/paths.h"
#include "tools/common/tool_config.h"

namespace zv::migration {

std::string migrationLogFolder() { return tools::logDirectory(); }

std::string migrationLogPath() { return zv::path::join(migrationLogFolder(), kMigrationLogName); }

void WriteLog(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  zv::path::createDirectories(migrationLogFolder());
  int fd = zv::path::openFile(zv::path::resolve(migrationLogPath()), O_WRONLY | O_CREAT | O_APPEND);
  if (fd < 0) return;
  zv::path::writeAll(fd, line);
  ::close(fd);
}

}  // namespace zv::migration

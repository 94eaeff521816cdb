// Held tables of the thread's change batch and their one replacement.
#include "providers/tab/engine/table_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <list>

#include "platform/change_batch.h"
#include "platform/paths.h"
#include "providers/tab/engine/table_apply.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/table_files.h"

namespace zv::tab {

namespace {

void noteErrno(int err) { zv::path::setLastError(zv::path::win32Error(err)); }

// This copy of the engine in the thread's batch.
int engineTag;
void* engineContext() { return &engineTag; }

// A list: a held table stays where it is while others come and go.
std::list<HeldTable>& heldTables() {
  thread_local std::list<HeldTable> held;
  return held;
}

thread_local bool joined = false;

// Replaces the table with its held lines and lets the block go; false when
// the new contents could not be written or put in place (the table is then
// as it was).
bool applyHeld(HeldTable& held) {
  if (!held.changed) {
    ReleaseTableBlock(held.table, nullptr);
    return true;
  }
  const std::string newPath = TableFilePath(held.table, ".TMP");
  if (!WriteWholeTableFile(newPath, JoinTableLines(held.lines))) {
    const uint32_t error = zv::path::lastError();
    ReleaseTableBlock(held.table, nullptr);
    zv::path::setLastError(error);
    return false;
  }
  if (held.existed) return ApplyTableChanges(held.table, nullptr) == 1;
  // A new table has nothing to back up: moved into place whole.
  bool created = ::rename(newPath.c_str(), held.path.c_str()) == 0;
  if (!created) {
    noteErrno(errno);
    ::unlink(newPath.c_str());
  }
  const uint32_t error = zv::path::lastError();
  ReleaseTableBlock(held.table, nullptr);
  zv::path::setLastError(error);
  return created;
}

bool finishHeld(void*, bool commit) {
  std::list<HeldTable> held = std::move(heldTables());
  heldTables().clear();
  joined = false;
  bool applied = true;
  for (HeldTable& table : held) {
    if (commit) {
      if (!applyHeld(table)) applied = false;
    } else {
      ReleaseTableBlock(table.table, nullptr);
    }
  }
  return applied;
}

bool releaseOne(const std::string& tablePath) {
  std::list<HeldTable>& held = heldTables();
  auto found = std::find_if(held.begin(), held.end(), [&](const HeldTable& t) { return t.path == tablePath; });
  if (found == held.end()) return true;
  HeldTable table = std::move(*found);
  held.erase(found);
  zv::batch::Unclaim(engineContext(), tablePath.c_str());
  return applyHeld(table);
}

bool releaseHeld(void*, const char* resource) {
  if (resource != nullptr) return releaseOne(resource);
  std::list<HeldTable> held = std::move(heldTables());
  heldTables().clear();
  bool applied = true;
  for (HeldTable& table : held)
    if (!applyHeld(table)) applied = false;
  return applied;
}

}  // namespace

bool WriteWholeTableFile(const std::string& path, const std::string& contents) {
  int fd;
  do fd = zv::path::openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    noteErrno(errno);
    return false;
  }
  size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    written += static_cast<size_t>(n);
  }
  int err = errno;
  bool ok = written == contents.size();
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    noteErrno(err);
    ::unlink(path.c_str());
  }
  return ok;
}

void ForgetHeldOrder(HeldTable& held) {
  held.indexes.Clear();
  held.tidiedBy = nullptr;
}

HeldTable* HeldTableOf(const std::string& tablePath) {
  std::list<HeldTable>& held = heldTables();
  if (held.empty()) return nullptr;
  auto found = std::find_if(held.begin(), held.end(), [&](const HeldTable& t) { return t.path == tablePath; });
  return found == held.end() ? nullptr : &*found;
}

const HeldTable* HeldTableSpelt(const std::string& speltPath) {
  // Outside a batch the thread's list is not made (it would keep the
  // library loaded for the thread's life).
  if (!joined) return nullptr;
  for (const HeldTable& held : heldTables())
    if (held.spelt == speltPath) return &held;
  return nullptr;
}

HeldTable* HeldTableWithLines(const TableLines& lines) {
  for (HeldTable& held : heldTables())
    if (&held.lines == &lines) return &held;
  return nullptr;
}

HeldTable* HoldTableForRewrite(std::string_view table, const std::string& tablePath, RewriteResult& failure) {
  if (HeldTable* held = HeldTableOf(tablePath)) return held;
  if (!zv::batch::IsOpen()) return nullptr;
  zv::batch::Claim(engineContext(), tablePath.c_str());
  if (!joined) {
    joined = zv::batch::Join(zv::batch::Participant{engineContext(), finishHeld, releaseHeld});
    if (!joined) {
      zv::batch::Unclaim(engineContext(), tablePath.c_str());
      return nullptr;
    }
  }
  if (!AcquireTableBlock(table, nullptr, false)) {
    zv::batch::Unclaim(engineContext(), tablePath.c_str());
    failure = RewriteResult::NotBlocked;
    return nullptr;
  }
  HeldTable held;
  held.table = std::string(table);
  held.path = tablePath;
  held.spelt = SpeltConfigurationPath(held.table + ".TAB");
  switch (ReadTableFile(tablePath, held.lines)) {
    case TableOpen::Ok:
      held.existed = held.exists = true;
      break;
    case TableOpen::Missing:
      break;
    case TableOpen::Failed: {
      const uint32_t error = zv::path::lastError();
      ReleaseTableBlock(table, nullptr);
      zv::batch::Unclaim(engineContext(), tablePath.c_str());
      zv::path::setLastError(error);
      failure = RewriteResult::OpenFailed;
      return nullptr;
    }
  }
  heldTables().push_back(std::move(held));
  return &heldTables().back();
}

void YieldTableToCaller(const std::string& tablePath, bool release) {
  if (!zv::batch::IsOpen()) return;
  if (release) releaseOne(tablePath);
  zv::batch::Yield(engineContext(), tablePath.c_str());
}

}  // namespace zv::tab

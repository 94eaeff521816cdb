// The folder's dead writers' work files and unfinished expunge, looked for
// once per change of the folder.
#include "store/index/work_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "store/index/expunge_journal.h"

namespace zv::store {
namespace {

struct Look {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  // Work files whose writers were alive at the look: judged again each time.
  std::vector<std::string> alive;
};

constexpr size_t kLooksKept = 1024;

std::mutex looksLock;
std::unordered_map<std::string, Look>* looks = new std::unordered_map<std::string, Look>;  // lives past exit

bool same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool sameFolder(const Look& look, const struct stat& own) {
  return look.device == own.st_dev && look.inode == own.st_ino && same(look.modified, own.st_mtim) &&
         same(look.changed, own.st_ctim);
}

}  // namespace

void TidyFolderWorkFiles(const std::string& directory, const std::function<bool(std::string_view)>* indexed) {
  struct stat own {};
  if (directory.empty() || ::stat(directory.c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) return;
  std::vector<std::string> names;
  bool unchanged = false;
  {
    std::lock_guard<std::mutex> guard(looksLock);
    auto found = looks->find(directory);
    if (found != looks->end() && sameFolder(found->second, own)) {
      if (found->second.alive.empty()) return;
      names = found->second.alive;
      unchanged = true;
    }
  }
  timespec start{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
  bool journal = false;
  if (!unchanged) {
    DIR* folder = ::opendir(directory.c_str());
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (name.empty() || (name[0] != '_' && name[0] != '.')) continue;
      if (zv::path::isTemporaryFileName(name))
        names.emplace_back(name);
      else if (zv::path::equalNoCase(name, kExpungeJournalFileName))
        journal = true;
    }
    ::closedir(folder);
  }
  bool settled = true;
  if (journal) settled = indexed ? FinishExpungeJournal(directory, *indexed) : FinishExpungeJournalLocked(directory);
  if (!names.empty()) zv::path::sweepDeadTemporaries(directory, names);
  Look look{own.st_dev, own.st_ino, own.st_mtim, own.st_ctim, {}};
  for (std::string& name : names) {
    struct stat info {};
    if (::lstat(zv::path::join(directory, name).c_str(), &info) == 0) look.alive.push_back(std::move(name));
  }
  // A change in the same clock tick as the look could leave the folder's
  // stamps as they were: such a look is not kept, nor one that left a
  // journal.
  std::lock_guard<std::mutex> guard(looksLock);
  if (!settled || !(before(own.st_mtim, start) && before(own.st_ctim, start))) {
    looks->erase(directory);
    return;
  }
  if (looks->size() >= kLooksKept) looks->clear();
  (*looks)[directory] = std::move(look);
}

void ForgetFolderWorkFileLooks() {
  std::lock_guard<std::mutex> guard(looksLock);
  looks->clear();
}

}  // namespace zv::store

// Lock files between processes: exclusive creation with the holder's lock,
// the holder's release, and the removal of a lock file that tells a dead
// holder (a child killed while holding it) from a live one (a child that
// still holds it).
#include "platform/lock_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <atomic>
#include <optional>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

namespace lockfile = zv::lockfile;
using lockfile::Removal;
using namespace std::chrono_literals;

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void setAge(const std::string& path, time_t seconds) {
  timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A child process that takes the lock file and holds it until it is let go
// (it then releases it) or killed (the file stays behind, unlocked).
class Holder {
 public:
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  explicit Holder(const std::string& path) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      int fd = lockfile::create(path, 0600);
      char c = fd >= 0 ? 'L' : 'F';
      if (::write(ready[1], &c, 1) != 1 || fd < 0) ::_exit(2);
      while (::read(go[0], &c, 1) > 0) {
      }
      ::_exit(lockfile::release(fd, path) == Removal::Removed ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    holding_ = ::read(ready[0], &c, 1) == 1 && c == 'L';
    ::close(ready[0]);
  }
  ~Holder() {
    if (pid_ > 0) kill();
  }
  bool holding() const { return holding_; }
  void kill() {
    ::kill(pid_, SIGKILL);
    end();
  }
  // Lets the holder release its lock file; its exit code.
  int letGo() { return end(); }

 private:
  int end() {
    ::close(go_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid_ = -1;
  int go_ = -1;
  bool holding_ = false;
};

class LockFileTest : public ::testing::Test {
 protected:
  zvtest::TempHome home;
  std::string path = home.path("TABLE.BLK");
};

TEST_F(LockFileTest, CreateIsExclusiveAndHoldsTheLock) {
  int fd = lockfile::create(path, 0640);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u & ~0022u);
  // The lock file is the only name made.
  int names = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.root())) ++names;
  EXPECT_EQ(names, 1);

  errno = 0;
  EXPECT_EQ(lockfile::create(path, 0640), -1);
  EXPECT_EQ(errno, EEXIST);
  // The lock belongs to the open file, so another descriptor of this process
  // meets it busy as another process would.
  int other = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(other);
  EXPECT_EQ(lockfile::removeStale(path), Removal::Live);
  EXPECT_TRUE(exists(path));

  EXPECT_EQ(lockfile::release(fd, path), Removal::Removed);
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed as well
  fd = lockfile::create(path, 0640);
  EXPECT_GE(fd, 0);
  lockfile::release(fd, path);
}

TEST_F(LockFileTest, CreateFailuresKeepTheirReason) {
  struct Case {
    const char* what;
    std::string path;
    int error;
  } cases[] = {
      {"missing folder", home.path("missing/TABLE.BLK"), ENOENT},
      {"name too long", home.path(std::string(300, 'N')), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    EXPECT_EQ(lockfile::create(c.path, 0600), -1);
    EXPECT_EQ(errno, c.error);
  }
}

// The holder deletes its own file first and lets go of the lock after, and
// never deletes a file that is no longer its own.
TEST_F(LockFileTest, TheHolderRemovesOnlyItsOwnFile) {
  int fd = lockfile::create(path, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(lockfile::removeHeld(fd, path), Removal::Removed);
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // still open and locked
  EXPECT_EQ(lockfile::removeHeld(fd, path), Removal::Gone);

  int newer = lockfile::create(path, 0600);  // somebody's new lock file at the same path
  ASSERT_GE(newer, 0);
  EXPECT_EQ(lockfile::release(fd, path), Removal::Gone);
  EXPECT_TRUE(exists(path));
  EXPECT_EQ(lockfile::release(newer, path), Removal::Removed);
}

TEST_F(LockFileTest, AStaleFileGoesOnlyWhenItsHolderIsGone) {
  enum class Maker { Nobody, DeadHolder, LiveHolder, PlainFile };
  struct Case {
    const char* what;
    Maker maker;
    time_t ageSeconds;
    std::chrono::nanoseconds keepYoungerThan;
    Removal expected;
  } cases[] = {
      {"no lock file", Maker::Nobody, 0, 0s, Removal::Gone},
      {"dead holder", Maker::DeadHolder, 0, 0s, Removal::Removed},
      {"dead holder, old", Maker::DeadHolder, 120, 1s, Removal::Removed},
      // An hour's margin: the verdict must not depend on how long the machine
      // takes between stamping the file and looking at it.
      {"dead holder, too young to tell", Maker::DeadHolder, 0, 3600s, Removal::Live},
      {"dead holder, from the future", Maker::DeadHolder, -120, 1s, Removal::Removed},
      {"live holder", Maker::LiveHolder, 0, 0s, Removal::Live},
      {"live holder, old", Maker::LiveHolder, 600, 1s, Removal::Live},
      {"never locked, old", Maker::PlainFile, 120, 1s, Removal::Removed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(path.c_str());
    std::optional<Holder> holder;
    if (c.maker == Maker::DeadHolder || c.maker == Maker::LiveHolder) {
      holder.emplace(path);
      ASSERT_TRUE(holder->holding());
      if (c.maker == Maker::DeadHolder) holder->kill();
    } else if (c.maker == Maker::PlainFile) {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    if (c.maker != Maker::Nobody) setAge(path, c.ageSeconds);

    EXPECT_EQ(lockfile::removeStale(path, c.keepYoungerThan), c.expected);
    EXPECT_EQ(exists(path), c.expected == Removal::Live);
    if (c.maker == Maker::LiveHolder) {
      EXPECT_EQ(holder->letGo(), 0);  // its own file is still there for it
    }
  }
}

TEST_F(LockFileTest, AFileThatCannotBeOpenedFailsWithItsReason) {
  errno = 0;
  EXPECT_EQ(lockfile::removeStale(home.path(std::string(300, 'N'))), Removal::Failed);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(lockfile::removeStale(home.path("missing/TABLE.BLK")), Removal::Gone);
}

// A remover that does not wait for a file to age may delete a new lock file
// before its creator has locked it; the creator must then not believe it
// holds the lock. Whatever the timing, a lock file handed out is the one at
// the path until it is released.
TEST_F(LockFileTest, ACreatorNeverHoldsAFileARemoverDeleted) {
  pid_t remover = ::fork();
  if (remover == 0) {
    auto until = std::chrono::steady_clock::now() + 400ms;
    while (std::chrono::steady_clock::now() < until) lockfile::removeStale(path);
    ::_exit(0);
  }
  int held = 0, lost = 0;
  auto until = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < until) {
    int fd = lockfile::create(path, 0600);
    if (fd < 0) continue;
    ++held;
    if (lockfile::release(fd, path) != Removal::Removed) ++lost;
  }
  ::waitpid(remover, nullptr, 0);
  EXPECT_GT(held, 0);
  EXPECT_EQ(lost, 0) << "of " << held;
}

TEST_F(LockFileTest, TakeMakesTakesOverOrWaitsForTheHolder) {
  enum class Maker { Nobody, DeadHolder, LiveHolder, PlainFile };
  struct Case {
    const char* what;
    Maker maker;
    lockfile::Take expected;
  } cases[] = {
      {"no lock file", Maker::Nobody, lockfile::Take::Taken},
      // At once, however young the file: it carried its holder's lock from
      // its first moment.
      {"dead holder", Maker::DeadHolder, lockfile::Take::TookOver},
      {"live holder", Maker::LiveHolder, lockfile::Take::Held},
      {"a file nobody ever locked", Maker::PlainFile, lockfile::Take::TookOver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(path.c_str());
    std::optional<Holder> holder;
    if (c.maker == Maker::DeadHolder || c.maker == Maker::LiveHolder) {
      holder.emplace(path);
      ASSERT_TRUE(holder->holding());
      if (c.maker == Maker::DeadHolder) holder->kill();
    } else if (c.maker == Maker::PlainFile) {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    int fd = -1;
    EXPECT_EQ(lockfile::take(path, 0600, fd), c.expected);
    if (c.expected == lockfile::Take::Held) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(holder->letGo(), 0);  // its own file is still there for it
      continue;
    }
    ASSERT_GE(fd, 0);
    // Held now: nobody else takes it, nor removes it as stale.
    int other = -1;
    EXPECT_EQ(lockfile::take(path, 0600, other), lockfile::Take::Held);
    EXPECT_EQ(lockfile::removeStale(path), Removal::Live);
    EXPECT_EQ(lockfile::release(fd, path), Removal::Removed);
    EXPECT_FALSE(exists(path));
  }
  errno = 0;
  int fd = -1;
  EXPECT_EQ(lockfile::take(home.path("missing/TABLE.BLK"), 0600, fd), lockfile::Take::Failed);
  EXPECT_EQ(errno, ENOENT);
}

// Processes that take the lock file, some of them ending as holders do when
// they die (the lock let go, the file left behind): whoever takes it over,
// never two hold it at once, and no private file is left behind.
TEST_F(LockFileTest, TakersAndDeadHoldersNeverShareTheLock) {
  struct Shared {
    std::atomic<int> inside;
    std::atomic<int> overlaps;
    std::atomic<int> rounds;
  };
  void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* shared = new (memory) Shared{};
  constexpr int kTakers = 4;
  pid_t takers[kTakers];
  for (int t = 0; t < kTakers; ++t) {
    takers[t] = ::fork();
    if (takers[t] == 0) {
      for (int round = 0; round < 150; ++round) {
        int fd = -1;
        lockfile::Take taken;
        while ((taken = lockfile::take(path, 0600, fd)) == lockfile::Take::Held) ::sched_yield();
        if (taken == lockfile::Take::Failed) ::_exit(2);
        if (shared->inside.fetch_add(1) != 0) shared->overlaps.fetch_add(1);
        ::usleep(50);
        shared->inside.fetch_sub(1);
        shared->rounds.fetch_add(1);
        if (round % 4 == t % 4)
          ::close(fd);  // dies holding it
        else if (lockfile::release(fd, path) != Removal::Removed)
          ::_exit(3);
      }
      ::_exit(0);
    }
  }
  for (pid_t taker : takers) {
    int status = 0;
    ::waitpid(taker, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(shared->overlaps.load(), 0);
  EXPECT_EQ(shared->rounds.load(), kTakers * 150);
  ::munmap(memory, sizeof(Shared));
  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.root()))
    if (entry.path().filename().string().find(".lck") != std::string::npos) ++left;
  EXPECT_EQ(left, 0);
}

}  // namespace

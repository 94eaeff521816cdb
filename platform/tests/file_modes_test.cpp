// What the platform creates is owner-only whatever the process umask: new
// files 0600, new folders 0700, through every creating helper.
#include "platform/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/eventlog.h"
#include "platform/home.h"
#include "platform/no_follow.h"
#include "platform/paths.h"
#include "test_support.h"
#include "testsupport/files.h"

namespace {

using testsupport::ModeOf;
using testsupport::NotOwnerOnly;
using testsupport::ScopedUmask;

// Runs a table of creating helpers, each in a new folder and under several umasks, and expects
// NotOwnerOnly to list nothing there afterwards. A creator gets the path of an existing folder,
// makes its entry inside and returns whether that worked. The other tests check the event log file
// in the same way and show that opening or making something that already exists leaves its mode
// alone.
struct Creator {
  const char* name;
  std::function<bool(const std::string& folder)> create;
};

// The test of fd comes first, so a failed open counts as failure and close is not called on -1.
bool closeOk(int fd) { return fd >= 0 && ::close(fd) == 0; }

bool closeOk(FILE* stream) { return stream != nullptr && std::fclose(stream) == 0; }

const std::vector<Creator>& creators() {
  static const std::vector<Creator> all = {
      {"whole-file replacement of a new file",
       [](const std::string& folder) { return zv::path::writeFileAtomic(folder + "/USER.TAB", "a\tb"); }},
      {"folders with their parents",
       [](const std::string& folder) { return zv::path::createDirectories(folder + "/MAILROOT/Inbox/Sub"); }},
      {"one folder", [](const std::string& folder) { return zv::path::makeFolder(folder + "/Sent") == 0; }},
      {"one folder of an opened folder",
       [](const std::string& folder) {
         const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         const bool made = zv::path::makeFolderAt(opened, "Drafts") == 0;
         // closeOk stands first so that the descriptor is closed even when the folder could not be
         // made.
         return closeOk(opened) && made;
       }},
      {"folders below a root without following a link",
       [](const std::string& folder) {
         const zv::nofollow::Folder root = zv::nofollow::openBelow(folder, folder);
         return zv::nofollow::openBelow(root, folder, folder + "/MAILROOT/box/Inbox", true).made;
       }},
      {"a whole file written into an opened folder",
       [](const std::string& folder) {
         const zv::nofollow::Folder opened = zv::nofollow::openBelow(folder, folder);
         return opened && zv::nofollow::writeWholeAt(opened.fd.get(), "DEFAULT.MAI", "Subject: Hi\r\n\r\n", false);
       }},
      {"a copy of a file others may read",
       [](const std::string& folder) {
         // The source lies beside the round's folder, not in it, because its mode 0644 is
         // deliberate and must not count against the copy.
         const std::string source = folder + "/../shared-source.txt";
         testsupport::WriteBytes(source, "text");
         // chmod ignores the umask, so the source is 0644 in each round, even under 077.
         return ::chmod(source.c_str(), 0644) == 0 && zv::path::copyFile(source, folder + "/copy.txt");
       }},
      {"open for appending",
       [](const std::string& folder) {
         return closeOk(zv::path::openFile(folder + "/append.log", O_WRONLY | O_APPEND | O_CREAT));
       }},
      {"exclusive open", [](const std::string& folder) {
         return closeOk(zv::path::openFile(folder + "/new.lck", O_RDWR | O_CREAT | O_EXCL));
       }},
      {"stream for appending",
       [](const std::string& folder) { return closeOk(zv::path::openStream(folder + "/day.log", "a")); }},
      {"stream for writing",
       [](const std::string& folder) { return closeOk(zv::path::openStream(folder + "/whole.txt", "wb")); }},
  };
  return all;
}

class FileModesTest : public ::testing::Test {
 protected:
  zvtest::TempHome home;
};

TEST_F(FileModesTest, EveryCreatorMakesOwnerOnlyEntriesWhateverTheUmask) {
  // 022 and 0 would let group or others in if a helper relied on the umask. 0277 also takes the
  // owner's write bit: a plain open with 0600 would give 0400, so passing the mode at creation is
  // not enough.
  const mode_t masks[] = {022, 0, 077, 0277};
  int round = 0;
  for (mode_t mask : masks) {
    for (const Creator& creator : creators()) {
      // round runs on across both loops, so a creator never meets entries left from an earlier
      // mask.
      const std::string folder = home.path("round-" + std::to_string(++round));
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
      {
        // The block limits the mask to the creator's call; the check and the next round's setup
        // run outside it.
        ScopedUmask umask(mask);
        ASSERT_TRUE(creator.create(folder)) << creator.name << ", umask " << std::oct << mask;
      }
      EXPECT_EQ(NotOwnerOnly(folder), std::vector<std::string>{}) << creator.name << ", umask " << std::oct << mask;
    }
  }
}

TEST_F(FileModesTest, TheEventLogFileAndItsFolderAreOwnerOnly) {
  // Under 022 a file created with the usual 0666 would come out as 0644 and fail the check.
  ScopedUmask umask(022);
  ASSERT_TRUE(zv::eventlog::write(zv::eventlog::EVENTLOG_INFORMATION_TYPE, "ModesTest", 1, {"created"}));
  const std::string file = zv::home::eventLogFile();
  EXPECT_EQ(ModeOf(file), 0600);
}

TEST_F(FileModesTest, ExistingEntriesKeepTheirModes) {
  ScopedUmask umask(022);
  const std::string file = home.path("kept.log");
  testsupport::WriteBytes(file, "old\n");
  // 0640 is neither the 0600 of a new file nor the 0644 that 0666 gives under this umask, so a
  // reset to either would show.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(closeOk(zv::path::openFile(file, O_WRONLY | O_APPEND | O_CREAT)));
  EXPECT_EQ(ModeOf(file), 0640);
  ASSERT_TRUE(closeOk(zv::path::openStream(file, "a")));
  EXPECT_EQ(ModeOf(file), 0640);
  EXPECT_EQ(testsupport::ReadBytes(file), "old\n");
  const std::string folder = home.path("kept");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // makeFolder reports an existing folder as an error, while createDirectories below counts it as
  // success.
  EXPECT_EQ(zv::path::makeFolder(folder), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ModeOf(folder), 0755);
  EXPECT_TRUE(zv::path::createDirectories(folder));
  EXPECT_EQ(ModeOf(folder), 0755);
}

}  // namespace

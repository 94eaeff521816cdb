// FileManagement: path splitting, directories, whole files, trees and the
// per-path locks, with their exact error messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "store/common/exception.h"
#include "store/common/file_management.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::FreshFolder;
using storetest::ReadBytes;
using storetest::WriteBytes;

// The message of the Exception that call raises ("" when none).
template <typename Call>
std::string raised(Call call) {
  try {
    call();
  } catch (const Exception& e) {
    EXPECT_EQ(e.SourceFile(), "common\\FileManagement");
    EXPECT_GT(e.Line(), 0);
    return e.Message();
  }
  return "";
}

TEST(FileManagementPaths, SplitAtTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\a\\b", "C:\\a", "b"},   {"C:/a/b", "C:/a", "b"}, {"b", "", ""},
      {"C:\\a\\", "", ""},          {"C:\\a/b\\c.txt", "C:\\a/b", "c.txt"},
      {"C:\\a\\b.txt", "C:\\a", "b.txt"}, {"/x/y", "/x", "y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileManagement::GetParentPath(c.path), c.parent) << c.path;
    EXPECT_EQ(FileManagement::GetFileName(c.path), c.name) << c.path;
  }
  EXPECT_TRUE(FileManagement::IsValidPath("/no/such/thing"));
  EXPECT_FALSE(FileManagement::IsValidPath(std::string("a\0b", 3)));
}

TEST(FileManagementDirectories, CreateMissingAncestorsAndLeaveWhatExists) {
  std::string root = FreshFolder("fm-dirs");
  EXPECT_TRUE(FileManagement::CreateDirectoryPath(root, false));
  WriteBytes(root + "/file", "x");
  EXPECT_TRUE(FileManagement::CreateDirectoryPath(root + "/file", false));
  EXPECT_EQ(ReadBytes(root + "/file"), "x");
  EXPECT_TRUE(FileManagement::CreateDirectoryPath(root + "\\one\\two/three", false));
  struct stat info {};
  ASSERT_EQ(::stat((root + "/one/two/three").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));

  EXPECT_EQ(raised([] { FileManagement::CreateDirectoryPath("", false); }), "Empty path");
  EXPECT_FALSE(FileManagement::CreateDirectoryPath("", true));
  EXPECT_EQ(raised([] { FileManagement::CreateDirectoryPath("relative/missing", false); }), "Empty path");
  EXPECT_EQ(raised([&] { FileManagement::CreateDirectoryPath(root + "/file/below", false); }),
            "Failed to create directory (" + root + "/file/below)");
  std::string bad = root + std::string("/a\x01", 3);
  EXPECT_EQ(raised([&] { FileManagement::CreateDirectoryPath(bad, false); }), "Invalid path: " + bad);
}

TEST(FileManagementFiles, ReadAndWriteWholeFiles) {
  std::string root = FreshFolder("fm-files");
  EXPECT_EQ(raised([&] { FileManagement::ReadFileToString(root + "/missing"); }),
            "File not found: " + root + "/missing");
  WriteBytes(root + "/empty", "");
  EXPECT_EQ(FileManagement::ReadFileToString(root + "/empty"), "");
  std::string binary("a\0b\0\xff", 5);
  WriteBytes(root + "/binary", binary);
  EXPECT_EQ(FileManagement::ReadFileToString(root + "/binary"), binary);
  EXPECT_EQ(FileManagement::ReadFileToString(root + "/binary", 2), std::string("a\0", 2));
  EXPECT_EQ(FileManagement::ReadFileToString(root + "/binary", 50), binary);
  EXPECT_EQ(raised([&] { FileManagement::ReadFileToString(root); }), "Invalid file size");

  Array<char> appended("head:", 5, 0, 10, 0);
  FileManagement::ReadFileToArray(root + "/binary", appended);
  EXPECT_EQ(std::string(appended.Data(), appended.Length()), "head:" + binary);

  FileManagement::WriteStringToFile(root + "/new/folder/out.txt", "text");
  EXPECT_EQ(ReadBytes(root + "/new/folder/out.txt"), "text");
  FileManagement::WriteStringToFile(root + "/new/folder/out.txt", "t2");
  EXPECT_EQ(ReadBytes(root + "/new/folder/out.txt"), "t2");
  EXPECT_EQ(raised([] { FileManagement::WriteStringToFile("bare.txt", "x"); }), "Empty path");
  EXPECT_EQ(raised([&] { FileManagement::WriteStringToFile(root + "/new", "x"); }),
            "Failed to open file " + root + "/new for output");
  EXPECT_TRUE(Exists(root + "/new/folder/out.txt"));

  EXPECT_EQ(FileManagement::GetFileLength(root + "/binary"), 5);
  EXPECT_EQ(FileManagement::GetFileLength(root + "/missing"), 0);
  EXPECT_NE(FileManagement::GetFileDosDateTime(root + "/binary"), 0u);
  EXPECT_EQ(FileManagement::GetFileDosDateTime(root + "/missing"), 0u);
}

TEST(FileManagementTrees, DeleteStopsAtAReadOnlyFileAndKeepsWhatWentBefore) {
  std::string root = FreshFolder("fm-delete");
  FileManagement::DeletePath(root + "/missing");
  WriteBytes(root + "/tree/a/1", "1");
  WriteBytes(root + "/tree/b/2", "2");
  WriteBytes(root + "/tree/c", "3");
  FileManagement::DeletePath(root + "/tree");
  EXPECT_FALSE(Exists(root + "/tree"));

  WriteBytes(root + "/locked/a/1", "1");
  WriteBytes(root + "/locked/b/readonly", "2");
  WriteBytes(root + "/locked/c/3", "3");
  ::chmod((root + "/locked/b/readonly").c_str(), 0444);
  EXPECT_EQ(raised([&] { FileManagement::DeletePath(root + "/locked"); }),
            "Call to DeleteFile failed (GetLastError() returned 5)");
  EXPECT_FALSE(Exists(root + "/locked/a"));
  EXPECT_TRUE(Exists(root + "/locked/b/readonly"));
  EXPECT_TRUE(Exists(root + "/locked/c/3"));
  ::chmod((root + "/locked/b/readonly").c_str(), 0644);
}

TEST(FileManagementTrees, MoveReplacesOnlyWithTheOverwriteFlag) {
  std::string root = FreshFolder("fm-move");
  WriteBytes(root + "/source", "new");
  WriteBytes(root + "/target", "old");
  EXPECT_EQ(raised([&] { FileManagement::MovePath(root + "/source", root + "/target", false); }),
            "Call to MoveFile failed (GetLastError() returned 183)");
  EXPECT_EQ(ReadBytes(root + "/target"), "old");
  FileManagement::MovePath(root + "/source", root + "/target", true);
  EXPECT_EQ(ReadBytes(root + "/target"), "new");
  EXPECT_FALSE(Exists(root + "/source"));

  WriteBytes(root + "/dir/x", "x");
  WriteBytes(root + "/tree/y/z", "z");
  FileManagement::MovePath(root + "/dir", root + "/tree", true);
  EXPECT_EQ(ReadBytes(root + "/tree/x"), "x");
  EXPECT_FALSE(Exists(root + "/tree/y"));

  FileManagement::MovePath(root + "/tree", root + "/moved/deeper/tree", false);
  EXPECT_EQ(ReadBytes(root + "/moved/deeper/tree/x"), "x");
  EXPECT_EQ(raised([&] { FileManagement::MovePath(root + "/gone", root + "/t", false); }),
            "File not found: " + root + "/gone");
  EXPECT_EQ(raised([&] { FileManagement::MovePath(root + "/target", "bare", false); }), "Empty path");
}

TEST(FileManagementTrees, CopyMergesIntoAnExistingTree) {
  std::string root = FreshFolder("fm-copy");
  WriteBytes(root + "/from/same", "new");
  WriteBytes(root + "/from/sub/only-source", "s");
  WriteBytes(root + "/to/same", "old");
  WriteBytes(root + "/to/only-destination", "d");
  FileManagement::CopyPath(root + "/from", root + "/to");
  EXPECT_EQ(ReadBytes(root + "/to/same"), "new");
  EXPECT_EQ(ReadBytes(root + "/to/sub/only-source"), "s");
  EXPECT_EQ(ReadBytes(root + "/to/only-destination"), "d");
  EXPECT_EQ(ReadBytes(root + "/from/same"), "new");

  FileManagement::CopyPath(root + "/from/same", root + "/elsewhere/copy");
  EXPECT_EQ(ReadBytes(root + "/elsewhere/copy"), "new");
  EXPECT_EQ(raised([&] { FileManagement::CopyPath(root + "/none", root + "/x"); }),
            "File not found: " + root + "/none");
  EXPECT_EQ(raised([&] { FileManagement::CopyPath(root + "/from", root + "/from/inside"); }),
            "Call to CopyFile failed (GetLastError() returned 87)");
}

class FileLocks : public ::testing::Test {
 protected:
  void SetUp() override { FileManagement::SetLockPathTimeout(150); }
  void TearDown() override { FileManagement::SetLockPathTimeout(60000); }
};

TEST_F(FileLocks, AreRecursiveForOneThreadAndTimeOutForOthers) {
  const std::string path = "/some/path";
  {
    FileLock first = FileManagement::LockPath(path);
    FileLock second = FileManagement::LockPath(path);
    RefPtr<FileMutex> entry = FileManagement::GetFileMutex(path, false);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->users.load(), 2);
    auto other = std::async(std::launch::async, [&] {
      auto started = std::chrono::steady_clock::now();
      std::string message = raised([&] { FileLock blocked = FileManagement::LockPath(path); });
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(140));
      return message;
    });
    std::string message = other.get();
    EXPECT_TRUE(message.starts_with("Failed to lock mutex ")) << message;
    EXPECT_TRUE(message.ends_with(": request timed out")) << message;
    EXPECT_EQ(entry->users.load(), 2);  // the failed lock counts no more
  }
  EXPECT_FALSE(FileManagement::GetFileMutex(path, false));
  auto other = std::async(std::launch::async, [&] { FileLock free = FileManagement::LockPath(path); return 1; });
  EXPECT_EQ(other.get(), 1);
}

TEST_F(FileLocks, KeysComparePathsByteForByte) {
  FileLock lower = FileManagement::LockPath("/a/b");
  auto other = std::async(std::launch::async, [] { FileLock upper = FileManagement::LockPath("/A/B"); return 1; });
  EXPECT_EQ(other.get(), 1);
}

TEST_F(FileLocks, SurviveClearingTheTable) {
  FileLock held = FileManagement::LockPath("/cleared");
  FileManagement::ClearFileMutexes();
  EXPECT_FALSE(FileManagement::GetFileMutex("/cleared", false));
  FileLock fresh = FileManagement::LockPath("/cleared");  // a new mutex: not excluded by the old lock
  held.Unlock();
  EXPECT_TRUE(FileManagement::GetFileMutex("/cleared", false));  // the new entry stays with its lock
}

}  // namespace
}  // namespace zv::store

// Folder scans: the index built from a folder's message files, UIDs that
// stay stable across rescans, the caches beside the index, the throttle
// and the client watch.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "store/api/folder_caches.h"
#include "store/api/folder_status.h"
#include "store/files/dos_time.h"
#include "store/index/fixed_record.h"
#include "store/index/folder_scan.h"
#include "store/index/header_read_ahead.h"
#include "store/index/index_files.h"
#include "store/index/index_load.h"
#include "store/index/index_record.h"
#include "store/index/scan_settings.h"
#include "store/tests/message_fixtures.h"
#include "store/xml/parsed_cache.h"

namespace zv::store {
namespace {

using storetest::IndexedItems;
using storetest::LastUidOf;
using storetest::MessageName;
using storetest::MessageText;
using storetest::ReadBytes;
using storetest::WriteBytes;

std::vector<std::string> idsOf(const std::vector<storetest::IndexedItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id + "=" + item.uid);
  return ids;
}

std::string entry(unsigned number, unsigned uid) { return MessageName(number) + "=" + std::to_string(uid); }

class FolderScan : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = storetest::FreshFolder("folder-scan"); }
  void TearDown() override {
    SetScanSettings(ScanSettings{});
    SetScanPauseFunction(nullptr);
  }
  std::string add(unsigned number, std::initializer_list<const char*> headers = {"Subject: s"},
                  const std::string& body = "Body\r\n") {
    std::string text = MessageText(headers, body);
    WriteBytes(folder_ + "/" + MessageName(number), text);
    return text;
  }
  void remove(unsigned number) { ::unlink((folder_ + "/" + MessageName(number)).c_str()); }
  // Sets a child of a file's element in the index file, as a client's change would.
  void setInIndex(unsigned number, const char* child, const char* text) {
    xml::XmlDocumentRef document(storetest::LoadIndexOf(folder_));
    ASSERT_TRUE(document);
    xml::XmlNode* element = FindElementByID(document.get(), MessageName(number));
    ASSERT_NE(element, nullptr);
    std::string copy = text;
    SetNodeText(xml::FirstChildElement(element, child), copy.data());
    ASSERT_TRUE(document->SaveFile(folder_ + "/_index.xml"));
  }
  std::string folder_;
};

TEST_F(FolderScan, ANewFolderGetsUidsInListingOrderAndItsCaches) {
  size_t total = add(3, {"Subject: c"}, std::string(3000, 'c')).size();
  total += add(1, {"Subject: a"}, std::string(1500, 'a')).size();
  total += add(2, {"Subject: b"}, std::string(900, 'b')).size();
  WriteBytes(folder_ + "/_temp.MAI", "not a message");
  WriteBytes(folder_ + "/notes.txt", "not a message");
  storetest::MakeFolder(folder_ + "/Sub.MAI");
  time_t before = time(nullptr);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  EXPECT_EQ(idsOf(IndexedItems(folder_)), (std::vector<std::string>{entry(1, 1), entry(2, 2), entry(3, 3)}));
  EXPECT_EQ(LastUidOf(folder_), "3");
  EXPECT_EQ(ReadBytes(folder_ + "/_DIRSIZE.TMP"), std::to_string(total >> 10));
  FolderStatus expected{};
  expected.FirstUnseen = 1;
  expected.Messages = 3;
  expected.Recent = 3;
  expected.LastUid = 3;
  EXPECT_EQ(ReadBytes(folder_ + "/_FOLDER.DAT"), std::string(reinterpret_cast<char*>(&expected), 48));
  struct stat info {};
  ASSERT_EQ(::stat((folder_ + "/_index.xml").c_str(), &info), 0);
  EXPECT_GE(info.st_mtime, before);
  EXPECT_FALSE(storetest::Exists(folder_ + "/_index.blk"));
}

// A folder copied from elsewhere may spell its own files otherwise: the scan
// reads and replaces them as spelt, and makes no second index or status.
TEST_F(FolderScan, AnIndexAndStatusSpeltOtherwiseAreTheOnesKept) {
  add(1);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ASSERT_EQ(::rename((folder_ + "/_index.xml").c_str(), (folder_ + "/_INDEX.XML").c_str()), 0);
  ASSERT_EQ(::rename((folder_ + "/_FOLDER.DAT").c_str(), (folder_ + "/_Folder.dat").c_str()), 0);
  add(2);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  EXPECT_FALSE(storetest::Exists(folder_ + "/_index.xml"));
  EXPECT_FALSE(storetest::Exists(folder_ + "/_FOLDER.DAT"));
  const std::string index = ReadBytes(folder_ + "/_INDEX.XML");
  EXPECT_NE(index.find("LASTUID=\"2\""), std::string::npos) << index;
  EXPECT_NE(index.find(MessageName(2)), std::string::npos);
  FolderStatus status{};
  const std::string record = ReadBytes(folder_ + "/_Folder.dat");
  ASSERT_EQ(record.size(), sizeof status);
  std::memcpy(&status, record.data(), sizeof status);
  EXPECT_EQ(status.Messages, 2u);
}

TEST_F(FolderScan, AnEmptyFolderGivesAnEmptyIndexAndZeros) {
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"), "<BASEELEMENT LASTUID=\"0\"/>\n");
  EXPECT_EQ(ReadBytes(folder_ + "/_DIRSIZE.TMP"), "0");
  EXPECT_EQ(ReadBytes(folder_ + "/_FOLDER.DAT"), std::string(48, '\0'));
}

TEST_F(FolderScan, RescansKeepUidsAndFlagsAndGiveNewFilesUidsAboveTheCounter) {
  for (unsigned n : {0x10u, 0x20u, 0x30u, 0x40u, 0x50u}) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  setInIndex(0x40, "MESSAGEDATE", "kept");
  setInIndex(0x40, "FLAGSTATUS", "\\Seen \\Flagged");
  setInIndex(0x40, "READ", "1");
  remove(0x20);
  add(0x35);  // between two indexed files
  add(0x05);  // before all of them
  add(0x60);  // after all of them
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  auto items = IndexedItems(folder_);
  EXPECT_EQ(idsOf(items), (std::vector<std::string>{entry(0x05, 6), entry(0x10, 1), entry(0x30, 3),
                                                   entry(0x35, 7), entry(0x40, 4), entry(0x50, 5),
                                                   entry(0x60, 8)}));
  EXPECT_EQ(items[4].flags, "\\Seen \\Flagged");
  EXPECT_EQ(items[4].read, "1");
  EXPECT_EQ(LastUidOf(folder_), "8");
  EXPECT_NE(ReadBytes(folder_ + "/_index.xml").find("<MESSAGEDATE>kept</MESSAGEDATE>"), std::string::npos);
}

// A change flag says only that files came or went: the listing is compared
// with the index by name. New files get elements in listing order with UIDs
// above the counter, gone ones lose theirs, and the elements of known files
// are left as they are, even when a file's stamp changed.
TEST_F(FolderScan, TheScanOfAChangedFolderComparesNamesOnly) {
  const std::string body(700, 'b');
  for (unsigned n : {0x10u, 0x20u, 0x30u, 0x40u, 0x50u}) add(n, {"Subject: s"}, body);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  setInIndex(0x40, "FLAGSTATUS", "\\Seen \\Flagged");
  remove(0x20);
  uint64_t total = 0;
  for (unsigned n : {0x35u, 0x05u, 0x60u}) total += add(n, {"Subject: new"}, body).size();
  add(0x10, {"Subject: rewritten"}, body);
  storetest::SetModified(folder_ + "/" + MessageName(0x10), time(nullptr) + 10);
  std::vector<uint32_t> taken;
  ASSERT_EQ(ScanChangedFolder(folder_.c_str(), -1, &taken), 1);
  ASSERT_TRUE(LastScanCompleted());
  auto items = IndexedItems(folder_);
  EXPECT_EQ(idsOf(items), (std::vector<std::string>{entry(0x05, 6), entry(0x10, 1), entry(0x30, 3),
                                                   entry(0x35, 7), entry(0x40, 4), entry(0x50, 5),
                                                   entry(0x60, 8)}));
  EXPECT_EQ(items[4].flags, "\\Seen \\Flagged");
  EXPECT_EQ(LastUidOf(folder_), "8");
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<uint32_t>{6, 7, 8}));
  const std::string index = ReadBytes(folder_ + "/_index.xml");
  EXPECT_EQ(index.find("<SUBJECT>rewritten</SUBJECT>"), std::string::npos) << index;
  // The size cache counts the known files as indexed and the new ones.
  total += 4 * MessageText({"Subject: s"}, body).size();  // 0x10 (as indexed), 0x30, 0x40, 0x50
  EXPECT_EQ(ReadBytes(folder_ + "/_DIRSIZE.TMP"), std::to_string(total >> 10));
  // The full scan still looks at every file's stamp.
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  EXPECT_NE(ReadBytes(folder_ + "/_index.xml").find("<SUBJECT>rewritten</SUBJECT>"), std::string::npos);
}

// What names alone cannot settle (a file whose name changed case, elements
// out of order) is merged as the full scan merges it.
TEST_F(FolderScan, TheScanOfAChangedFolderFallsBackToTheFullMerge) {
  for (unsigned n : {1u, 2u, 3u}) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  std::string index = ReadBytes(folder_ + "/_index.xml");
  const size_t first = index.find("<ELEMENT");
  const size_t third = index.find("<ELEMENT ID=\"" + MessageName(3));
  const size_t end = index.find("</BASEELEMENT>");
  WriteBytes(folder_ + "/_index.xml", index.substr(0, first) + index.substr(third, end - third) +
                                          index.substr(first, third - first) + index.substr(end));
  ASSERT_EQ(ScanChangedFolder(folder_.c_str(), -1, nullptr), 1);
  EXPECT_EQ(idsOf(IndexedItems(folder_)), (std::vector<std::string>{entry(1, 1), entry(2, 2), entry(3, 3)}));

  std::string lower = MessageName(2);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  ASSERT_EQ(::rename((folder_ + "/" + MessageName(2)).c_str(), (folder_ + "/" + lower).c_str()), 0);
  add(4);
  ASSERT_EQ(ScanChangedFolder(folder_.c_str(), -1, nullptr), 1);
  EXPECT_EQ(idsOf(IndexedItems(folder_)),
            (std::vector<std::string>{entry(1, 1), lower + "=2", entry(3, 3), entry(4, 4)}));
}

// The file itself, as any reader of it sees it, names no removed file: the
// scan does not leave the element behind a batch that undoes it.
TEST_F(FolderScan, TheIndexFileNamesNoRemovedFileAndKeepsTheOtherUids) {
  for (unsigned n : {1u, 2u, 3u}) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  remove(2);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  const std::string index = ReadBytes(folder_ + "/_index.xml");
  std::vector<std::string> listed;
  const std::regex element("<ELEMENT ID=\"([^\"]+)\" UID=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(index.begin(), index.end(), element); it != std::sregex_iterator(); ++it)
    listed.push_back((*it)[1].str() + "=" + (*it)[2].str());
  EXPECT_EQ(listed, (std::vector<std::string>{entry(1, 1), entry(3, 3)})) << index;
  EXPECT_EQ(index.find(MessageName(2)), std::string::npos) << index;
  EXPECT_EQ(idsOf(IndexedItems(folder_)), (std::vector<std::string>{entry(1, 1), entry(3, 3)}));
  EXPECT_EQ(LastUidOf(folder_), "3");
  // A file added afterwards still gets a UID above every one given.
  add(4);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  EXPECT_EQ(idsOf(IndexedItems(folder_)), (std::vector<std::string>{entry(1, 1), entry(3, 3), entry(4, 4)}));
}

TEST_F(FolderScan, ElementsOutOfPlaceAreMovedWithTheirUids) {
  for (unsigned n : {1u, 2u, 3u}) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  // The third element moved to the front, as an index written elsewhere may have it.
  std::string index = ReadBytes(folder_ + "/_index.xml");
  size_t first = index.find("<ELEMENT");
  size_t third = index.find("<ELEMENT ID=\"" + MessageName(3));
  size_t end = index.find("</BASEELEMENT>");
  std::string moved = index.substr(0, first) + index.substr(third, end - third) + index.substr(first, third - first) +
                      index.substr(end);
  WriteBytes(folder_ + "/_index.xml", moved);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  EXPECT_EQ(idsOf(IndexedItems(folder_)), (std::vector<std::string>{entry(1, 1), entry(2, 2), entry(3, 3)}));
  EXPECT_EQ(LastUidOf(folder_), "3");
}

TEST_F(FolderScan, AChangedFileKeepsItsUidAndFlagsAndGetsNewValues) {
  add(1, {"Subject: old", "X-Read: 1"});
  add(2);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  setInIndex(1, "FLAGSTATUS", "\\SEEN \\Answered");
  std::string text = add(1, {"Subject: new", "Content-Type: multipart/mixed"},
                         "Content-Disposition: attachment; filename=x\r\n\r\nlonger body\r\n");
  storetest::SetModified(folder_ + "/" + MessageName(1), time(nullptr) + 10);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  auto items = IndexedItems(folder_);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].uid, "1");
  EXPECT_EQ(items[0].flags, "\\SEEN \\Answered");
  EXPECT_EQ(items[0].read, "0");
  std::string index = ReadBytes(folder_ + "/_index.xml");
  EXPECT_NE(index.find("<SUBJECT>new</SUBJECT>"), std::string::npos);
  EXPECT_NE(index.find("<ATTACHMENTS>1</ATTACHMENTS>"), std::string::npos);
  EXPECT_NE(index.find("<SIZE>" + std::to_string(text.size()) + "</SIZE>"), std::string::npos);
}

TEST_F(FolderScan, AnUnchangedFolderIsNeitherRewrittenNorReparsedAgain) {
  for (unsigned n = 1; n <= 20; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  struct stat before {}, after {};
  ::stat((folder_ + "/_index.xml").c_str(), &before);
  std::string statusBefore = ReadBytes(folder_ + "/_FOLDER.DAT");
  ::stat((folder_ + "/_FOLDER.DAT").c_str(), &after);
  ino_t statusInode = after.st_ino;
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ::stat((folder_ + "/_index.xml").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  ::stat((folder_ + "/_FOLDER.DAT").c_str(), &after);
  EXPECT_EQ(after.st_ino, statusInode);
  // The parsed index of an unchanged file is kept for the next load.
  EXPECT_GE(xml::ParsedDocumentCacheEntries(), 1u);
  StoreDocumentPointer holder = nullptr;
  ASSERT_NE(LoadFolderIndex(holder, folder_, 0), nullptr);
  EXPECT_TRUE(holder->MatchesItsFile());
  SetIndexDocument(holder, nullptr);
}

TEST_F(FolderScan, RemoveRecentClearsTheFlagEverywhere) {
  add(1, {"X-ZVTempFlags: \\Seen \\Recent"});
  add(2);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 1), 1);
  auto items = IndexedItems(folder_);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].flags, "\\Seen ");
  EXPECT_EQ(items[1].flags, "");
}

TEST_F(FolderScan, NewFilesLoseTheirPrivateLinesAndKeepTheirFlags) {
  add(1, {"Subject: s", "X-UID: 1.99", "X-ZVTempFlags: \\Answered"});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  std::string text = MessageText({"Subject: s"});
  EXPECT_EQ(ReadBytes(folder_ + "/" + MessageName(1)), text);
  auto items = IndexedItems(folder_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].uid, "1");
  EXPECT_EQ(items[0].flags, "\\Answered \\RECENT");
  // The element describes the file as it is now, so the next scan has nothing to do.
  EXPECT_NE(ReadBytes(folder_ + "/_index.xml").find("<SIZE>" + std::to_string(text.size()) + "</SIZE>"),
            std::string::npos);
  struct stat before {}, after {};
  ::stat((folder_ + "/_index.xml").c_str(), &before);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ::stat((folder_ + "/_index.xml").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(FolderScan, ThePlainReindexKeepsAValidUidOfAFile) {
  ScanSettings settings;
  settings.orderedScan = false;
  SetScanSettings(settings);
  for (unsigned n : {1u, 2u, 3u}) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  std::string keyed = "X-UID: " + std::to_string(FolderCreationKey(folder_)) + ".2";
  remove(2);
  add(2, {"Subject: back", keyed.c_str()});
  std::string key = std::to_string(FolderCreationKey(folder_));
  // New files whose UIDs are valid: one free (it left the folder), one in use.
  remove(3);
  add(5, {"Subject: back", ("X-UID: " + key + ".3").c_str()});
  add(4, {"Subject: again", ("X-UID: " + key + ".1").c_str()});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  auto items = IndexedItems(folder_);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].uid, "2");
  EXPECT_EQ(items[2].id, MessageName(4));
  EXPECT_EQ(items[2].uid, "4");  // UID 1 is taken: a UID names one message only
  EXPECT_EQ(items[3].uid, "3");
  EXPECT_EQ(LastUidOf(folder_), "4");
  EXPECT_NE(ReadBytes(folder_ + "/" + MessageName(4)).find("X-UID: " + key + ".4\r\n"), std::string::npos);
}

TEST_F(FolderScan, TheThrottlePausesAfterEveryIntervalOfFiles) {
  static std::vector<int>* pauses = new std::vector<int>;
  pauses->clear();
  SetScanPauseFunction([](int ms) { pauses->push_back(ms); });
  ScanSettings settings;
  settings.throttle = true;
  settings.throttleInterval = 3;
  settings.throttlePauseMs = 7;
  SetScanSettings(settings);
  for (unsigned n = 1; n <= 10; ++n) add(n);
  testing::internal::CaptureStdout();
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(*pauses, (std::vector<int>{7, 7, 7}));
  size_t lines = 0;
  for (size_t at = out.find("Throttling Indexing\n"); at != std::string::npos;
       at = out.find("Throttling Indexing\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 10u);
}

TEST_F(FolderScan, AScanGivesUpWhenTheClientHasGone) {
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  std::string indexBefore = ReadBytes(folder_ + "/_index.xml");
  uint64_t firstNinetyNine = 0;
  for (unsigned n = 1; n <= 250; ++n) {
    size_t size = add(n, {"Subject: s"}, std::string(n * 10, 'x')).size();
    if (n < 100) firstNinetyNine += size;
  }
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ScanFoldersOrdered(folder_.c_str(), 0, 0, pair[0]), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Socket died\n");
  EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"), indexBefore);
  EXPECT_EQ(ReadBytes(folder_ + "/_DIRSIZE.TMP"), std::to_string(firstNinetyNine >> 10));
  EXPECT_FALSE(storetest::Exists(folder_ + "/_index.blk"));
  ::close(pair[0]);

  // The scan by names gives up the same way.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ScanChangedFolder(folder_.c_str(), pair[0], nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Socket died\n");
  EXPECT_FALSE(LastScanCompleted());
  EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"), indexBefore);
  ::close(pair[0]);

  // A client still there lets the scan finish.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(ScanFoldersOrdered(folder_.c_str(), 0, 0, pair[0]), 1);
  EXPECT_EQ(IndexedItems(folder_).size(), 250u);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(FolderScan, ABrokenIndexIsRebuiltFromTheFiles) {
  add(1);
  add(2);
  WriteBytes(folder_ + "/_index.xml", "<BASEELEMENT><ELEMENT");
  testing::internal::CaptureStdout();
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Error:\n"));
  EXPECT_EQ(idsOf(IndexedItems(folder_)), (std::vector<std::string>{entry(1, 1), entry(2, 2)}));
  EXPECT_EQ(ScanFolders((folder_ + "/missing").c_str(), 0, 0), 0);
  EXPECT_EQ(ScanFolders("", 0, 0), 0);
}

// Enough new files for the headers to be read ahead on threads: the index
// and the files a scan leaves are those of the scan that reads each header
// itself, for the fresh ordered scan and for the reindex that keeps UIDs.
class HeaderReadAheadScan : public FolderScan {
 protected:
  void TearDown() override {
    SetHeaderReadAheadLimit(0);
    SetHeaderReadAheadWindow(0);
    FolderScan::TearDown();
  }
  void clearFolder() {
    DIR* dir = ::opendir(folder_.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) ::unlink((folder_ + "/" + name).c_str());
  }
  // File i of the drop: read, flagged, with UID lines for this folder and
  // for another, an attachment, a header past the line limit.
  std::string dropped(unsigned i, uint32_t key) {
    std::string uidLine = "X-UID: " + std::to_string(key) + "." + std::to_string(900 + i / 2);
    std::string from = "From: sender" + std::to_string(i % 13) + "@example.test";
    std::string subject = "Subject: message " + std::to_string(i);
    std::vector<std::string> lines = {from, "To: a@example.test", subject, "Date: Mon, 4 Mar 2024 10:00:00 +0000"};
    std::string body = "Body " + std::to_string(i) + "\r\n";
    switch (i % 8) {
      case 0: break;
      // 8-bit text and a control character, which the index converts.
      case 1: lines.insert(lines.end(), {"X-Read: 1", "Cc: Jos\xe9 \x01<j@example.test>"}); break;
      case 2: lines.push_back("X-ZVTempFlags: \\Flagged \\Answered"); break;
      case 3: lines.push_back(uidLine); break;
      case 4: lines.insert(lines.end(), {"X-UID: 1.5", "X-Read: 1", "X-ZVTempFlags: \\Seen $Work"}); break;
      case 5:
        lines.push_back("Content-Type: multipart/mixed; boundary=b");
        body = "--b\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\nx\r\n--b--\r\n";
        break;
      case 6:
        for (int n = 0; n < 230; ++n) lines.push_back("X-Filler: " + std::to_string(n));
        lines.push_back("X-ZVTempFlags: \\Draft");
        break;
      case 7: lines.insert(lines.end(), {uidLine, "X-ZVTempFlags: \\Deleted", "Cc: " + std::string(3000, 'c')}); break;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "\r\n" + body;
  }
  struct Result {
    std::string index;  // MODIFIEDDATE values taken out
    std::vector<std::string> files;
    std::string size;  // the size cache
  };
  // The scan without reindex is the scan by names of a changed folder.
  bool byNames_ = false;
  // The folder made anew (same names, texts and stamps), scanned.
  // plain: every file a case-0 message (no line for the scan to rewrite).
  Result scan(bool reindex, unsigned limit, unsigned files = kFiles, bool plain = false) {
    clearFolder();
    const uint32_t key = FolderCreationKey(folder_);
    SetHeaderReadAheadLimit(1);
    if (reindex) {
      // An index of a few older files, so that the reindex keeps UIDs.
      for (unsigned i = 1; i <= 4; ++i) add(i);
      EXPECT_EQ(ReindexFolder(folder_.c_str(), 0, 0), 1);
    }
    for (unsigned i = 10; i < 10 + files; ++i) {
      WriteBytes(folder_ + "/" + MessageName(i), dropped(plain ? i - i % 8 : i, key));
      storetest::SetModified(folder_ + "/" + MessageName(i), 1700000000 + i * 2);
    }
    SetHeaderReadAheadLimit(limit);
    if (reindex)
      EXPECT_EQ(ReindexFolder(folder_.c_str(), 0, 0), 1);
    else if (byNames_)
      EXPECT_EQ(ScanChangedFolder(folder_.c_str(), -1, nullptr), 1);
    else
      EXPECT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    Result result;
    result.index = ReadBytes(folder_ + "/_index.xml");
    result.size = ReadBytes(folder_ + "/_DIRSIZE.TMP");
    // A rewritten file's stamp is the time of the rewrite: each element's
    // stamp must be its file's, and the rest of the index the same bytes.
    xml::XmlDocumentRef document(storetest::LoadIndexOf(folder_));
    EXPECT_TRUE(document);
    if (!document) return result;
    size_t elements = 0;
    for (xml::XmlNode* e = xml::FirstChildElement(document->DocumentElement(), "ELEMENT"); e;
         e = xml::NextSiblingElement(e, "ELEMENT"), ++elements) {
      std::string id;
      xml::GetAttribute(e, "ID", id);
      const std::string path = folder_ + "/" + id;
      EXPECT_EQ(xml::NodeText(xml::FirstChildElement(e, "MODIFIEDDATE")),
                std::to_string(static_cast<int32_t>(DosDateTimeOfPath(path.c_str()))))
          << id;
      result.files.push_back(id + "\n" + ReadBytes(path));
    }
    EXPECT_EQ(elements, files + (reindex ? 4 : 0));
    result.index = std::regex_replace(result.index, std::regex("<MODIFIEDDATE>-?[0-9]+</MODIFIEDDATE>"), "<M/>");
    return result;
  }
  static constexpr unsigned kFiles = 160;
};

TEST_F(HeaderReadAheadScan, TheIndexAndFilesAreThoseOfTheOneAtATimeScan) {
  ASSERT_GE(HeaderReadAheadThreads(kFiles), 2u);
  for (bool reindex : {false, true}) {
    SCOPED_TRACE(reindex ? "reindex" : "ordered scan");
    const Result alone = scan(reindex, 1);
    const Result ahead = scan(reindex, 4);
    EXPECT_EQ(ahead.index, alone.index);
    EXPECT_EQ(ahead.files, alone.files);
    // What the cases carry reached the index.
    EXPECT_NE(alone.index.find("\\Flagged \\Answered \\RECENT"), std::string::npos);
    EXPECT_NE(alone.index.find("<ATTACHMENTS>1</ATTACHMENTS>"), std::string::npos);
    EXPECT_EQ(alone.index.find("\\Draft"), std::string::npos);  // past the header's line limit
    EXPECT_NE(alone.index.find("\\Seen $Work"), std::string::npos);
    EXPECT_NE(alone.index.find("<CC>Jos\xc3\xa9"), std::string::npos);
    // The reindex gives the files whose UID it changed their new X-UID line.
    const std::string uidLine = "X-UID: " + std::to_string(FolderCreationKey(folder_)) + ".";
    const size_t withUidLines = static_cast<size_t>(std::count_if(
        alone.files.begin(), alone.files.end(), [&](const std::string& f) { return f.find(uidLine) != std::string::npos; }));
    EXPECT_EQ(withUidLines > 0, reindex);
  }
}

// A folder without an index, scanned by names (as a folder whose change
// flag was set): the index, files and size cache are the full scan's.
TEST_F(HeaderReadAheadScan, TheScanByNamesOfAFolderWithoutIndexWritesTheFullScansIndex) {
  const Result full = scan(false, 1);
  byNames_ = true;
  for (unsigned limit : {1u, 4u}) {
    SCOPED_TRACE(limit);
    const Result named = scan(false, limit);
    EXPECT_EQ(named.index, full.index);
    EXPECT_EQ(named.files, full.files);
    EXPECT_EQ(named.size, full.size);
  }
  EXPECT_NE(full.index.find("<ATTACHMENTS>1</ATTACHMENTS>"), std::string::npos);
  EXPECT_NE(full.size, "");
}

// The scan by names with headers read ahead: new files before, between and
// after the known ones (their elements inserted, made on the reading
// threads in the insert's order of children, or appended), a removed file
// and a flag set by a client. Its index is the one-at-a-time scan's: the
// known files keep their UIDs and flags, the removed one is gone.
TEST_F(HeaderReadAheadScan, TheScanOfAChangedFolderReadsAheadAsItWouldItself) {
  const uint32_t key = FolderCreationKey(folder_);
  std::vector<unsigned> known, fresh;
  for (unsigned k = 0; k < 20; ++k) known.push_back(0x1000 + 0x10 * k);
  for (unsigned k = 0; k < 20; ++k) fresh.push_back(0x1000 + 0x10 * k + 8);  // between
  for (unsigned k = 1; k <= 40; ++k) fresh.push_back(k);                      // before all
  for (unsigned k = 0; k < 100; ++k) fresh.push_back(0x2000 + k);             // after all
  const auto scanned = [&](unsigned limit) {
    clearFolder();
    SetHeaderReadAheadLimit(1);
    for (unsigned n : known) {
      WriteBytes(folder_ + "/" + MessageName(n), dropped(n / 16, key));
      storetest::SetModified(folder_ + "/" + MessageName(n), 1700000000 + n * 2);
    }
    EXPECT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    setInIndex(0x1050, "FLAGSTATUS", "\\Seen \\Flagged");
    remove(0x1070);
    for (unsigned n : fresh) {
      WriteBytes(folder_ + "/" + MessageName(n), dropped(n, key));
      storetest::SetModified(folder_ + "/" + MessageName(n), 1700000000 + n * 2);
    }
    SetHeaderReadAheadLimit(limit);
    EXPECT_EQ(ScanChangedFolder(folder_.c_str(), -1, nullptr), 1);
    EXPECT_TRUE(LastScanCompleted());
    // The files whose private lines went have the stamp of that rewrite.
    return std::regex_replace(ReadBytes(folder_ + "/_index.xml"), std::regex("<MODIFIEDDATE>-?[0-9]+</MODIFIEDDATE>"),
                              "<MODIFIEDDATE/>") +
           // The size cache counts the new files (stat'ed by the threads that read them) too.
           "\n" + ReadBytes(folder_ + "/_DIRSIZE.TMP");
  };
  ASSERT_GE(HeaderReadAheadThreads(fresh.size()), 2u);
  const std::string alone = scanned(1);
  const auto items = IndexedItems(folder_);
  const std::string ahead = scanned(8);
  EXPECT_EQ(ahead, alone);
  ASSERT_EQ(items.size(), known.size() - 1 + fresh.size());
  // Listing order; the known files keep UIDs 1 to 20 (the removed one's
  // goes), the new ones get 21 and on in listing order.
  uint32_t next = 21;
  for (const auto& item : items) {
    const unsigned number = static_cast<unsigned>(std::stoul(item.id.substr(0, item.id.size() - 4), nullptr, 16));
    const auto place = std::find(known.begin(), known.end(), number);
    EXPECT_NE(number, 0x1070u);
    if (place != known.end()) {
      EXPECT_EQ(item.uid, std::to_string(place - known.begin() + 1)) << item.id;
    } else {
      EXPECT_EQ(item.uid, std::to_string(next++)) << item.id;
    }
    if (number == 0x1050) {
      EXPECT_EQ(item.flags, "\\Seen \\Flagged");
    }
  }
  // An inserted element's children in the insert's order.
  const size_t inserted = alone.find("<ELEMENT ID=\"" + MessageName(0x1008) + "\"");
  ASSERT_NE(inserted, std::string::npos);
  EXPECT_EQ(alone.compare(alone.find('>', inserted) + 1, 15, "<MODIFIEDDATE/>"), 0) << alone.substr(inserted, 200);
}

// Many more files than the read-ahead holds at once: its threads wait for
// room and are woken as the scan takes headers, until every file is indexed.
TEST_F(HeaderReadAheadScan, MoreFilesThanItsWindowAllArrive) {
  constexpr unsigned kMany = 400;
  const Result alone = scan(false, 1, kMany, true);
  SetHeaderReadAheadWindow(4);
  const Result ahead = scan(false, 4, kMany, true);
  SetHeaderReadAheadWindow(0);
  EXPECT_EQ(ahead.index, alone.index);
  EXPECT_EQ(ahead.files, alone.files);
}

TEST(CachedStatus, ReadAndWrittenByNames) {
  storetest::FreshPostoffice({"MAILROOT/M/Inbox"});
  FolderStatus status{};
  EXPECT_EQ(GetCachedStatus("P", "M", "Inbox", &status), 0);
  FolderStatus written{};
  written.Deleted = 1;
  written.Messages = 12;
  written.LastUid = 40;
  EXPECT_EQ(SetCachedStatus("P", "M", "Inbox", &written), 1);
  EXPECT_EQ(GetCachedStatus("P", "M", "inbox", &status), 1);
  EXPECT_EQ(memcmp(&status, &written, sizeof status), 0);
  EXPECT_EQ(SetCachedStatus("P", "M", "", &written), 1);
  EXPECT_TRUE(storetest::Exists(storetest::MailRoot() + "/P/MAILROOT/M/_FOLDER.DAT"));
  EXPECT_EQ(SetCachedStatus("P", "M", "../../x", &written), 0);

  ScanSettings settings;
  settings.cachedStatusRead = false;
  SetScanSettings(settings);
  FolderStatus untouched{};
  untouched.Seen = 77;
  EXPECT_EQ(GetCachedStatus("P", "M", "Missing", &untouched), 1);
  EXPECT_EQ(untouched.Seen, 77);
  SetScanSettings(ScanSettings{});
}

TEST(CheckIndexXml, TheParserCanBeUsed) { EXPECT_EQ(CheckIndexXml(), 1); }

}  // namespace
}  // namespace zv::store

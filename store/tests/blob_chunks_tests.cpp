// Bad mail files copied in chunks: piece sizes, the end of a read, writes
// that start anew or append, the per-thread read position, and the path
// rule that keeps every call inside the bad mail directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/files/blob_chunks.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::ReadBytes;
using storetest::WriteBytes;

// The last test hangs names next to this path, such as BadMail2, so it must stay without a
// trailing slash.
std::string BadMail() { return storetest::Home() + "/BadMail"; }

// Value-initialised, so Length starts at 0 and Data is zeroed. snprintf cuts a path that does not
// fit FilePath and still ends it with a zero.
BLOBChunk Chunk(const std::string& path) {
  BLOBChunk chunk{};
  snprintf(chunk.FilePath, sizeof chunk.FilePath, "%s", path.c_str());
  return chunk;
}

// The i / 251 term keeps chunks apart. 8192 is a multiple of 256, so i * 7 alone would start the
// second chunk with byte 0 like the first; with the term, byte 8192 is 0 + 32 = 32. A chunk
// written twice or out of order then shows in the comparison.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class BLOBChunks : public ::testing::Test {
 protected:
  // The folder is emptied before each test, not after it, so the files of the last test stay on
  // disk.
  void SetUp() override {
    std::filesystem::remove_all(BadMail());
    storetest::MakeFolder(BadMail() + "/Messages");
    // The chunk calls take their permitted directory from this root value; the last test deletes
    // it and is then refused.
    storetest::SetRootText("Bad Mail Directory", BadMail());
  }
  void TearDown() override { storetest::DeleteRootValue("Bad Mail Directory"); }
};

TEST_F(BLOBChunks, ABadMailFileIsCopiedInChunks) {
  const std::string original = Pattern(20000);
  WriteBytes(BadMail() + "/Messages/item.MAI", original);
  BLOBChunk reader = Chunk(BadMail() + "/Messages/item.MAI");
  // The backslash counts as a separator: the copy is checked below under /copy.MAI.
  BLOBChunk writer = Chunk(BadMail() + "\\copy.MAI");
  WriteBytes(BadMail() + "/copy.MAI", "an older file that the first chunk replaces");

  std::vector<int32_t> pieces;
  // The read calls return 1 while they deliver a piece and 0 at the end, so the loop body never
  // sees an empty piece.
  for (int more = BLOBGetFirstChunk(reader); more; more = BLOBGetNextChunk(reader)) {
    pieces.push_back(reader.Length);
    memcpy(writer.Data, reader.Data, static_cast<size_t>(reader.Length));
    writer.Length = reader.Length;
    // Only the first piece may go through BLOBWriteFirstChunk, which replaces the file; using it
    // again would drop the pieces already copied.
    ASSERT_EQ(pieces.size() == 1 ? BLOBWriteFirstChunk(writer) : BLOBWriteNextChunk(writer), 1);
  }
  // 20000 = 8192 + 8192 + 3616.
  EXPECT_EQ(pieces, (std::vector<int32_t>{8192, 8192, 3616}));
  EXPECT_EQ(reader.Length, 0);
  EXPECT_EQ(BLOBGetNextChunk(reader), 0);
  EXPECT_EQ(ReadBytes(BadMail() + "/copy.MAI"), original);

  BLOBChunk size = Chunk(BadMail() + "/copy.MAI");
  // The return value is 0 even though the file was found; the answer is in Length.
  EXPECT_EQ(BLOBGetSize(size), 0);
  EXPECT_EQ(size.Length, 20000);
}

TEST_F(BLOBChunks, EmptyAndMissingFiles) {
  WriteBytes(BadMail() + "/empty.MAI", "");
  BLOBChunk empty = Chunk(BadMail() + "/empty.MAI");
  // A stale length, so that the 0 below can only come from the call.
  empty.Length = 99;
  EXPECT_EQ(BLOBGetFirstChunk(empty), 0);
  EXPECT_EQ(empty.Length, 0);

  BLOBChunk missing = Chunk(BadMail() + "/missing.MAI");
  missing.Length = 99;
  EXPECT_EQ(BLOBGetSize(missing), 0);
  // A missing file inside the directory sets Length to 0, while a refused path leaves it alone
  // (see the 77 in the last test).
  EXPECT_EQ(missing.Length, 0);
  // The size query ended the read, whatever file is named next.
  WriteBytes(BadMail() + "/full.MAI", "data");
  BLOBChunk full = Chunk(BadMail() + "/full.MAI");
  EXPECT_EQ(BLOBGetNextChunk(full), 0);
  EXPECT_EQ(BLOBGetFirstChunk(full), 1);
  EXPECT_EQ(full.Length, 4);
}

TEST_F(BLOBChunks, WritesStartAnewOrAppend) {
  BLOBChunk chunk = Chunk(BadMail() + "/w.MAI");
  chunk.Length = 8192;
  memset(chunk.Data, 'a', 8192);
  ASSERT_EQ(BLOBWriteFirstChunk(chunk), 1);
  chunk.Length = 100;
  // Only the first 100 bytes change and the rest stay 'a', so the comparison also shows that
  // Length limits what is written.
  memset(chunk.Data, 'b', 100);
  ASSERT_EQ(BLOBWriteNextChunk(chunk), 1);
  EXPECT_EQ(ReadBytes(BadMail() + "/w.MAI"), std::string(8192, 'a') + std::string(100, 'b'));
  chunk.Length = 3;
  ASSERT_EQ(BLOBWriteFirstChunk(chunk), 1);
  // Data still begins with 'b', and three bytes replace the 8292 written before.
  EXPECT_EQ(ReadBytes(BadMail() + "/w.MAI"), "bbb");

  // A further chunk of a missing file makes it.
  BLOBChunk fresh = Chunk(BadMail() + "/fresh.MAI");
  fresh.Length = 2;
  memcpy(fresh.Data, "hi", 2);
  ASSERT_EQ(BLOBWriteNextChunk(fresh), 1);
  EXPECT_EQ(ReadBytes(BadMail() + "/fresh.MAI"), "hi");

  // Failures are reported and leave the file as it was.
  for (int32_t length : {-1, 8193}) {
    // Both lengths lie just outside the range; 8192 was accepted above.
    chunk.Length = length;
    EXPECT_EQ(BLOBWriteFirstChunk(chunk), 0) << length;
    EXPECT_EQ(BLOBWriteNextChunk(chunk), 0) << length;
  }
  EXPECT_EQ(ReadBytes(BadMail() + "/w.MAI"), "bbb");
  // A missing parent folder is not created, neither by the first nor by a further chunk.
  BLOBChunk noFolder = Chunk(BadMail() + "/Missing/x.MAI");
  noFolder.Length = 1;
  EXPECT_EQ(BLOBWriteFirstChunk(noFolder), 0);
  EXPECT_EQ(BLOBWriteNextChunk(noFolder), 0);
  BLOBChunk folder = Chunk(BadMail() + "/Messages");
  folder.Length = 1;
  EXPECT_EQ(BLOBWriteFirstChunk(folder), 0);
  EXPECT_EQ(BLOBWriteNextChunk(folder), 0);
  EXPECT_TRUE(std::filesystem::is_directory(BadMail() + "/Messages"));
}

TEST_F(BLOBChunks, EachThreadReadsAtItsOwnPosition) {
  WriteBytes(BadMail() + "/t.MAI", Pattern(10000));
  BLOBChunk mine = Chunk(BadMail() + "/t.MAI");
  ASSERT_EQ(BLOBGetFirstChunk(mine), 1);
  // In one thread a size query ends the read. Here both calls run to their end on another thread
  // before the next chunk is asked for, and this thread still goes on at 8192.
  std::thread([] {
    BLOBChunk theirs = Chunk(BadMail() + "/t.MAI");
    BLOBGetFirstChunk(theirs);
    BLOBGetSize(theirs);
  }).join();
  ASSERT_EQ(BLOBGetNextChunk(mine), 1);
  EXPECT_EQ(mine.Length, 10000 - 8192);
}

TEST_F(BLOBChunks, PathsOutsideTheBadMailDirectoryAreRefused) {
  const std::string secret = "outside the bad mail directory";
  std::string outside = storetest::FreshFolder("blob-outside");
  WriteBytes(outside + "/secret.MAI", secret);
  // A sibling whose name begins with the directory's own name: a plain prefix comparison would let
  // it through.
  storetest::MakeFolder(BadMail() + "2");
  WriteBytes(BadMail() + "2/secret.MAI", secret);
  ::symlink((outside + "/secret.MAI").c_str(), (BadMail() + "/filelink.MAI").c_str());
  ::symlink(outside.c_str(), (BadMail() + "/dirlink").c_str());

  // Siblings, climbs with "..", doubled separators, links to a file and to a folder, the directory
  // itself, a foreign absolute path and a relative one.
  const std::vector<std::string> refused = {
      BadMail() + "2/secret.MAI",
      BadMail() + "/../work/blob-outside/secret.MAI",
      BadMail() + "\\\\secret.MAI",
      BadMail() + "//secret.MAI",
      BadMail() + "/filelink.MAI",
      BadMail() + "/dirlink/secret.MAI",
      BadMail(),
      BadMail() + "/",
      outside + "/secret.MAI",
      "BadMail/secret.MAI",
  };
  for (const std::string& path : refused) {
    BLOBChunk chunk = Chunk(path);
    chunk.Length = 5;
    memcpy(chunk.Data, "owned", 5);
    EXPECT_EQ(BLOBWriteFirstChunk(chunk), 0) << path;
    EXPECT_EQ(BLOBWriteNextChunk(chunk), 0) << path;
    EXPECT_EQ(BLOBGetFirstChunk(chunk), 0) << path;
    EXPECT_EQ(BLOBGetNextChunk(chunk), 0) << path;
    // A refused size query does not touch Length, which is how a caller can tell it from a missing
    // file.
    chunk.Length = 77;
    EXPECT_EQ(BLOBGetSize(chunk), 0) << path;
    EXPECT_EQ(chunk.Length, 77) << path;
    EXPECT_FALSE(IsBadMailPath(path)) << path;
  }
  EXPECT_EQ(ReadBytes(outside + "/secret.MAI"), secret);
  EXPECT_EQ(ReadBytes(BadMail() + "2/secret.MAI"), secret);
  // Nothing has written this file: the rule judges the path and does not need the file to exist.
  EXPECT_TRUE(IsBadMailPath(BadMail() + "/Messages/ok.MAI"));

  // Without a bad mail directory nothing is served.
  storetest::DeleteRootValue("Bad Mail Directory");
  // The file is really there, so the refusal below comes from the deleted root value.
  WriteBytes(BadMail() + "/ok.MAI", "ok");
  BLOBChunk chunk = Chunk(BadMail() + "/ok.MAI");
  EXPECT_EQ(BLOBGetFirstChunk(chunk), 0);
  EXPECT_FALSE(IsBadMailPath(BadMail() + "/ok.MAI"));
}

}  // namespace
}  // namespace zv::store

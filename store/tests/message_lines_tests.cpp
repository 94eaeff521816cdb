// The piecewise line reader: its pieces against lines cut by hand, across
// the reads of the file, and the search for a line start.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/api/message_lines.h"
#include "store/tests/message_fixtures.h"

namespace zv::store {
namespace {

using storetest::WriteBytes;

struct Piece {
  std::string text;
  bool startsLine;
  bool operator==(const Piece&) const = default;
};

// The pieces of text as the reader's rule cuts them: up to limit bytes,
// ending after the first LF.
std::vector<Piece> cutByHand(std::string_view text, size_t limit) {
  std::vector<Piece> pieces;
  bool startsLine = true;
  for (size_t at = 0; at < text.size();) {
    const size_t lf = text.find('\n', at);
    const size_t end = std::min(lf == std::string_view::npos ? text.size() : lf + 1, at + limit);
    pieces.push_back({std::string(text.substr(at, end - at)), startsLine});
    startsLine = text[end - 1] == '\n';
    at = end;
  }
  return pieces;
}

// Lines of many lengths: short ones, ones about a piece long, one longer
// than a whole read, bare LFs and a last line without its end.
std::string linesOfManyLengths() {
  std::string text = "Subject: first\r\n\r\n";
  for (size_t length : {1u, 5u, 2045u, 2046u, 2047u, 2048u, 8190u, 70000u, 3u, 4096u})
    text += std::string(length, 'a' + static_cast<char>(length % 26)) + "\r\n";
  text += "\n\n";
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text + "tail without an end";
}

class MessageLines : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = storetest::FreshFolder("message-lines"); }
  std::string write(const std::string& text) {
    const std::string path = folder_ + "/M.MAI";
    WriteBytes(path, text);
    return path;
  }
  std::string folder_;
};

TEST_F(MessageLines, PiecesAreTheLinesCutAtTheLimitWhereverTheReadsEnd) {
  const std::string text = linesOfManyLengths();
  const std::string path = write(text);
  for (size_t limit : {size_t{1}, size_t{7}, kHeaderPieceLimit, size_t{65536}, size_t{1} << 20}) {
    MessageLineReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::vector<Piece> read;
    std::string_view piece;
    while (reader.Next(piece, limit)) read.push_back({std::string(piece), reader.PieceStartsLine()});
    EXPECT_EQ(read, cutByHand(text, limit)) << "limit " << limit;
  }
}

TEST_F(MessageLines, TheRestIsCopiedWholeAfterThePiecesTaken) {
  const std::string text = linesOfManyLengths();
  const std::string path = write(text);
  for (int taken : {0, 1, 3, 14}) {
    MessageLineReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::string copied;
    std::string_view piece;
    for (int i = 0; i < taken && reader.Next(piece); ++i) copied += piece;
    ASSERT_TRUE(reader.CopyRest([&](std::string_view block) {
      copied += block;
      return true;
    }));
    EXPECT_EQ(copied, text) << taken << " pieces taken first";
  }
}

// Whether a line from the reader's place starts with prefix, as the
// pieces tell it: what FindLineStartingWith must answer.
bool findByPieces(MessageLineReader& reader, std::string_view prefix) {
  std::string_view piece;
  while (reader.Next(piece, kHeaderPieceLimit - 1))
    if (reader.PieceStartsLine() && StartsWithNoCase(piece, prefix)) return true;
  return false;
}

TEST_F(MessageLines, ALineStartIsFoundAcrossReadsAndOnlyAtTheStartOfALine) {
  const std::string prefix = "Content-Disposition: attachment";
  struct Case {
    std::string text;
    int skipped;  // pieces taken before the search
    bool found;
  };
  std::vector<Case> cases;
  const std::string header = "Content-Type: multipart/mixed\r\n\r\n";
  // The line about where the first read (8 kB) and a later one (64 kB) end.
  for (size_t end : {size_t{8192}, size_t{8192 + 65536}})
    for (size_t before = end - 40; before <= end + 4; ++before) {
      std::string text = header;
      while (text.size() + 80 < before) text += std::string(76, 'Q') + "\r\n";
      text += std::string(before - text.size() - 2, 'w') + "\r\n";
      cases.push_back({text + "content-disposition: ATTACHMENT; name=a\r\nafter\r\n", 2, true});
    }
  cases.push_back({header + std::string(2046, 'x') + prefix + "\r\n", 2, false});  // the tail of a long line
  cases.push_back({header + std::string(5000, 'x') + "\r\n" + prefix, 2, true});  // the last line, without its end
  cases.push_back({header + "x\r\n" + prefix.substr(0, 20), 2, false});           // cut short by the end
  cases.push_back({header + "Content-Disposition: inline\r\n\n" + prefix + "\n", 2, true});
  cases.push_back({prefix + "\r\n", 0, true});                                    // the first line of all
  cases.push_back({std::string(3000, 'y') + "\r\n" + prefix + "\r\n", 1, true});  // from the middle of a line
  cases.push_back({std::string(3000, 'y') + prefix + "\r\n", 1, false});
  for (const Case& c : cases) {
    const std::string path = write(c.text);
    MessageLineReader expected, found;
    ASSERT_TRUE(expected.Open(path));
    ASSERT_TRUE(found.Open(path));
    std::string_view piece;
    for (int i = 0; i < c.skipped; ++i) {
      ASSERT_TRUE(expected.Next(piece));
      ASSERT_TRUE(found.Next(piece));
    }
    EXPECT_EQ(findByPieces(expected, prefix), c.found) << "a text of " << c.text.size() << " bytes";
    EXPECT_EQ(found.FindLineStartingWith(prefix), c.found) << "a text of " << c.text.size() << " bytes";
  }
}

TEST_F(MessageLines, ReadersOfAThreadShareItsBuffer) {
  const std::string text = linesOfManyLengths();
  const std::string path = write(text);
  const MessageLineReader::ThreadBuffer shared;
  for (int round = 0; round < 3; ++round) {
    MessageLineReader outer;
    ASSERT_TRUE(outer.Open(path));
    std::string_view piece;
    ASSERT_TRUE(outer.Next(piece));
    EXPECT_EQ(piece, "Subject: first\r\n");
    {
      // A second reader at once has a buffer of its own.
      MessageLineReader inner;
      ASSERT_TRUE(inner.Open(path));
      std::string copied;
      ASSERT_TRUE(inner.CopyRest([&](std::string_view block) {
        copied += block;
        return true;
      }));
      EXPECT_EQ(copied, text);
    }
    std::string rest(piece);
    ASSERT_TRUE(outer.CopyRest([&](std::string_view block) {
      rest += block;
      return true;
    }));
    EXPECT_EQ(rest, text);
  }
}

}  // namespace
}  // namespace zv::store

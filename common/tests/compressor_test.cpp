// The payload compressor: the worked vectors to the byte, round trips of
// every record size, the dictionary's limits, and corrupt code streams that
// must neither crash nor write past the output.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/compressor.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes compress(const Bytes& input) {
  Bytes codes(input.size() * 2 + 2);
  int length = -1;
  EXPECT_EQ(CompressPayload(input.data(), static_cast<int>(input.size()), codes.data(),
                            static_cast<int>(codes.size()), &length),
            1);
  codes.resize(static_cast<size_t>(length));
  return codes;
}

// Decodes into an area of exactly outputSize bytes inside a larger block, so
// that a write past the area shows in the guard bytes.
struct Decoded {
  int result;
  Bytes bytes;
  bool guardIntact;
};
Decoded decompress(const Bytes& codes, size_t outputSize) {
  constexpr size_t kGuard = 64;
  Bytes block(outputSize + kGuard, 0xA5);
  int length = -1;
  int result = DecompressPayload(codes.data(), static_cast<int>(codes.size()), block.data(),
                                 static_cast<int>(outputSize), &length);
  bool intact = true;
  for (size_t i = outputSize; i < block.size(); ++i) intact = intact && block[i] == 0xA5;
  block.resize(result ? static_cast<size_t>(length) : 0);
  return {result, block, intact};
}

Bytes randomBytes(size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<unsigned char>(generator());
  return bytes;
}

// A record as the fronts send it: a few texts in zero-filled fields.
Bytes recordLike(size_t size, unsigned seed) {
  Bytes record(size, 0);
  std::mt19937 generator(seed);
  const char* words[] = {"Postoffice", "mailbox", "C:\\Mail\\Root", "user@example.com", "Sales"};
  for (size_t at = 0; at + 40 < size; at += 256) {
    std::string word = words[generator() % 5];
    memcpy(record.data() + at, word.data(), word.size());
  }
  return record;
}

struct Vector {
  const char* name;
  Bytes input;
  Bytes codes;
};

TEST(Compressor, WorkedExamplesToTheByte) {
  const std::vector<Vector> vectors = {
      {"integer 1", {0x01, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00, 0x01, 0x01}},
      {"abc", bytesOf("abc"), {0x61, 0x00, 0x62, 0x00, 0x63, 0x00}},
      {"aaa", bytesOf("aaa"), {0x61, 0x00, 0x00, 0x01}},
      {"aaaa", bytesOf("aaaa"), {0x61, 0x00, 0x00, 0x01, 0x61, 0x00}},
      {"abababab", bytesOf("abababab"), {0x61, 0x00, 0x62, 0x00, 0x00, 0x01, 0x02, 0x01, 0x62, 0x00}},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(compress(v.input), v.codes);
    Decoded decoded = decompress(v.codes, v.input.size());
    EXPECT_EQ(decoded.result, 1);
    EXPECT_EQ(decoded.bytes, v.input);
  }
}

TEST(Compressor, ZeroRecordOf720BytesTakes76Bytes) {
  Bytes zeros(720, 0);
  Bytes codes = compress(zeros);
  EXPECT_EQ(codes.size(), 76u);
  EXPECT_EQ(decompress(codes, 720).bytes, zeros);
}

TEST(Compressor, EveryRecordSizeRoundTrips) {
  for (size_t size : {4u, 260u, 512u, 516u, 648u, 712u, 720u, 900u, 1064u, 1156u, 1412u, 1424u, 1796u, 2824u,
                      2832u, 3076u, 3716u, 3736u, 3804u, 4096u, 4100u, 8704u}) {
    SCOPED_TRACE("size " + std::to_string(size));
    for (const Bytes& input : {Bytes(size, 0), recordLike(size, static_cast<unsigned>(size)),
                               randomBytes(size, static_cast<unsigned>(size))}) {
      Bytes codes = compress(input);
      EXPECT_LE(codes.size(), 2 * input.size());
      Decoded decoded = decompress(codes, size);
      EXPECT_EQ(decoded.result, 1);
      EXPECT_EQ(decoded.bytes, input);
      EXPECT_EQ(compress(input), codes);  // the dictionary starts afresh
    }
  }
}

TEST(Compressor, RandomInputFillsTheDictionaryAndStillDecodes) {
  Bytes input = randomBytes(5000, 7);
  Bytes codes = compress(input);
  EXPECT_GT(codes.size(), 9700u);
  EXPECT_LT(codes.size(), 10000u);
  EXPECT_EQ(decompress(codes, input.size()).bytes, input);
}

TEST(Compressor, LongRunsAreCutIntoPiecesOfAtMost62Bytes) {
  // Pieces of 1, 2, ..., 62 bytes use up 1953 bytes; every further piece is 62.
  Bytes run(1953 + 3 * 62, 'x');
  Bytes codes = compress(run);
  EXPECT_EQ(codes.size(), 2u * (62 + 3));
  EXPECT_EQ(decompress(codes, run.size()).bytes, run);
}

TEST(Compressor, EmptyInputGivesNoCodes) {
  unsigned char out[4];
  int length = -1;
  EXPECT_EQ(CompressPayload(nullptr, 0, out, sizeof out, &length), 1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(DecompressPayload(out, 0, out, sizeof out, &length), 1);
  EXPECT_EQ(length, 0);
}

TEST(Compressor, AnOutputTooSmallForTheCodesIsRefused) {
  Bytes input = bytesOf("abc");
  unsigned char out[5];
  int length = -1;
  EXPECT_EQ(CompressPayload(input.data(), 3, out, sizeof out, &length), 0);
}

TEST(Decompressor, ATrailingOddByteIsIgnored) {
  Decoded decoded = decompress({0x61, 0x00, 0x62, 0x00, 0x07}, 8);
  EXPECT_EQ(decoded.result, 1);
  EXPECT_EQ(decoded.bytes, bytesOf("ab"));
}

TEST(Decompressor, CorruptStreamsAreUndecodableAndStayInTheirArea) {
  struct Case {
    const char* name;
    Bytes codes;
    size_t outputSize;
  };
  Bytes longRun = compress(Bytes(3000, 0));
  const std::vector<Case> cases = {
      {"first code beyond the presets", {0x00, 0x01}, 16},
      {"code above the next free number", {0x61, 0x00, 0x05, 0x01}, 16},
      {"code 65535", {0x61, 0x00, 0xFF, 0xFF}, 16},
      {"code beyond the dictionary", {0x61, 0x00, 0xFF, 0x03}, 16},
      {"more bytes than the output holds", compress(bytesOf("abcdefgh")), 7},
      {"a long entry at the end of a small output", longRun, 2999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded decoded = decompress(c.codes, c.outputSize);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_TRUE(decoded.guardIntact);
  }
}

TEST(Decompressor, AFullDictionaryTakesNoFurtherEntries) {
  // After the 767th new entry the encoder adds nothing, so code 1023 can
  // never be the entry being defined.
  Bytes codes = compress(randomBytes(5000, 11));
  Bytes corrupt = codes;
  corrupt.push_back(0xFF);  // 1023
  corrupt.push_back(0x03);
  EXPECT_EQ(decompress(corrupt, 6000).result, 0);
}

}  // namespace

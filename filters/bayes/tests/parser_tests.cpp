// Collecting a message's text (headers, MIME parts, quoted-printable, the
// HTML rule) and the two tokenizers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "filters/bayes/message_parser.h"
#include "filters/bayes/scoring.h"
#include "bayes_test_support.h"

using namespace zv::bayes;

namespace {

using TokenList = std::vector<std::pair<std::string, int>>;

// second picks the count that spam training fills; without it the first count is taken, where
// scoring keeps its numbers.
TokenList tokensOf(const ParsedMessage& message, bool second = false) {
  TokenList list;
  for (const MessageToken& t : message.tokens) list.emplace_back(t.token, second ? t.secondCount : t.firstCount);
  return list;
}

// Each call writes a file of its own under a running number and reads it back through
// ParseMessageFile. A failed parse is recorded by EXPECT_EQ but does not stop the caller, which
// then compares whatever text there is.
std::string parse(const std::string& content, bool processHtml = true) {
  static int n = 0;
  std::string path = bayes_tests::Scratch() + "/work/message-" + std::to_string(++n) + ".mai";
  testsupport::WriteBytes(path, content);
  ParsedMessage message;
  message.path = path;
  EXPECT_EQ(ParseMessageFile(message, processHtml), 1);
  return message.text;
}

// Holds a soft line break after "world", a space written as =20, a tag split over two lines and an
// 8-bit character. The decoder drops the "=" at the soft break but keeps the line end, so "world"
// and " and more" stay on separate lines.
const char* kQuotedHtml =
    "<html><body>Hello <b>big</b> world=\r\n"
    "=20and more <a\r\n"
    "href=3D\"x\">link</a> end=E9\r\n";

// A mixed message around an alternative one, whose boundary stands on a folded header line. The
// words before the first and after the last outer delimiter and the base64 part must not reach the
// text; both inner parts must.
std::string alternative(const std::string& outer) {
  return "Subject: offer\r\n"
         "Content-Type: multipart/mixed; boundary=\"" + outer + "\"\r\n"
         "\r\n"
         "preamble words\r\n"
         "--" + outer + "\r\n"
         "Content-Type: multipart/alternative;\r\n"
         "\tboundary=\"inner\"\r\n"
         "\r\n"
         "--inner\r\n"
         "Content-Type: text/plain; charset=us-ascii\r\n"
         "\r\n"
         "plain words\r\n"
         "--inner\r\n"
         "Content-Type: text/html; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n"
         "\r\n" + std::string(kQuotedHtml) +
         "--inner--\r\n"
         "\r\n"
         "--" + outer + "\r\n"
         "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n"
         "QUJDREVGRw==\r\n"
         "--" + outer + "--\r\n"
         "epilogue words\r\n";
}

}  // namespace

TEST(MessageParser, CollectsTheSubjectAndTheTextParts) {
  struct Case {
    const char* what;
    std::string content;
    bool processHtml;
    std::string text;
  };
  // Quoted-printable is decoded whether or not tags are stripped. A boundary without quotes is not
  // taken as one, so the delimiter and part header lines stay in as body text. In the last case
  // "c=3Dd" is decoded because the first part's encoding is still in force.
  const Case cases[] = {
      {"subject alone", "Subject: Cheap watches here\r\nFrom: a@b\r\n\r\n", true, "Cheap watches here\n"},
      {"a later subject wins, then the body", "Subject: one\r\nsubject: two\r\n\r\nbody line\r\nsecond\r\n", true,
       "two\nbody line\nsecond\n"},
      {"quoted-printable HTML, tags stripped", alternative("outer"), true,
       "offer\nplain words\nHello big world\n and more link end\xE9\n"},
      {"quoted-printable HTML kept", alternative("outer"), false,
       "offer\nplain words\n<html><body>Hello <b>big</b> world\n and more <a\nhref=\"x\">link</a> end\xE9\n"},
      {"text part without parameters skipped",
       "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
       "--b1\r\nContent-Type: text/plain\r\n\r\nskipped words\r\n"
       "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nkept words\r\n--b1--\r\n",
       true, "kept words\n"},
      {"unquoted boundary: the body is plain text",
       "Content-Type: multipart/mixed; boundary=b1\r\n\r\n--b1\r\nContent-Type: text/plain;\r\n\r\nall\r\n", true,
       "--b1\nContent-Type: text/plain;\n\nall\n"},
      {"encoding flag carries to a part that names none",
       "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
       "--b1\r\nContent-Type: text/plain; x=1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\na=3Db\r\n"
       "--b1\r\nContent-Type: text/plain; x=1\r\n\r\nc=3Dd\r\n--b1--\r\n",
       true, "a=b\nc=d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse(c.content, c.processHtml), c.text);
  }
}

TEST(MessageParser, TheTextStaysUnder16000Characters) {
  std::string content = "Subject: s\r\n\r\n";
  std::string line(99, 'a');
  for (int i = 0; i < 200; ++i) content += line + "\r\n";  // 100 characters each
  content += "tail\r\n";                                   // still fits after the long lines are refused
  std::string text = parse(content);
  // 2 for "s" and its line end, 159 lines of 100, then 5 for "tail": 15,907. A 160th long line
  // would make 16,002 and is refused.
  EXPECT_EQ(text.size(), 2 + 159 * 100 + 5u);
  EXPECT_EQ(text.substr(text.size() - 5), "tail\n");
}

TEST(MessageParser, MissingFileIsReported) {
  ParsedMessage message;
  message.path = bayes_tests::Scratch() + "/work/no-such-message.mai";
  EXPECT_EQ(ParseMessageFile(message, true), 0);
}

// Alternative parts nested far deeper than any real message end the walk
// instead of the stack.
TEST(MessageParser, DeeplyNestedPartsAreWalkedSafely) {
  std::string content = "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n";
  // The same boundary is declared at each of the 100,000 levels, so a delimiter line opens the
  // next level. The text part at the bottom must still be found.
  for (int i = 0; i < 100000; ++i) content += "--b\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n";
  content += "--b\r\nContent-Type: text/plain; x=1\r\n\r\ndeep words\r\n--b--\r\n";
  EXPECT_EQ(parse(content), "deep words\n");
}

TEST(MessageParser, DecodesQuotedPrintableLines) {
  // Hex digits count in either case. An "=" without two hex digits after it is dropped and the
  // rest kept, as in "=G1x" and "=4", but one that ends the input stays, as in "end=".
  const std::pair<std::string, std::string> cases[] = {
      {"a=3Db", "a=b"},       {"=41=4a=4A", "AJJ"}, {"soft=\n", "soft\n"}, {"end=", "end="},
      {"=G1x", "G1x"},        {"=4", "4"},          {"=\xE9", "\xE9"},     {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DecodeQuotedPrintableLine(in), out) << in;
}

TEST(Tokenizer, ScoringAndTrainingWords) {
  struct Case {
    const char* what;
    std::string text;
    TokenList scoring;
    int wordCount;
    TokenList training;
  };
  // Words of 4 to 30 characters are stored. The five words built from these give a count of 4 but
  // two tokens, so wordCount is not the length of the list.
  std::string w30(30, 'x'), w31(31, 'y'), w40(40, 'z');
  // After 4,092 spaces "abcd" lies at 4,092 to 4,095, and the blank at 4,096 is still seen and
  // ends it. One space more puts its last letter at 4,096, where the window stops with no end
  // seen, so the word is dropped. "buy" and "now", split by the TAB, are both too short for
  // training.
  const Case cases[] = {
      {"three words", "Cheap watches here\n", {{"Cheap", 1}, {"watches", 1}, {"here", 1}}, 3,
       {{"Cheap", 1}, {"watches", 1}, {"here", 1}}},
      {"case matters, repeats count", "Cheap cheap Cheap", {{"Cheap", 2}, {"cheap", 1}}, 3, {{"Cheap", 2}, {"cheap", 1}}},
      {"lengths 3, 4, 30, 31, 40", "abc abcd " + w30 + " " + w31 + " " + w40, {{"abcd", 1}, {w30, 1}}, 4,
       {{"abcd", 1}, {w30, 1}}},
      {"a TAB joins in scoring, splits in training", "buy\tnow", {{"buy\tnow", 1}}, 1, {}},
      {"tags split words", "<html>text</html>", {{"html", 1}, {"text", 1}, {"/html", 1}}, 3,
       {{"html", 1}, {"text", 1}, {"/html", 1}}},
      {"high bytes are word characters", "caf\xE9 \xE9\xE9\xE9\xE9", {{"caf\xE9", 1}, {"\xE9\xE9\xE9\xE9", 1}}, 2,
       {{"caf\xE9", 1}, {"\xE9\xE9\xE9\xE9", 1}}},
      // Only characters 0 to 4,096 are looked at.
      {"word ends at index 4,096", std::string(4092, ' ') + "abcd ", {{"abcd", 1}}, 1, {{"abcd", 1}}},
      {"word runs past the window", std::string(4093, ' ') + "abcd", {}, 0, {}},
      {"end of a short text ends the word", std::string(4092, ' ') + "abcd", {{"abcd", 1}}, 1, {{"abcd", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParsedMessage message;
    message.text = c.text;
    ScoreResult result;
    // Not 0 at the start, so that the 0 expected below shows TokenizeForScoring sets it.
    result.p = 5;
    TokenizeForScoring(message, result);
    EXPECT_EQ(tokensOf(message), c.scoring);
    EXPECT_EQ(result.wordCount, c.wordCount);
    EXPECT_EQ(result.p, 0);

    ParsedMessage training;
    training.text = c.text;
    // For this class the words are counted in secondCount, which is what tokensOf reads when given
    // true.
    training.messageClass = kSpam;
    TokenizeForTraining(training);
    EXPECT_EQ(tokensOf(training, true), c.training);
    EXPECT_EQ(training.messageClass, kSpam);
  }
}

TEST(Tokenizer, KeepsAt400DistinctTokens) {
  ParsedMessage message;
  // 401 different words, one more than fit, in about 3,100 characters, well inside the 4,097 the
  // tokenizer looks at.
  for (int i = 0; i < 401; ++i) message.text += "word" + std::to_string(i) + " ";
  message.text += "word0 word400 word399";
  ScoreResult result;
  TokenizeForScoring(message, result);
  ASSERT_EQ(message.tokens.size(), 400u);
  EXPECT_EQ(message.tokens[0].token, "word0");
  EXPECT_EQ(message.tokens[0].firstCount, 2);
  EXPECT_EQ(message.tokens[399].token, "word399");
  EXPECT_EQ(message.tokens[399].firstCount, 2);
  // 401 + 3: the refused "word400" counts both times it occurs.
  EXPECT_EQ(result.wordCount, 404);
  // Long enough to be a token, so the 0 comes from the full list.
  EXPECT_EQ(AddMessageToken(message, "word400"), 0);
  EXPECT_EQ(AddMessageToken(message, "ab"), 0);
}

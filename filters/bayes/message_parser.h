// A message file walked into the text that matters for spam scoring (the
// subject and the plain-text and HTML parts) and that text split into the
// message's token list, counted per token.
//
// Files are read as text (CR LF becomes LF) in lines of at most 2,047
// characters; the collected text stays under 16,000 characters; only the
// first 4,097 characters of it are split into words, and at most 400
// distinct tokens are kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filters/bayes/token_dictionary.h"

namespace zv::bayes {

inline constexpr size_t kMaxMessageText = 16000;  // the text stays below this
inline constexpr size_t kMaxLineRead = 2047;
inline constexpr size_t kTokenizeWindow = 4097;
inline constexpr size_t kMaxMessageTokens = 400;
// Nesting of multipart/alternative parts followed; deeper ones are skipped.
inline constexpr int kMaxPartNesting = 32;

struct MessageToken {
  std::string token;
  int32_t firstCount = 0;   // occurrences while the message class is ham (and when scoring)
  int32_t secondCount = 0;  // occurrences while the class is spam
  bool inUse = true;
};

struct ParsedMessage {
  std::string text;
  std::vector<MessageToken> tokens;  // in order of first occurrence
  std::string path;
  TrainingClass messageClass = kHam;
  TokenMap<int> tokenIndex;  // token -> list entry
};

struct ScoreResult;

// 1 when the file was read into message.text; 0 when it cannot be opened.
int ParseMessageFile(ParsedMessage& message, bool processHtml);
// One quoted-printable line: "=XX" becomes its byte, "=" before anything
// else is dropped, a final "=" stays.
std::string DecodeQuotedPrintableLine(std::string_view line);

// Scoring words split at CR, LF, blank, "<", ">" and NUL; a TAB belongs to
// the word. Counts the words of 4 to 31 characters into the result's WC.
int TokenizeForScoring(ParsedMessage& message, ScoreResult& result);
// The same walk with TAB as a further separator; the message class stays.
int TokenizeForTraining(ParsedMessage& message);
// 1 when the word was counted or added, 0 when rejected (2 characters or
// fewer, more than 30, or a new token past the 400th).
int AddMessageToken(ParsedMessage& message, std::string_view word);
void FreeMessageTokens(ParsedMessage& message);

}  // namespace zv::bayes

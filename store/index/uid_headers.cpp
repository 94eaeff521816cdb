// X-UID and X-ZVTempFlags header rewrites.
#include "store/index/uid_headers.h"

#include <cstdio>

#include "platform/paths.h"
#include "store/api/header_rewrite.h"
#include "store/api/message_lines.h"
#include "store/index/message_summary.h"

namespace zv::store {
namespace {

// Edits the private header lines of a message file by giving RewriteMessageHeader a callback that
// changes the list of lines in memory. The two rewriting functions print a failed result through
// report and return 1 whatever came of it, so a caller learns whether the file was replaced only
// through the rewritten flag of StripUidHeaders. The flags test just reads the header.
void report(HeaderRewrite result) {
  if (result == HeaderRewrite::CannotRead) printf("Could not open message file for input\r\n");
  if (result == HeaderRewrite::CannotWrite || result == HeaderRewrite::CannotReplace)
    printf("Could not open message file for writing\r\n");
}

}  // namespace

int WriteUidHeaders(const std::string& folder, const std::string& fileName, uint32_t folderKey, uint32_t uid,
                    const char* flags) {
  std::string uidLine = UidHeaderLine(folderKey, uid);
  std::string flagsLine;
  if (flags) {
    std::string list = flags;
    // A line break inside the flag list would end the header line early and turn the rest into a
    // line of its own, so CR and LF become blanks.
    for (char& c : list)
      if (c == '\r' || c == '\n') c = ' ';
    flagsLine = "X-ZVTempFlags: " + list + "\r\n";
  }
  HeaderRewrite result = RewriteMessageHeader(zv::path::join(folder, fileName), [&](MessageHeaderLines& header) {
    bool replacedUid = false;
    bool hadFlags = false;
    for (std::string& line : header.lines) {
      if (IsHeaderNamed(line, "X-UID")) {
        line = uidLine;
        replacedUid = true;
      } else if (IsHeaderNamed(line, "X-ZVTempFlags")) {
        hadFlags = true;
      }
    }
    // New lines are added only when the reader reached the empty line that ends the header;
    // without it a replaced X-UID line stands but nothing is appended.
    if (!header.ended) return;
    if (!replacedUid) header.lines.push_back(uidLine);
    if (flags && !hadFlags) header.lines.push_back(flagsLine);
  });
  report(result);
  return 1;
}

int StripUidHeaders(const std::string& folder, const std::string& fileName, bool* rewritten) {
  HeaderRewrite result = RewriteMessageHeader(zv::path::join(folder, fileName), [](MessageHeaderLines& header) {
    std::erase_if(header.lines, [](const std::string& line) {
      return IsHeaderNamed(line, "X-UID") || IsHeaderNamed(line, "X-ZVTempFlags");
    });
  });
  report(result);
  if (rewritten) *rewritten = result == HeaderRewrite::Rewritten;
  return 1;
}

int HasTempFlagsHeader(const std::string& folder, const std::string& fileName) {
  MessageHeaderLines header;
  if (!ReadMessageHeaderLines(zv::path::join(folder, fileName), header)) {
    printf("Could not open message file for input\r\n");
    return 0;
  }
  for (const std::string& line : header.lines)
    if (StartsWithNoCase(line, "X-ZVTempFlags: ")) return 1;
  return 0;
}

}  // namespace zv::store

// Header rewrites of message files.
#include "store/header_rewrite.h"

#include "store/file_replace.h"
#include "store/message_lines.h"

namespace zv::store {
namespace {

// Reads the header; the reader is left just behind the empty line.
bool readHeader(MessageLineReader& reader, MessageHeaderLines& header) {
  header = MessageHeaderLines{};
  std::string_view piece;
  while (reader.Next(piece)) {
    bool startsLine = reader.PieceStartsLine();
    if (IsHeaderEnd(piece, startsLine)) {
      header.ended = true;
      header.lines.emplace_back(piece);  // the empty line itself, taken off below
      break;
    }
    if (startsLine || header.lines.empty())
      header.lines.emplace_back(piece);
    else
      header.lines.back().append(piece);
  }
  return !reader.Failed();
}

}  // namespace

bool IsHeaderNamed(const std::string& line, const std::string& name) {
  return line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name);
}

bool ReadMessageHeaderLines(const std::string& path, MessageHeaderLines& header) {
  MessageLineReader reader;
  if (!reader.Open(path) || !readHeader(reader, header)) return false;
  if (header.ended) header.lines.pop_back();
  return true;
}

HeaderRewrite RewriteMessageHeader(const std::string& path, const HeaderEditor& editor) {
  MessageLineReader reader;
  MessageHeaderLines header;
  if (!reader.Open(path) || !readHeader(reader, header)) return HeaderRewrite::CannotRead;
  std::string emptyLine;
  if (header.ended) {
    emptyLine = std::move(header.lines.back());
    header.lines.pop_back();
  }
  std::vector<std::string> before = header.lines;
  editor(header);
  if (header.lines == before) return HeaderRewrite::Unchanged;

  ReplacementFile replacement;
  if (!replacement.Create(path, "_")) return HeaderRewrite::CannotWrite;
  bool ok = true;
  for (const std::string& line : header.lines) ok = ok && replacement.Write(line);
  ok = ok && replacement.Write(emptyLine);
  ok = ok && reader.CopyRest([&](std::string_view block) { return replacement.Write(block); });
  if (!ok) {
    replacement.Abandon();
    return HeaderRewrite::CannotWrite;
  }
  if (!replacement.Commit()) return HeaderRewrite::CannotReplace;
  return HeaderRewrite::Rewritten;
}

}  // namespace zv::store

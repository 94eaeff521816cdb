// The header parse that turns a message file into a MessageSummary.
#include "store/index/message_summary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/search.h"
#include "store/api/dates.h"
#include "store/api/file_replace.h"
#include "store/api/message_headers.h"
#include "store/api/message_lines.h"
#include "store/files/dos_time.h"

namespace zv::store {
namespace {

constexpr int kHeaderLineLimit = 201;

enum class Folded { None, To, Cc, Subject };

template <size_t N>
void setField(char (&field)[N], std::string_view value) {
  size_t length = value.size() < N - 1 ? value.size() : N - 1;
  memcpy(field, value.data(), length);
  field[length] = '\0';
}

template <size_t N>
void appendField(char (&field)[N], std::string_view value) {
  size_t used = strlen(field);
  size_t length = value.size() < N - 1 - used ? value.size() : N - 1 - used;
  memcpy(field + used, value.data(), length);
  field[used + length] = '\0';
}

// The value after the line's first ":", blanks skipped.
std::string_view valueOf(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  return SkipBlanks(line.c_str() + colon + 1);
}

std::string_view afterPrefix(const std::string& line, size_t prefixLength) {
  return std::string_view(line).substr(prefixLength);
}

template <size_t N>
void setDate(char (&field)[N], std::string_view text) {
  std::string value(text);
  char iso[128];
  if (RFC822DateToISO(value.c_str(), iso)) setField(field, iso);
}

void readUid(std::string_view value, MessageSummary* summary) {
  size_t dot = value.find('.');
  if (dot == std::string_view::npos) return;
  std::string key(value.substr(0, dot));
  char* end = nullptr;
  unsigned long long number = strtoull(key.c_str(), &end, 10);
  if (number > UINT32_MAX || static_cast<uint32_t>(number) != summary->FolderKey) return;
  std::string uid(value.substr(dot + 1));
  unsigned long long parsed = strtoull(uid.c_str(), nullptr, 10);
  summary->Uid = static_cast<uint32_t>(parsed > UINT32_MAX ? 0 : parsed);
}

void addSeen(MessageSummary* summary) {
  if (summary->Flags[0] == '\0')
    setField(summary->Flags, "\\SEEN");
  else if (!StrStrNoCase(summary->Flags, "\\SEEN"))
    appendField(summary->Flags, " \\SEEN");
}

// The rest of the file has a line "Content-Disposition: attachment...".
bool hasAttachmentDisposition(MessageLineReader& reader) {
  return reader.FindLineStartingWith("Content-Disposition: attachment");
}

}  // namespace

void ClearMessageSummary(MessageSummary* summary) {
  if (!summary) return;
  memset(summary, 0, sizeof *summary);
  summary->Importance = 3;
}

std::string UidHeaderLine(uint32_t folderKey, uint32_t uid) {
  char line[64];
  if (folderKey != 0)
    snprintf(line, sizeof line, "X-UID: %u.%u\r\n", folderKey, uid);
  else
    snprintf(line, sizeof line, "X-UID: %u\r\n", uid);
  return line;
}

namespace {

int parseHeader(const std::string& path, const uint32_t* modified, MessageSummary* summary, int clearFlags,
                ParseDetails* details, int dirFd = -1, const std::string& name = {}, int openFd = -1) {
  MessageLineReader reader;
  if (openFd >= 0) reader.Adopt(openFd, path);
  if (!summary) return 0;
  ParseDetails seen;
  if (openFd < 0 && !(dirFd >= 0 ? reader.OpenAt(dirFd, name, path) : reader.Open(path))) return 0;
  if (modified) {
    summary->Modified = *modified;
  } else {
    FileStamp stamp = StampOfDescriptor(reader.Descriptor());
    summary->Modified = stamp.valid ? DosDateTimeOf(static_cast<time_t>(stamp.modifiedSeconds)) : 0;
  }
  if (clearFlags) summary->Flags[0] = '\0';

  Folded folded = Folded::None;
  std::string_view piece;
  std::string line;
  int examined = 0;
  bool ended = false;
  while (examined < kHeaderLineLimit && reader.Next(piece)) {
    ++examined;
    bool startsLine = reader.PieceStartsLine();
    if (IsHeaderEnd(piece, startsLine)) {
      ended = true;
      break;
    }
    line.assign(WithoutLineEnd(piece));
    char* field = nullptr;
    size_t capacity = 0;
    switch (folded) {
      case Folded::To: field = summary->To, capacity = sizeof summary->To; break;
      case Folded::Cc: field = summary->Cc, capacity = sizeof summary->Cc; break;
      case Folded::Subject: field = summary->Subject, capacity = sizeof summary->Subject; break;
      case Folded::None: break;
    }
    if (!startsLine) {
      // The tail of a line too long for one read belongs to that line.
      if (field) {
        size_t used = strlen(field);
        size_t length = std::min(line.size(), capacity - 1 - used);
        memcpy(field + used, line.data(), length);
        field[used + length] = '\0';
      }
      continue;
    }
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (field) {
        size_t used = strlen(field);
        size_t length = std::min(line.size() - 1, capacity - 1 - used);
        memcpy(field + used, line.data() + 1, length);
        field[used + length] = '\0';
      }
      continue;
    }

    // The fields are told apart by their first letter before their names
    // are compared.
    const char first = static_cast<char>(line[0] >= 'A' && line[0] <= 'Z' ? line[0] - 'A' + 'a' : line[0]);
    Folded header = Folded::None;
    if (first == 't' && StartsWithNoCase(line, "To:")) header = Folded::To;
    else if (first == 'c' && StartsWithNoCase(line, "CC:")) header = Folded::Cc;
    else if (first == 's' && StartsWithNoCase(line, "Subject:")) header = Folded::Subject;
    if (header != Folded::None) {
      // A repeated line directly after the same header keeps the first value.
      if (header != folded) {
        if (header == Folded::To) setField(summary->To, valueOf(line));
        if (header == Folded::Cc) setField(summary->Cc, valueOf(line));
        if (header == Folded::Subject) setField(summary->Subject, valueOf(line));
      }
      folded = header;
      continue;
    }
    folded = Folded::None;

    if (first != 'f' && first != 'x' && first != 'd' && first != 'c' && first != 'r') continue;
    if (first == 'f') {
      if (StartsWithNoCase(line, "From:")) setField(summary->From, valueOf(line));
    } else if (first != 'x') {
      if (StartsWithNoCase(line, "Date: ")) {
        std::string_view value = valueOf(line);
        setDate(summary->MessageDate, value);
        if (summary->Received[0] == '\0') setDate(summary->Received, value);
      } else if (StartsWithNoCase(line, "Content-Type: ")) {
        summary->HasAttachments = StartsWithNoCase(valueOf(line), "multipart/mixed") ? 1 : 0;
      } else if (StartsWithNoCase(line, "Received: ") && summary->Received[0] == '\0') {
        size_t at = line.find("; ");
        if (at != std::string::npos) setDate(summary->Received, std::string_view(line).substr(at + 2));
      }
    } else if (StartsWithNoCase(line, "X-Read: 1")) {
      summary->Read = 1;
      addSeen(summary);
    } else if (StartsWithNoCase(line, "X-UID: ")) {
      seen.uidHeader = true;
      readUid(afterPrefix(line, 7), summary);
    } else if (StartsWithNoCase(line, "X-ZVClass: ")) {
      setField(summary->Class, afterPrefix(line, 11));
    } else if (StartsWithNoCase(line, "X-ZVTempFlags: ")) {
      seen.tempFlagsHeader = true;
      setField(summary->Flags, afterPrefix(line, 15));
    } else if (StartsWithNoCase(line, "X-Priority: ")) {
      int importance = atoi(line.c_str() + 12);
      summary->Importance = importance > 0 ? importance : 3;
    }
  }
  if (!ended && examined >= kHeaderLineLimit) seen.headerCut = true;
  if (summary->HasAttachments == 1) summary->HasAttachments = hasAttachmentDisposition(reader) ? 1 : 0;
  if (details) *details = seen;
  return 1;
}

}  // namespace

int ParseMessageHeader(const std::string& path, MessageSummary* summary, int clearFlags, ParseDetails* details) {
  return parseHeader(path, nullptr, summary, clearFlags, details);
}

int ParseMessageHeaderStamped(const std::string& path, uint32_t modified, MessageSummary* summary, int clearFlags,
                              ParseDetails* details, int dirFd, const std::string& name, int openFd) {
  return parseHeader(path, &modified, summary, clearFlags, details, dirFd, name, openFd);
}

}  // namespace zv::store

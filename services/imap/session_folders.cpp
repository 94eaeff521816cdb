// Folder names of a session mapped through the store.
#include "services/imap/session_folders.h"

#include <cstring>

#include "platform/paths.h"
#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"

namespace zv::imap {

// Maps a session's folder names to places on disk and converts names between client text and plain
// strings. The LocateSessionFolder overloads form a chain: the first reads the public folders
// setting, the next builds the layout from the configured mail root, and the last hands the
// session's postoffice and mailbox to the store. The remaining functions work on text alone and
// need no session.
bool LocateSessionFolder(const Session& session, std::string_view name, zv::store::FolderNameLocation& location) {
  return LocateSessionFolder(session, name, GetPublicFoldersEnabled() != 0, location);
}

bool LocateSessionFolder(const Session& session, std::string_view name, bool publicEnabled,
                         zv::store::FolderNameLocation& location) {
  return LocateSessionFolder(session, SessionMailLayout(), name, publicEnabled, location);
}

bool LocateSessionFolder(const Session& session, const zv::store::MailLayout& layout, std::string_view name,
                         bool publicEnabled, zv::store::FolderNameLocation& location) {
  return layout.locateFolderName(session.login.Postoffice, session.login.Credentials.Mailbox, name, publicEnabled, location);
}

zv::store::MailLayout SessionMailLayout() { return zv::store::MailLayout(IMAPOptions().MailRootPath); }

std::string DisplayFolderName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (c == '\\') c = '/';
  // Without a slash, end is npos and the whole name is compared. So "inbox\Work" becomes
  // "INBOX/Work", while "Work/inbox" keeps its spelling.
  const size_t end = shown.find('/');
  const std::string_view first = std::string_view(shown).substr(0, end);
  if (zv::path::equalNoCase(first, "INBOX")) shown.replace(0, first.size(), "INBOX");
  return shown;
}

std::string QuotedFolderName(std::string_view name) {
  // An empty name must be quoted, or the reply would lack a string there.
  bool plain = !name.empty();
  for (char c : name)
    if (c == ' ' || c == '"' || c == '\\' || c == '(' || c == ')' || c == '{' || c == '%' || c == '*' ||
        static_cast<unsigned char>(c) < 0x20)
      plain = false;
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {

constexpr size_t kPlainPartLimit = 1023;

// A part that begins with a double quote ends at the next one.
bool readPlainPart(const char*& text, bool wholeRest, std::string& part) {
  part.clear();
  if (*text == '"') {
    const char* close = std::strchr(text + 1, '"');
    if (!close) return false;
    part.assign(text + 1, static_cast<size_t>(close - text - 1));
    text = close + 1;
  } else {
    const char* end = wholeRest ? text + std::strlen(text) : std::strchr(text, ' ');
    if (!end) end = text + std::strlen(text);
    part.assign(text, static_cast<size_t>(end - text));
    text = end;
  }
  // The longest accepted part is 1022 bytes, quotes not counted.
  return part.size() < kPlainPartLimit;
}

}  // namespace

bool ReadPlainListArguments(const char* text, std::string& reference, std::string& pattern) {
  reference.clear();
  pattern.clear();
  if (!readPlainPart(text, false, reference)) return false;
  // Exactly one space is consumed, so a second one becomes part of an unquoted pattern. Text after
  // a quoted pattern is ignored.
  if (*text != ' ') return false;
  ++text;
  return readPlainPart(text, true, pattern);
}

bool ReadPlainFolderName(const char* text, std::string& name) {
  name.clear();
  // Quotes are dropped wherever they stand, and the length is checked on what remains.
  for (const char* p = text; *p; ++p)
    if (*p != '"') name += *p;
  return name.size() < kPlainPartLimit;
}

}  // namespace zv::imap

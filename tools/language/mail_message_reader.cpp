// Stored messages read through their mailbox's login.
#include "tools/language/mail_message_reader.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "common/text_fields.h"
#include "platform/loader.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "providers/interfaces/logins/login_record.h"
#include "store/api/confined_paths.h"
#include "store/api/mail_layout.h"
#include "tools/language/language_text.h"
#include "tools/language/token_files.h"

namespace zv::language {

namespace {

using zv::text::getTextBetween;

constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidName = 123;

using LoginGetFunction = int (*)(LoginRecord*);

LoginGetFunction loginGet() {
  static std::once_flag once;
  static LoginGetFunction function = nullptr;
  std::call_once(once, [] {
    if (zv::loader::LibraryHandle library = zv::loader::load("ZVAIAU.DLL"))
      function = reinterpret_cast<LoginGetFunction>(zv::loader::symbol(library, "LoginGet"));
  });
  return function;
}

// The mailbox's login ("<mailbox>@<postoffice>") with its password, as the
// login front checks it (an empty password would be a look-up, not a check).
bool loginAccepted(const std::string& postoffice, const std::string& mailbox, const std::string& password) {
  const std::string name = mailbox + "@" + postoffice;
  if (password.empty() || name.size() >= sizeof(LoginRecord::UserName) ||
      password.size() >= sizeof(LoginRecord::Password))
    return false;
  LoginGetFunction function = loginGet();
  if (!function) return false;
  LoginRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.UserName, name.data(), name.size());
  std::memcpy(record.Password, password.data(), password.size());
  record.Status = -1;
  const bool accepted = function(&record) == 1 && record.Status == 1;
  explicit_bzero(&record, sizeof record);
  return accepted;
}

// The message file's path; "" for a refused name.
std::string messagePath(const std::string& postoffice, const std::string& mailbox, const std::string& folder,
                        const std::string& fileName) {
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(fileName)) return {};
  zv::store::MailLayout layout(getPostofficesDirectory());
  std::string_view relative = folder;
  while (!relative.empty() && (relative.front() == '\\' || relative.front() == '/')) relative.remove_prefix(1);
  const std::string directory =
      relative.empty() ? layout.mailboxDirectory(postoffice, mailbox) : layout.mailboxFolder(postoffice, mailbox, folder);
  if (directory.empty()) return {};
  return zv::store::ConfinedPath(zv::path::join(directory, fileName), layout.postofficeDirectory(postoffice), false);
}

// The path of a call that may go on; throws otherwise.
std::string checkedPath(const std::string& postoffice, const std::string& mailbox, const std::string& password,
                        const std::string& folder, const std::string& fileName) {
  if (!loginAccepted(postoffice, mailbox, password)) throw MailMessageError(kAccessDenied, "Access is denied.");
  std::string path = messagePath(postoffice, mailbox, folder, fileName);
  if (path.empty()) throw MailMessageError(kInvalidName, zv::path::errorText(kInvalidName));
  return path;
}

std::vector<std::string> readLines(const std::string& path) {
  std::string bytes;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    uint32_t code = zv::path::win32ErrorForPath(errno, path);
    throw MailMessageError(code, zv::path::errorText(code));
  }
  if (!S_ISREG(st.st_mode) || !zv::path::readFile(path, bytes)) {
    uint32_t code = zv::path::win32Error(S_ISREG(st.st_mode) ? errno : EISDIR);
    throw MailMessageError(code, zv::path::errorText(code));
  }
  return ansiLines(bytes);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string field(const std::string& header, const char* marker) { return getTextBetween(header, marker, "\r\n"); }

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

void MailMessage::SaveMessage(const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&) {}

void MailMessage::GetMessageDetails(const std::string& PostOffice, const std::string& Username,
                                    const std::string& Password, const std::string& RelativeFolderPath,
                                    const std::string& MessageID, std::string& Importance, std::string& FlagStatus,
                                    bool& Attachment, std::string& From, std::string& Subject,
                                    std::string& Recieved) {
  const std::vector<std::string> lines =
      readLines(checkedPath(PostOffice, Username, Password, RelativeFolderPath, MessageID));
  std::string header;
  for (const std::string& line : lines) {
    if (line.empty()) break;
    header += line + "\r\n";
  }
  Importance = field(header, "Importance: ");
  FlagStatus = field(header, "X-Priority: ");
  From = field(header, "From: ");
  Subject = field(header, "Subject: ");
  Recieved = field(header, "Date: ");
  Attachment = lower(field(header, "Content-Type: ")) != "text/plain;";
}

void MailMessage::GetMessage(const std::string& PostOffice, const std::string& Username, const std::string& Password,
                             const std::string& RelativeFolderPath, const std::string& MessageID,
                             std::string& Importance, std::string& FlagStatus, bool& Attachment, std::string& From,
                             std::string& Subject, std::string& Recieved, std::string& Body,
                             std::string& MessageHeader, std::string& Recipient) {
  std::vector<std::string> lines;
  try {
    lines = readLines(checkedPath(PostOffice, Username, Password, RelativeFolderPath, MessageID));
  } catch (const MailMessageError&) {
    return;
  }
  size_t next = 0;
  while (next < lines.size()) {
    const std::string& line = lines[next++];
    if (line.empty()) break;
    MessageHeader += line + "\r\n";
  }
  Recipient = field(MessageHeader, "To: ");
  Importance = field(MessageHeader, "Importance: ");
  FlagStatus = field(MessageHeader, "X-Priority: ");
  const std::string contentType = field(MessageHeader, "Content-Type: ");
  Attachment = lower(contentType) != "text/plain;";
  From = field(MessageHeader, "From: ");
  Subject = field(MessageHeader, "Subject: ");
  Recieved = field(MessageHeader, "Date: ");

  std::string body;
  if (contentType == "multipart/mixed;") {
    const std::string boundary = getTextBetween(lower(MessageHeader), "boundary=\"", "\"");
    // An unquoted boundary names no part.
    while (!boundary.empty() && next < lines.size()) {
      if (lower(lines[next++]).find(boundary) == std::string::npos) continue;
      std::string partHeader;
      while (next < lines.size()) {
        const std::string& line = lines[next++];
        if (line.empty()) break;
        partHeader += line + "\r\n";
      }
      if (lower(field(partHeader, "Content-Type: ")) != "text/plain;" ||
          !field(partHeader, "Content-Disposition: ").empty())
        continue;
      while (next < lines.size() && lower(lines[next]).find(boundary) == std::string::npos)
        body += lines[next++] + "\r\n";
      break;
    }
  } else {
    while (next < lines.size()) body += lines[next++] + "\r\n";
  }
  Body = body;
}

bool MailMessage::DeleteMessage(const std::string& PostOffice, const std::string& Username,
                                const std::string& Password, const std::string& RelativeFolderPath,
                                const std::string& MessageFileName) {
  const std::string path = checkedPath(PostOffice, Username, Password, RelativeFolderPath, MessageFileName);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || ::unlink(path.c_str()) != 0) {
    uint32_t code = zv::path::win32ErrorForPath(errno, path);
    throw MailMessageError(code, zv::path::errorText(code));
  }
  return true;
}

std::string MailMessage::GetMIMEBoundary() const { return "----=_NextPart_000_000B_01C0D501.82E05F40"; }

std::string MailMessage::FormatStringAsHTML(const std::string& InString) const {
  return replaced(InString, "\r\n", "<BR>");
}

std::string MailMessage::FormatHTMLAsString(const std::string& InString) const {
  return replaced(InString, "<BR>", "\r\n");
}

}  // namespace zv::language

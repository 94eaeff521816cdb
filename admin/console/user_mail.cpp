// Queue items of the console's own mail.
#include "admin/console/user_mail.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "admin/console/small_modules.h"
#include "common/charset.h"
#include "common/mail_text_routines.h"
#include "common/mime_composer.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

// Composes mail as text and places it in a queue folder as a message file and a command file.
// UserMailWriter::write drives a sending: it refuses line breaks in header texts, builds the body
// once, then gives each recipient a new id, header block and command file. writeQueueItem puts
// these on disk in a fixed order, and the command file's appearance under its final name completes
// the item. File errors travel through the path layer's last error and come out as the caller's
// error text.
constexpr char CRLF[] = "\r\n";

// An RFC 2047 "B" word list for text outside ASCII, split between whole
// UTF-8 characters so each word stays short; ASCII text as it is.
std::string headerText(std::string_view text) {
  if (zv::IsAscii(text)) return std::string(text);
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // 45 bytes become 60 base64 characters, and with the 12 characters of "=?UTF-8?B?" and "?=" a
    // word has 72, within the 75 that RFC 2047 allows.
    size_t end = std::min(text.size(), at + 45);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (end == at) end = std::min(text.size(), at + 45);
    // A line break and a space continue the header line. Readers drop the white space between
    // neighbouring encoded words, so the split does not show in the text.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + mailtext::base64Text(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

std::string charsetOf(bool ascii) { return ascii ? "\"US-ASCII\"" : "\"UTF-8\""; }
std::string encodingOf(bool ascii) { return ascii ? "7bit" : "8bit"; }

// Leaves out the blank line that ends a part's header, so each caller adds one CR LF before the
// content.
std::string textPartLines(const char* type, bool ascii) {
  return std::string("Content-type: text/") + type + "; charset=" + charsetOf(ascii) + CRLF +
         "Content-transfer-encoding: " + encodingOf(ascii) + CRLF;
}

// Each part begins with the line break that ends whatever came before it and does not end its own
// last line. The caller therefore has to write line breaks before the closing boundary. When
// encodeFile gives "", the part is still written, with its name and no content.
std::string attachmentParts(const UserMail& mail, const std::string& boundary,
                            const std::function<std::string(const std::string&)>& encodeFile) {
  std::string out;
  for (const std::string& path : mail.attachments) {
    // Only the file name goes into the mail, so the folders on the sender's machine stay out of
    // it.
    const std::string name = mail::quotedDisplayName(getFileNameFromPath(path));
    std::string encoded = encodeFile(path);
    // The part ends with the last base64 character; the closing lines follow.
    while (encoded.ends_with(CRLF)) encoded.resize(encoded.size() - 2);
    out += std::string(CRLF) + CRLF + "--" + boundary + CRLF + "Content-Type: application/octet-stream; name=" + name +
           CRLF + "Content-Transfer-Encoding: base64" + CRLF + "Content-Disposition: attachment;" + CRLF +
           "\tfilename=" + name + CRLF + CRLF + encoded;
  }
  return out;
}

// A new file of exactly this name, written whole and flushed; an existing
// one fails (lastError 80) and stays, a failed write leaves nothing.
bool createFlushed(const std::string& path, std::string_view data) {
  // O_EXCL makes the check for an existing name and the creation one step, so two writers cannot
  // both get the name. The mode lets only the owner read and write the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    zv::path::setLastError(zv::path::win32Error(errno));
    return false;
  }
  bool ok = zv::path::writeAll(fd, data) && ::fsync(fd) == 0;
  // Kept at once, because close and unlink below can change errno. An error from close counts only
  // when writing and flushing went well, so the first cause is the one reported.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(path.c_str());
    zv::path::setLastError(zv::path::win32Error(err));
  }
  return ok;
}

}  // namespace

std::string getMIMEBoundary() { return mailtext::newMimeBoundary(); }

std::string formatRFC822Date(time_t when) { return mail::formatRfc822Date(when); }

std::string getFileNameFromPath(std::string_view path) {
  size_t at = path.find_last_of("\\/");
  // Either separator counts, whichever comes last: "C:\docs/a.txt" gives "a.txt". A path that ends
  // in a separator gives "".
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string htmlToText(std::string_view html, bool plain) { return mailtext::htmlToText(html, plain); }

bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The block ends after X-Mailer without a blank line, because the body either adds MIME header
// lines or opens with the blank line itself. The recipient appears nowhere in it, only in the
// command file. Received and Date use the same time.
std::string buildUserMailHeaders(const UserMail& mail, const std::string& localDomain,
                                 const std::string& postoffice, const std::string& itemId, time_t now) {
  // Without a display name the address stands bare. An ASCII name is quoted, while other names
  // become encoded words outside quotes, since RFC 2047 does not allow them inside a quoted
  // string.
  std::string from = "From: ";
  if (mail.displayName.empty()) from += mail.from;
  else if (zv::IsAscii(mail.displayName)) from += mail::quotedDisplayName(mail.displayName) + " <" + mail.from + ">";
  else from += headerText(mail.displayName) + " <" + mail.from + ">";
  return "Received: by " + localDomain + " with Zelvane; " + formatRFC822Date(now) + CRLF + "Message-ID: <" + itemId +
         "@" + postoffice + ">" + CRLF + from + CRLF + "To: \"Mail User\"" + CRLF + "Subject: " +
         headerText(mail.subject) + CRLF + "Date: " + formatRFC822Date(now) + CRLF + "X-Mailer: Zelvane Server 1.00" +
         CRLF;
}

std::string buildUserMailBody(const UserMail& mail, const std::function<std::string(const std::string&)>& encodeFile) {
  const bool ascii = zv::IsAscii(mail.message);
  const bool attached = !mail.attachments.empty();
  if (!attached && !mail.html) {
    // The CR LF in front is the blank line that ends the header block; the other forms first add
    // header lines of their own.
    if (ascii) return CRLF + mail.message;
    // Eight-bit text needs its MIME lines to say what it is.
    return std::string("MIME-Version: 1.0") + CRLF + "Content-Type: text/plain; charset=" + charsetOf(false) + CRLF +
           "Content-Transfer-Encoding: 8bit" + CRLF + CRLF + mail.message;
  }
  // Only HTML needs a derived plain version; a plain message with attachments goes in as typed
  // further down.
  const std::string plain = mail.html ? htmlToText(mail.message, true) : std::string();
  const std::string b = getMIMEBoundary();
  std::string out = std::string("MIME-Version: 1.0") + CRLF + "Content-Type: multipart/" +
                    (attached ? "mixed;" : "alternative;") + CRLF + "\tboundary=\"" + b + "\"" + CRLF + CRLF;
  if (!attached) {
    // Plain text comes before HTML because multipart/alternative lists its versions from the
    // simplest to the preferred one, and readers show the last they can handle.
    out += "--" + b + CRLF + textPartLines("plain", ascii) + CRLF + plain + CRLF + CRLF;
    out += "--" + b + CRLF + textPartLines("html", ascii) + CRLF + mail.message + CRLF + CRLF;
    out += "--" + b + "--" + CRLF;
    return out;
  }
  out += "--" + b + CRLF;
  if (mail.html) {
    // The inner multipart needs a boundary of its own, or its closing line would end the outer one
    // before the attachments.
    const std::string c = getMIMEBoundary();
    out += "Content-type: multipart/alternative; boundary=\"" + c + "\"" + CRLF + CRLF;
    out += "--" + c + CRLF + textPartLines("plain", ascii) + CRLF + plain + CRLF + CRLF;
    out += "--" + c + CRLF + textPartLines("html", ascii) + CRLF + mail.message + CRLF + CRLF;
    out += "--" + c + "--" + CRLF + CRLF;
  } else {
    out += textPartLines("plain", ascii) + CRLF + mail.message;
  }
  out += attachmentParts(mail, b, encodeFile);
  // The last attachment ends without a line break, so these put the closing boundary at the start
  // of a line.
  out += std::string(CRLF) + CRLF + "--" + b + "--" + CRLF;
  return out;
}

// MessageID has to name the file that writeQueueItem creates under Messages, so both add ".MAI" to
// the same id.
std::string userMailCommandFile(const std::string& itemId, const std::string& postoffice,
                                const std::string& mailbox, const std::string& from, time_t now) {
  return std::string("CommandType=NORMAL") + CRLF + "Recipients=[SF:" + postoffice + "/" + mailbox + "]" + CRLF +
         "Sender=[SMTP:" + from + "]" + CRLF + "Retries=0" + CRLF + "TimeAcquired=" +
         std::to_string(static_cast<long long>(now)) + CRLF + "MessageID=" + itemId + ".MAI" + CRLF +
         "Priority=Normal" + CRLF + "Status=UnDelivered" + CRLF;
}

// messageName is written as given: "1.MAI" yields "MessageID=1.MAI". Unlike userMailCommandFile,
// nothing is added to it, so the caller passes the ending too.
std::string forwardCommandFile(const std::string& to, const std::string& from, const std::string& messageName,
                               time_t now) {
  return std::string("CommandType=NORMAL") + CRLF + "Recipients=[SMTP:" + to + "]" + CRLF + "Sender=[SMTP:" + from +
         "]" + CRLF + "Retries=0" + CRLF + "TimeAcquired=" + std::to_string(static_cast<long long>(now)) + CRLF +
         "MessageID=" + messageName + CRLF + "Priority=Normal" + CRLF + "Status=UnDelivered" + CRLF;
}

std::string postofficeInboundFolder(const std::string& connectorRoot) {
  // An empty root must not become a relative "SF/Inbound". The "" returned here is what
  // writeQueueItem refuses with its own message.
  if (connectorRoot.empty()) return "";
  return zv::path::resolve(zv::path::join(zv::path::toNative(connectorRoot), "SF/Inbound"));
}

bool writeQueueItem(const std::string& queueFolder, const std::string& itemId, std::string_view message,
                    std::string_view command, std::string& error,
                    const std::function<bool(const std::string& temporary)>& beforeRename) {
  // Reads the last error at the moment it is called, so it comes straight after the failed step
  // and before any cleanup.
  auto fail = [&](const std::string& what) {
    error = what + ": " + zv::path::errorText(zv::path::lastError());
    return false;
  };
  if (queueFolder.empty()) {
    error = "The connector root directory is not set.";
    return false;
  }
  const std::string messages = zv::path::resolve(zv::path::join(queueFolder, "Messages"));
  if (!zv::path::createDirectories(messages)) return fail(messages);
  // The names are made here (never looked up without regard to case, which
  // would read the whole queue folder for every item).
  const std::string name = itemId + ".MAI";
  const std::string messageFile = zv::path::join(messages, name);
  const std::string commandFile = zv::path::join(queueFolder, name);
  // Nothing needs removing when this fails: createFlushed deletes its own unfinished file, and a
  // file that already had the name belongs to another item.
  if (!createFlushed(messageFile, message)) return fail(messageFile);
  // Hidden from every listing until it is whole, and no *.MAI meanwhile.
  const std::string temporary = zv::path::temporaryFileName(queueFolder, ".", itemId + ".cmd");
  // From here on the message file is this item's own, so each failure below removes it; otherwise
  // a message without a command file would stay behind.
  if (!createFlushed(temporary, command)) {
    fail(temporary);
    ::unlink(messageFile.c_str());
    return false;
  }
  if (beforeRename && !beforeRename(temporary)) {
    ::unlink(temporary.c_str());
    ::unlink(messageFile.c_str());
    error = "Stopped before the command file was placed.";
    return false;
  }
  // A link never replaces: a command file of that name stays as it is.
  const int placed = ::link(temporary.c_str(), commandFile.c_str());
  // Saved before the unlink, which can overwrite it. The temporary name goes whether or not the
  // link worked; after success the same file lives on under the command file's name.
  const int err = errno;
  ::unlink(temporary.c_str());
  if (placed != 0) {
    zv::path::setLastError(zv::path::win32Error(err));
    fail(commandFile);
    ::unlink(messageFile.c_str());
    return false;
  }
  return true;
}

UserMailWriter::UserMailWriter(UserMail mail, std::string queueFolder, std::string localDomain,
                               FileEncoder encodeFile)
    : mail_(std::move(mail)),
      queueFolder_(std::move(queueFolder)),
      localDomain_(std::move(localDomain)),
      encodeFile_(std::move(encodeFile)) {}

bool UserMailWriter::write(const std::string& postoffice, const std::string& mailbox, std::string& error) {
  // A line break would end a header line and start one of its own.
  if (holdsLineBreak(mail_.subject) || holdsLineBreak(mail_.displayName)) {
    error = "The subject and the display name must be on one line.";
    return false;
  }
  // Attachments are encoded on the first copy only, so later copies carry the same body and
  // boundaries even if a file has changed since.
  if (!built_) {
    body_ = buildUserMailBody(mail_, encodeFile_);
    built_ = true;
  }
  // A new id for each copy keeps the file names in the queue apart and gives every copy its own
  // Message-ID.
  const std::string id = createGUIDString();
  // Read once, so the header dates and TimeAcquired of a copy agree.
  const time_t now = time(nullptr);
  const std::string message = buildUserMailHeaders(mail_, localDomain_, postoffice, id, now) + body_;
  if (!writeQueueItem(queueFolder_, id, message, userMailCommandFile(id, postoffice, mailbox, mail_.from, now), error,
                      beforeRename))
    return false;
  // Counts only copies whose command file was placed, so after a failure written() still tells how
  // many went out.
  ++written_;
  return true;
}

}  // namespace zv::console

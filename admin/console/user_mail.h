// Mail the console writes straight into the postoffice connector's inbound
// queue (<Connector Root Directory>/SF/Inbound): the messages of "Email
// Users", composed here byte for byte, and copies of Inbox messages that
// "Forward Email" sends on. Each item is <queue>/Messages/<id>.MAI and the
// command file <queue>/<id>.MAI; the message is written whole and flushed
// before the command file, and the command file is written under a hidden
// temporary name (not *.MAI) and renamed, so the connector never sees half
// an item.
//
// Composition:
//   buildUserMailHeaders  Received, Message-ID <id@postoffice>, From (with a
//                         quoted display name: '"' and '\' escaped), To
//                         "Mail User", Subject, Date, X-Mailer; each line
//                         ends with CR LF
//   buildUserMailBody     what follows the header block: the plain text
//                         alone, or MIME (plain and HTML alternatives,
//                         base64 attachments); built once per sending
// Texts in ASCII keep the bytes above; a subject or display name outside
// ASCII is an RFC 2047 UTF-8 word, a body outside ASCII says charset
// "UTF-8" (8bit) where it would say "US-ASCII" (7bit).
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::console {

struct UserMail {
  std::string from;         // the sender's address, trimmed
  std::string displayName;  // "" for none
  std::string subject;
  std::string message;  // the text as typed (HTML when html is set)
  bool html = false;
  std::vector<std::string> attachments;  // paths, in list order
};

// "--=_NextPart_000_000B_" + 8 + "." + 8 upper-case hexadecimal digits.
std::string getMIMEBoundary();
// "Wed, 7 Jan 2026 08:03:09 +0530" in this machine's local time.
std::string formatRFC822Date(time_t when);
// The text after the last "\" or "/"; all of it when there is none.
std::string getFileNameFromPath(std::string_view path);
// The plain text of an HTML body; with plain false CR LF become "<BR>".
std::string htmlToText(std::string_view html, bool plain);
// A subject or display name that would break the header block.
bool holdsLineBreak(std::string_view text);

std::string buildUserMailHeaders(const UserMail& mail, const std::string& localDomain,
                                 const std::string& postoffice, const std::string& itemId, time_t now);
// encodeFile: a file's base64 in 76-character lines ("" when unreadable).
std::string buildUserMailBody(const UserMail& mail, const std::function<std::string(const std::string&)>& encodeFile);
// The command file of a copy for [SF:postoffice/mailbox].
std::string userMailCommandFile(const std::string& itemId, const std::string& postoffice,
                                const std::string& mailbox, const std::string& from, time_t now);
// The command file of a forwarded message (messageName: the Inbox file's name).
std::string forwardCommandFile(const std::string& to, const std::string& from, const std::string& messageName,
                               time_t now);

// <root>/SF/Inbound as it is on disk ("" for an empty root).
std::string postofficeInboundFolder(const std::string& connectorRoot);

// Writes one item into the queue folder (made when missing): the message
// as a new file, then the command file. beforeRename, when set, is called
// once the command file is complete under its temporary name; false from it
// stops the item there (as a crash would), and nothing of it is left. An
// existing name fails. False with error set on failure, nothing left.
bool writeQueueItem(const std::string& queueFolder, const std::string& itemId, std::string_view message,
                    std::string_view command, std::string& error,
                    const std::function<bool(const std::string& temporary)>& beforeRename = {});

// The copies of one sending: the body built once (on the first copy), the
// header block and the command file for each recipient.
class UserMailWriter {
 public:
  using FileEncoder = std::function<std::string(const std::string&)>;
  UserMailWriter(UserMail mail, std::string queueFolder, std::string localDomain, FileEncoder encodeFile);
  // One copy for [SF:postoffice/mailbox]; false with error set.
  bool write(const std::string& postoffice, const std::string& mailbox, std::string& error);
  int written() const { return written_; }
  // For a test: called as writeQueueItem's beforeRename.
  std::function<bool(const std::string&)> beforeRename;

 private:
  UserMail mail_;
  std::string queueFolder_, localDomain_;
  FileEncoder encodeFile_;
  std::string body_;
  bool built_ = false;
  int written_ = 0;
};

}  // namespace zv::console

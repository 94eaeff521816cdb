// MailMessage: reads a message file stored in a mailbox folder of this
// machine's message store — its main header fields, its header block and
// its plain-text body — deletes such a file, and converts line breaks
// between plain text and HTML. Nothing in the language tool creates it;
// its public methods are its whole interface.
//
// A message file is <postoffice directory>/MAILROOT/<mailbox><folder>/<file>
// (the folder given with its leading separator, "\Inbox"). Every call that
// names one checks the mailbox's login and password through the login
// front first, and takes only plain names for the postoffice, the mailbox,
// each folder component and the file, so the path stays below the mail
// root. The header block is the lines before the first empty line (or the
// whole file when it has none); a header value is what follows the first
// occurrence of its marker ("Subject: ") up to the line end.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zv::language {

// What GetMessageDetails and DeleteMessage raise: a Win32-style code (2 a
// missing file, 3 a missing folder, 5 a refused login, 123 a refused name)
// and its text.
class MailMessageError : public std::runtime_error {
 public:
  MailMessageError(uint32_t number, const std::string& text) : std::runtime_error(text), number(number) {}
  uint32_t number;
};

class MailMessage {
 public:
  // Does nothing.
  void SaveMessage(const std::string& PostOffice, const std::string& Username, const std::string& Password,
                   const std::string& RelativeFolderPath, const std::string& MessageContents);
  // Throws MailMessageError.
  void GetMessageDetails(const std::string& PostOffice, const std::string& Username, const std::string& Password,
                         const std::string& RelativeFolderPath, const std::string& MessageID, std::string& Importance,
                         std::string& FlagStatus, bool& Attachment, std::string& From, std::string& Subject,
                         std::string& Recieved);
  // Raises nothing: it ends at the first failure, with the outputs set so
  // far. MessageHeader is appended to.
  void GetMessage(const std::string& PostOffice, const std::string& Username, const std::string& Password,
                  const std::string& RelativeFolderPath, const std::string& MessageID, std::string& Importance,
                  std::string& FlagStatus, bool& Attachment, std::string& From, std::string& Subject,
                  std::string& Recieved, std::string& Body, std::string& MessageHeader, std::string& Recipient);
  // True; throws MailMessageError.
  bool DeleteMessage(const std::string& PostOffice, const std::string& Username, const std::string& Password,
                     const std::string& RelativeFolderPath, const std::string& MessageFileName);
  std::string GetMIMEBoundary() const;
  // Every CR LF becomes "<BR>".
  std::string FormatStringAsHTML(const std::string& InString) const;
  // Every "<BR>" (upper case only) becomes CR LF.
  std::string FormatHTMLAsString(const std::string& InString) const;
};

}  // namespace zv::language

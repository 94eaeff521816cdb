// MIME through APPEND and FETCH: the input is a message. The MIME reader
// parses it from a file, and the body structures, the envelope, each part's
// section ranges and header field filters are rendered from what it found;
// then a conversation APPENDs it to an empty Inbox and FETCHes it back
// whole, by its structure, by every part found and in pieces, and searches
// its text.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "fuzz/imap_conversation.h"
#include "services/imap/fetch_render.h"
#include "services/imap/message_view.h"
#include "services/imap/mime_structure.h"
#include "services/imap/tests/imap_test_support.h"
#include "testsupport/files.h"

namespace {

constexpr size_t kMostSections = 48;

// The section names of the parts found, in IMAP's numbering.
void collectSections(const zv::imap::MimeEntity& entity, const std::string& prefix, std::vector<std::string>& out) {
  if (out.size() >= kMostSections) return;
  if (entity.Multipart) {
    for (size_t i = 0; i < entity.Children.size() && out.size() < kMostSections; ++i) {
      const std::string name = prefix + std::to_string(i + 1);
      out.push_back(name);
      collectSections(entity.Children[i], name + ".", out);
    }
  } else if (prefix.empty()) {
    out.push_back("1");
  }
  if (entity.Message) collectSections(*entity.Message, prefix.empty() ? "" : prefix, out);
}

std::string messagePath() { return imaptest::HomePath("fuzz-message.MAI"); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zv::fuzz::PrepareImapInstallation();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  testsupport::WriteBytes(messagePath(), message);
  std::vector<std::string> sections;
  for (bool headerOnly : {true, false}) {
    zv::imap::MimeMessage parsed;
    if (!zv::imap::ParseMimeMessage(messagePath(), headerOnly, parsed)) continue;
    zv::imap::RenderEnvelope(parsed.Root.Envelope);
    zv::imap::RenderBodyStructure(parsed.Root, false);
    zv::imap::RenderBodyStructure(parsed.Root, true);
    if (headerOnly) continue;
    collectSections(parsed.Root, "", sections);
    zv::imap::MessageView view;
    if (!view.open(messagePath())) continue;
    for (const std::string& part : sections) {
      for (const char* suffix : {"", ".MIME", ".HEADER", ".TEXT", ".HEADER.FIELDS (FROM SUBJECT)"}) {
        const zv::imap::SectionRange range = zv::imap::ResolveSection(parsed, part + suffix);
        if (range.Found && range.FilterFields)
          zv::imap::FilterHeaderFields(view, range.Start, range.End, range.FieldNames, range.NotFields, 65536);
      }
    }
    for (const char* section : {"", "HEADER", "TEXT", "HEADER.FIELDS.NOT (TO)"}) {
      const zv::imap::SectionRange range = zv::imap::ResolveSection(parsed, section);
      if (range.Found && range.FilterFields)
        zv::imap::FilterHeaderFields(view, range.Start, range.End, range.FieldNames, range.NotFields, 65536);
    }
  }

  std::string parts;
  for (const std::string& part : sections) parts += " BODY.PEEK[" + part + "] BODY.PEEK[" + part + ".MIME]";
  const std::string conversation =
      std::string(zv::fuzz::kImapLogin) + "b SELECT INBOX\r\n" + "c APPEND INBOX (\\Flagged) {" +
      std::to_string(message.size()) + "+}\r\n" + message + "\r\n" + "d NOOP\r\n" +
      "e FETCH 1 (FLAGS RFC822.SIZE ENVELOPE BODY BODYSTRUCTURE INTERNALDATE)\r\n" +
      "f FETCH 1 (BODY.PEEK[] BODY.PEEK[HEADER] BODY.PEEK[TEXT]<3.40> RFC822.HEADER)\r\n" +
      "g UID FETCH 1:* (UID" + parts + " BODY.PEEK[HEADER.FIELDS (FROM TO SUBJECT)])\r\n" +
      "h SEARCH TEXT \"a\" HEADER Subject \"e\"\r\n" + "i FETCH 1 (RFC822 BODY[1.TEXT])\r\n" + "j LOGOUT\r\n";
  zv::fuzz::ResetImapMailbox(false);
  zv::fuzz::RunImapConversation(conversation);
  return 0;
}

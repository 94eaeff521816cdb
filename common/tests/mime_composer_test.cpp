// The Message sender's text, byte for byte: the language tool's seven body
// forms and the send tool's forms A to D with their header lines and the
// end of the data, quoted display and attachment names, base64 lines,
// Date zones, recipient lists and the reading of reply codes.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/mail_message.h"
#include "common/mail_text_routines.h"
#include "common/mime_composer.h"
#include "common/smtp_message_client.h"

namespace zv::mail {
namespace {

const std::string B = "--=_NextPart_000_000B_AAAAAAAA.BBBBBBBB";
const std::string P = "--=_NextPart_000_000B_CCCCCCCC.DDDDDDDD";
const std::string kDate = "Mon, 5 Jan 2026 08:03:09 +0000";
const std::string kId = "0123456789ABCDEF0123456789ABCDEF.MAI";
const std::string TPlain = "Content-type: text/plain; charset=\"US-ASCII\"\r\nContent-transfer-encoding: 7bit\r\n\r\n";
const std::string THtml = "Content-type: text/html; charset=\"US-ASCII\"\r\nContent-transfer-encoding: 7bit\r\n\r\n";

MessageContent basic() {
  MessageContent m;
  m.mailFrom = "tool@example.test";
  m.mailTo = "ann@example.test";
  m.subject = "Tokens";
  m.messageBody = "Body text";
  m.heloDomain = "host.example.test";
  return m;
}

std::string encodeName(const std::string& path) { return "ENC(" + path + ")"; }

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// What goes over the wire after DATA: header, body, transparency, the end.
std::string dataText(const ComposerRules& rules, const MessageContent& m) {
  std::string boundary = B;
  std::string text = buildHeader(rules, m, boundary, kDate, kId) + buildBody(rules, m, B, P, encodeName);
  return mailtext::smtpTransparent(text) + ".\r\n";
}

TEST(MimeComposer, BodyFormsOfEachProfileWithTheEndOfTheData) {
  const ComposerRules& master = masterProfile().composer;
  const ComposerRules& tool = sendToolProfile().composer;
  const std::string html = "<p>Hi<br>there</p>";
  const std::string plainOfHtml = "Hi\r\nthere";
  const std::string mixed = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"" + B + "\"\r\n";
  const std::string alt = "MIME-Version: 1.0\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"" + B + "\"\r\n";
  const std::string A = "--" + P + "\r\n" + TPlain + plainOfHtml + "\r\n\r\n--" + P + "\r\n" + THtml + html + "\r\n\r\n";
  const std::string N = "--" + B + "\r\nContent-type: multipart/alternative; boundary=\"" + P + "\"\r\n\r\n" + A + "--" +
                        P + "--\r\n\r\n";
  auto part = [](const char* nameWord, const char* fileWord, const std::string& name, const std::string& path) {
    return std::string("Content-Type: application/octet-stream; ") + nameWord + "=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n\t" + fileWord + "=\"" +
           name + "\"\r\n\r\nENC(" + path + ")";
  };
  const std::string head = "From: <tool@example.test>\r\nTo: ann@example.test\r\nSubject: Tokens\r\nDate: " + kDate +
                           "\r\nX-Mailer: Zelvane\r\nMessage-ID: <" + kId + "@host.example.test>\r\n";
  struct Case {
    const char* what;
    const ComposerRules* rules;
    std::string contentType;
    bool mimeEncode;
    bool single;
    bool listed;
    std::string mimeLines;
    std::string data;  // after the header's empty line, to the end
  };
  const std::vector<Case> cases = {
      {"1 plain", &master, "", false, false, false, "", "Body text\r\n.\r\n"},
      {"2 single part", &master, "text/plain", true, false, false, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "--\r\n\r\n.\r\n"},
      {"3 alternative", &master, "text/html", false, false, false, alt,
       "--" + B + "\r\n" + TPlain + plainOfHtml + "\r\n\r\n--" + B + "\r\n" + THtml + html + "\r\n\r\n--" + B +
           "--\r\n\r\n.\r\n"},
      {"4 mixed with the one file", &master, "text/plain", false, true, false, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "\r\n" + part("Name", "filename", "one.txt", "/a/one.txt") +
           "\r\n\r\n--" + B + "--\r\n\r\n.\r\n"},
      {"5 nested alternative with the one file", &master, "text/html", false, true, false, mixed,
       N + "\r\n--" + B + "\r\n" + part("Name", "filename", "one.txt", "/a/one.txt") + "\r\n\r\n--" + B +
           "--\r\n\r\n\r\n.\r\n"},
      {"6 mixed with listed files", &master, "", false, true, true, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "\r\n" + part("name", "filename", "a.bin", "/a/a.bin") +
           "\r\n\r\n--" + B + "\r\n" + part("name", "filename", "b.bin", "/a/b.bin") + "\r\n\r\n--" + B +
           "--\r\n\r\n.\r\n"},
      {"7 nested alternative with listed files", &master, "text/html;", false, false, true, mixed,
       N + "\r\n\r\n--" + B + "\r\n" + part("name", "filename", "a.bin", "/a/a.bin") + "\r\n\r\n--" + B + "\r\n" +
           part("name", "filename", "b.bin", "/a/b.bin") + "\r\n\r\n--" + B + "--\r\n\r\n.\r\n"},
      {"plain with a content type", &master, "text/plain", false, false, false, "Content-Type: text/plain;\r\n",
       "Body text\r\n.\r\n"},
      // MIMEEncode without a content type still names its boundary.
      {"2 without a content type", &master, "", true, false, false, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "--\r\n\r\n.\r\n"},
      {"A", &tool, "text/plain", false, false, false, "Content-Type: text/plain\r\n", "Body text\r\n.\r\n"},
      // The tool's multipart/mixed without a file: form B with its boundary.
      {"B", &tool, "multipart/mixed", false, false, false, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "--\r\n\r\n.\r\n"},
      {"B, HTML", &tool, "text/html;", true, false, false, mixed,
       "--" + B + "\r\n" + THtml + html + "\r\n\r\n--" + B + "--\r\n\r\n.\r\n"},
      {"C", &tool, "multipart/mixed", false, true, false, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "\r\n" + part("Name", "FileName", "one.txt", "/a/one.txt") +
           "\r\n\r\n--" + B + "--\r\n\r\n.\r\n"},
      {"D", &tool, "multipart/mixed", false, true, true, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "\r\n" + part("name", "FileName", "a.bin", "/a/a.bin") +
           "\r\n\r\n--" + B + "\r\n" + part("name", "FileName", "b.bin", "/a/b.bin") + "\r\n\r\n--" + B +
           "--\r\n\r\n.\r\n"},
      // No alternative in the tool: an HTML body is one part labelled HTML.
      {"C, HTML", &tool, "text/html;", false, true, false, mixed,
       "--" + B + "\r\n" + THtml + html + "\r\n\r\n--" + B + "\r\n" + part("Name", "FileName", "one.txt", "/a/one.txt") +
           "\r\n\r\n--" + B + "--\r\n\r\n.\r\n"},
      {"A, HTML without ';'", &tool, "text/html", false, false, false, "Content-Type: text/html\r\n",
       html + "\r\n.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageContent m = basic();
    m.contentType = c.contentType;
    m.mimeEncode = c.mimeEncode;
    if (c.contentType.rfind("text/html", 0) == 0) m.messageBody = html;
    if (c.single) {
      m.attachmentFileName = "/a/one.txt";
      m.attachmentName = "one.txt";
    }
    if (c.listed) m.attachments = {{"/a/a.bin", "a.bin"}, {"/a/b.bin", "b.bin"}};
    EXPECT_EQ(dataText(*c.rules, m), head + c.mimeLines + "\r\n" + c.data);
  }
}

TEST(MimeComposer, AddedHeadersAndTheToolsOwnLines) {
  MessageContent m = basic();
  m.extraHeaders = "X-Mailer: Own\r\nMessage-Id: <own@x>\r\n";
  std::string boundary;
  const std::string master = buildHeader(masterProfile().composer, m, boundary, kDate, kId);
  EXPECT_EQ(master.find("X-Mailer: Zelvane"), std::string::npos);
  EXPECT_EQ(master.find("Message-ID: <" + kId), std::string::npos);
  // The tool writes its own lines in addition to the added ones.
  const std::string tool = buildHeader(sendToolProfile().composer, m, boundary, kDate, kId);
  EXPECT_NE(tool.find("X-Mailer: Zelvane\r\nMessage-ID: <" + kId + "@host.example.test>\r\nX-Mailer: Own\r\n"),
            std::string::npos)
      << tool;
}

// A crafted name stays inside its quotes or its parameter.
TEST(MimeComposer, DisplayAndAttachmentNamesAreQuoted) {
  struct NameCase {
    std::string name, quoted;
  };
  const std::vector<NameCase> names = {
      {"Ann Example", "\"Ann Example\""},
      {"Boss\" <boss@example.test>, \"", "\"Boss\\\" <boss@example.test>, \\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"x\\\"", "\"x\\\\\\\"\""},
  };
  for (const NameCase& c : names) EXPECT_EQ(quotedDisplayName(c.name), c.quoted) << c.name;

  MessageContent m = basic();
  m.mailFromDisplayName = "Boss\" <boss@example.test>, \"";
  m.mailTo = "ann@example.test;bob@example.test";
  m.mailToDisplayName = "Ann\\;\"Bob\"";
  std::string boundary;
  const std::string header = buildHeader(masterProfile().composer, m, boundary, kDate, kId);
  EXPECT_EQ(header.substr(0, header.find("Subject:")),
            "From: \"Boss\\\" <boss@example.test>, \\\"\" <tool@example.test>\r\n"
            "To: \"Ann\\\\\" <ann@example.test>, \r\n\t\"\\\"Bob\\\"\" <bob@example.test>\r\n");

  struct ParameterCase {
    const char* what;
    std::string value, written;
  };
  const std::string longName(100, 'n');
  const std::vector<ParameterCase> parameters = {
      {"plain", "report.pdf", "name=\"report.pdf\""},
      {"quote and backslash", "a\"b\\c.txt", "name=\"a\\\"b\\\\c.txt\""},
      {"a parameter of its own", "x.txt\"; name=\"evil.exe", "name=\"x.txt\\\"; name=\\\"evil.exe\""},
      {"8-bit, from UTF-8", "caf\xc3\xa9 \xe2\x82\xac.txt", "name*=windows-1252''caf%E9%20%80.txt"},
      {"8-bit byte as it is", "r\xe9sum\xe9.txt", "name*=windows-1252''r%E9sum%E9.txt"},
      {"tab", "a\tb", "name*=windows-1252''a%09b"},
      {"long", longName, "name*0=\"" + longName.substr(0, 60) + "\";\r\n\tname*1=\"" + longName.substr(60) + "\""},
      // A piece never ends inside a %XX.
      {"long and 8-bit", std::string(31, 'a') + std::string(20, '\xe9'),
       "name*0*=windows-1252''" + std::string(31, 'a') + repeat("%E9", 9) + ";\r\n\tname*1*=" + repeat("%E9", 11)},
  };
  for (const ParameterCase& c : parameters) EXPECT_EQ(mimeParameter("name", c.value), c.written) << c.what;
}

TEST(MimeComposer, Base64AtBelowAndAboveWholeLines) {
  struct Case {
    size_t bytes;
    std::vector<size_t> lines;  // characters per line
    bool endsWithLineEnd;
  };
  const std::vector<Case> cases = {
      {1, {4}, false},          {56, {76}, false},        {57, {76}, false},
      {58, {76, 4}, false},     {111, {76, 72}, false},   {113, {76, 76}, true},   {114, {76, 76}, true},
      {115, {76, 76, 4}, false}, {171, {76, 76, 76}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes(c.bytes, 'z');
    const std::string text = mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<size_t> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      lines.push_back((end == std::string::npos ? text.size() : end) - at);
      if (end == std::string::npos) break;
      at = end + 2;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, c.endsWithLineEnd);
  }
  EXPECT_EQ(mailtext::base64Lines(reinterpret_cast<const uint8_t*>("z"), 1), "eg==");
  // AUTH LOGIN's text is one line however long the name.
  EXPECT_EQ(mailtext::base64Text(std::string(200, 'u')).find_first_of("\r\n"), std::string::npos);
}

TEST(MimeComposer, DateZonesEastAndWestWithHalfHours) {
  const char* saved = getenv("TZ");
  const std::string before = saved != nullptr ? saved : "";
  struct Case {
    const char* tz;
    const char* date;
  };
  const time_t when = 1767600189;  // Mon, 5 Jan 2026 08:03:09 UTC
  const std::vector<Case> cases = {
      {"UTC0", "Mon, 5 Jan 2026 08:03:09 +0000"},
      {"<+0530>-5:30", "Mon, 5 Jan 2026 13:33:09 +0530"},
      {"<-0330>3:30", "Mon, 5 Jan 2026 04:33:09 -0330"},
      {"<+1030>-10:30", "Mon, 5 Jan 2026 18:33:09 +1030"},
      {"<-05>5", "Mon, 5 Jan 2026 03:03:09 -0500"},
      {"<+10>-10", "Mon, 5 Jan 2026 18:03:09 +1000"},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    EXPECT_EQ(formatRfc822Date(when), c.date) << c.tz;
  }
  if (saved != nullptr)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
}

TEST(MimeComposer, PlainTextOfAnHtmlBody) {
  struct Case {
    std::string html;
    bool keep;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"<p>Hi<br>there&nbsp;you</p>", true, "Hi\r\nthere you"},
      {"<P>Hi<BR/>there<br />again</P>", true, "Hi\r\nthere\r\nagain"},
      {"<p>one\r\ntwo</p>", true, "onetwo"},  // the source's line ends mean nothing
      {"<html><head><title>Page</title><style>p {}</style><script>x()</script></head><body>Body</body>", true,
       "Body"},
      {"<table><tr><td>a</td><TD>b</td></tr></table><div>c</div><ul><li>d</ul>", true,
       "\r\na\r\nb\r\nc\r\nd"},
      {"<link rel=x><b>bold</b> &NBSP;x", true, "bold  x"},
      {"a<br>b", false, "a<BR>b"},
      {"unclosed <b", true, "unclosed "},
  };
  for (const Case& c : cases) EXPECT_EQ(mailtext::htmlToText(c.html, c.keep), c.text) << c.html;
}

TEST(MimeComposer, RecipientLists) {
  using List = std::vector<std::string>;
  struct Case {
    std::string list;
    bool trim;
    List recipients;
  };
  std::string sixty;
  for (int i = 1; i <= 60; ++i) sixty += (i > 1 ? ";" : "") + std::string("U") + std::to_string(i) + "@x.test";
  List fifty;
  for (int i = 1; i <= 50; ++i) fifty.push_back("u" + std::to_string(i) + "@x.test");
  const std::vector<Case> cases = {
      {"Ann@X.test;bob@x.test;ANN@x.test", false, {"ann@x.test", "bob@x.test"}},
      {"ann@x.test; bob@x.test", false, {"ann@x.test", " bob@x.test"}},
      {"ann@x.test; bob@x.test", true, {"ann@x.test", "bob@x.test"}},
      {"ann@x.test,Bob@x.test", false, {"ann@x.test", "bob@x.test"}},
      {"ann@x.test;;bob@x.test;", false, {"ann@x.test", "bob@x.test"}},
      {"a,b@x.test;c@x.test", false, {"a,b@x.test", "c@x.test"}},
      {sixty, false, fifty},
  };
  for (const Case& c : cases) EXPECT_EQ(mailtext::recipientList(c.list, c.trim), c.recipients) << c.list;
  // Only the first fifty entries are looked at, repeats included.
  std::string repeats;
  for (int i = 0; i < 50; ++i) repeats += "a@x.test;";
  EXPECT_EQ(mailtext::recipientList(repeats + "b@x.test", false), List{"a@x.test"});
}

TEST(MimeComposer, ReplyCodesOpenTheirLines) {
  using smtpclient::pickCode;
  using smtpclient::takeReply;
  const char* rcpt = "250,251,550,551,552,553,450,451,452,500,501,503,421";
  struct Case {
    const char* what;
    std::string text;
    size_t taken;  // 0: not whole yet
    std::string code;
  };
  const std::vector<Case> cases = {
      {"one line", "250 OK\r\n", 8, "250"},
      {"code alone", "250\r\n", 5, "250"},
      {"not yet ended", "250 OK", 0, ""},
      {"a piece of a code", "25", 0, ""},
      {"continued, not yet whole", "250-first\r\n", 0, ""},
      {"multi-line", "250-first\r\n250 last\r\n", 21, "250"},
      {"a code inside the text", "550 no user 2501 here\r\n", 23, "550"},
      {"250 inside a refusal's lines", "550-5.1.1 2501\r\n550 unknown\r\n", 29, "550"},
      {"the list decides between lines", "421-later\r\n250 OK\r\n", 19, "250"},
      {"a code outside the list", "252 cannot verify\r\n", 19, ""},
      {"four digits are no code", "2500 x\r\n250 OK\r\n", 16, "250"},
      {"a line without a code", "hello\r\n250 OK\r\n", 15, "250"},
      {"LF alone", "250 OK\n", 7, "250"},
      {"the next reply stays", "250 OK\r\n354 go\r\n", 8, "250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lineCodes;
    EXPECT_EQ(takeReply(c.text, lineCodes), c.taken);
    EXPECT_EQ(pickCode(lineCodes, rcpt), c.code);
  }
}

}  // namespace
}  // namespace zv::mail

// The message text: header lines, address lists, the MIME cases, boundaries,
// base64 lines and the transparency of the data, byte for byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/webmail/message_text.h"
#include "common/mail_text_routines.h"

namespace zv::webmail {
namespace {

const std::string B = "--=_NextPart_000_000B_AAAAAAAA.BBBBBBBB";
const std::string P = "--=_NextPart_000_000B_CCCCCCCC.DDDDDDDD";
const std::string kDate = "Thu, 17 Dec 2026 08:00:00 +0000";
const std::string kId = "0123456789ABCDEF0123456789ABCDEF.MAI";

const std::string TPlain = "Content-type: text/plain; charset=\"US-ASCII\"\r\nContent-transfer-encoding: 7bit\r\n\r\n";
const std::string THtml = "Content-type: text/html; charset=\"US-ASCII\"\r\nContent-transfer-encoding: 7bit\r\n\r\n";

MessageContent basic() {
  MessageContent m;
  m.mailFrom = "web@example.test";
  m.mailTo = "ann@example.test";
  m.subject = "Hello";
  m.messageBody = "Body text";
  m.heloDomain = "host.example.test";
  return m;
}

std::string encodeName(const std::string& path) { return "ENC(" + path + ")"; }

std::string headerOf(const MessageContent& m, std::string& boundary) { return buildHeader(m, boundary, kDate, kId); }

TEST(MessageText, PlainMessageHasNoMimeLinesAndTheBodyUnchanged) {
  MessageContent m = basic();
  std::string boundary;
  EXPECT_EQ(headerOf(m, boundary),
            "From: <web@example.test>\r\nTo: ann@example.test\r\nSubject: Hello\r\nDate: " + kDate +
                "\r\nX-Mailer: Zelvane\r\nMessage-ID: <" + kId + "@host.example.test>\r\n\r\n");
  EXPECT_TRUE(boundary.empty());
  EXPECT_EQ(buildBody(m, B, P, encodeName), "Body text\r\n");
}

TEST(MessageText, AddressListsDisplayNamesAndAddedHeaders) {
  MessageContent m = basic();
  m.mailFromDisplayName = "Web Page";
  m.mailTo = " ann@example.test ; bob@example.test";
  m.mailToDisplayName = "Ann A";
  m.mailCC = "cy@example.test;dee@example.test";
  m.mailCCDisplayName = ";Dee D";
  m.extraHeaders = "X-MAILER: Own\r\nMessage-Id: <own@x>\r\n";
  std::string boundary;
  EXPECT_EQ(headerOf(m, boundary),
            "From: \"Web Page\" <web@example.test>\r\n"
            "To: \"Ann A\" <ann@example.test>, \r\n\tbob@example.test\r\n"
            "CC: cy@example.test, \r\n\t\"Dee D\" <dee@example.test>\r\n"
            "Subject: Hello\r\nDate: " + kDate + "\r\n"
            "X-MAILER: Own\r\nMessage-Id: <own@x>\r\n\r\n");
}

TEST(MessageText, ContentTypeLineWhenItIsNotExactlyHtml) {
  MessageContent m = basic();
  m.contentType = "Text/HTML";
  std::string boundary;
  std::string header = headerOf(m, boundary);
  EXPECT_NE(header.find("\r\nContent-Type: Text/HTML;\r\n\r\n"), std::string::npos) << header;
  EXPECT_EQ(header.find("MIME-Version"), std::string::npos);
  EXPECT_EQ(buildBody(m, B, P, encodeName), "Body text\r\n");
}

// Every row of the body table, with the header's MIME lines.
TEST(MessageText, MimeCasesOfTheBody) {
  const std::string mixed = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"" + B + "\"\r\n";
  const std::string alt =
      "MIME-Version: 1.0\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"" + B + "\"\r\n";
  const std::string html = "<p>Hi<br>there&nbsp;you</p>";
  const std::string plainOfHtml = "Hi\r\nthere you";
  const std::string A = "--" + P + "\r\n" + TPlain + plainOfHtml + "\r\n\r\n--" + P + "\r\n" + THtml + html +
                        "\r\n\r\n";
  const std::string N = "--" + B + "\r\nContent-type: multipart/alternative; boundary=\"" + P + "\"\r\n\r\n" + A +
                        "--" + P + "--\r\n\r\n";
  const std::string S = "Content-Type: application/octet-stream; Name=\"one.txt\"\r\n"
                        "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                        "\tfilename=\"one.txt\"\r\n\r\nENC(/a/one.txt)";
  auto L = [](const std::string& name, const std::string& path) {
    return "Content-Type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n\tfilename=\"" + name +
           "\"\r\n\r\nENC(" + path + ")";
  };
  struct Case {
    const char* what;
    std::string contentType;
    bool mimeEncode;
    bool single;
    bool listed;
    std::string mimeLines;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"MIME-encoded plain", "", true, false, false, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "--\r\n\r\n"},
      {"MIME-encoded HTML", "text/html;", true, false, false, mixed,
       "--" + B + "\r\n" + THtml + html + "\r\n\r\n--" + B + "--\r\n\r\n"},
      {"HTML without ';'", "text/html", false, false, false, alt,
       "--" + B + "\r\n" + TPlain + plainOfHtml + "\r\n\r\n--" + B + "\r\n" + THtml + html + "\r\n\r\n--" + B +
           "--\r\n\r\n"},
      {"single attachment", "", false, true, false, mixed,
       "--" + B + "\r\n" + TPlain + "Body text\r\n\r\n--" + B + "\r\n" + S + "\r\n\r\n--" + B + "--\r\n\r\n"},
      {"single attachment, HTML", "text/html;", false, true, false, mixed,
       N + "\r\n--" + B + "\r\n" + S + "\r\n\r\n--" + B + "--\r\n\r\n\r\n"},
      {"listed attachments", "", false, true, true, mixed,
       "--" + B + "\r\n" + TPlain + "Body text" + "\r\n\r\n--" + B + "\r\n" + L("a.bin", "/a/a.bin") +
           "\r\n\r\n--" + B + "\r\n" + L("b.bin", "/a/b.bin") + "\r\n\r\n--" + B + "--\r\n\r\n"},
      {"listed attachments, HTML", "text/html", false, false, true, mixed,
       N + "\r\n\r\n--" + B + "\r\n" + L("a.bin", "/a/a.bin") + "\r\n\r\n--" + B + "\r\n" +
           L("b.bin", "/a/b.bin") + "\r\n\r\n--" + B + "--\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageContent m = basic();
    m.contentType = c.contentType;
    m.mimeEncode = c.mimeEncode;
    if (isHtml(m)) m.messageBody = html;
    if (c.single) {
      m.attachmentFileName = "/a/one.txt";
      m.attachmentName = "one.txt";
    }
    if (c.listed) m.attachments = {{"/a/a.bin", "a.bin"}, {"/a/b.bin", "b.bin"}};
    std::string boundary = B;
    std::string header = headerOf(m, boundary);
    EXPECT_EQ(boundary, B);
    const std::string tail = "Message-ID: <" + kId + "@host.example.test>\r\n";
    size_t at = header.find(tail);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(header.substr(at + tail.size()), c.mimeLines + "\r\n");
    EXPECT_EQ(buildBody(m, B, P, encodeName), c.body);
  }
}

TEST(MessageText, NewBoundariesAreDistinctAndOfTheirForm) {
  std::string a = mailtext::newMimeBoundary();
  std::string b = mailtext::newMimeBoundary();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 22u + 17u);
  EXPECT_EQ(a.rfind("--=_NextPart_000_000B_", 0), 0u);
  EXPECT_EQ(a[30], '.');
  MessageContent m = basic();
  m.mimeEncode = true;
  std::string boundary;
  std::string header = headerOf(m, boundary);
  EXPECT_EQ(boundary.rfind("--=_NextPart_000_000B_", 0), 0u);
  EXPECT_NE(header.find("boundary=\"" + boundary + "\""), std::string::npos);
}

TEST(MessageText, SmallRoutines) {
  EXPECT_EQ(mailtext::countFields("a;b;c", ';'), 3);
  EXPECT_EQ(mailtext::countFields(std::string(80, ';'), ';'), 50);
  EXPECT_EQ(mailtext::getField("a;b;c", ';', 2), "b");
  EXPECT_EQ(mailtext::getField("a;b", ';', 3), "");
  EXPECT_EQ(mailtext::uniqueAddresses("A@x.test;b@x.test; a@X.test;;c@x.test"),
            (std::vector<std::string>{"a@x.test", "b@x.test", "c@x.test"}));
  EXPECT_EQ(mailtext::uniqueAddresses("a@x.test,B@x.test"), (std::vector<std::string>{"a@x.test", "b@x.test"}));
  std::string bytes(114, 'z');  // two whole lines
  std::string lines = mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(lines.size(), 2u * 78u);
  EXPECT_EQ(lines.substr(76, 2), "\r\n");
  bytes += "zz";
  lines = mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(lines.substr(156), "eno=");
  EXPECT_EQ(mailtext::base64Text("user"), "dXNlcg==");
}

TEST(MessageText, TransparencyOfTheData) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"a\r\n.\r\nb", "a\r\n..\r\nb"},
      {".start\r\n", "..start\r\n"},
      {"bare\nlf\rcr\r\n.\n", "bare\r\nlf\r\ncr\r\n..\r\n"},
      {"a\n.\nQUIT\n", "a\r\n..\r\nQUIT\r\n"},
      {"mid.dle", "mid.dle"},
  };
  for (const Case& c : cases) EXPECT_EQ(mailtext::smtpTransparent(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zv::webmail

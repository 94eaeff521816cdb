// Headers and footers that zvlsc puts into postings, as exact bytes, with
// the tab-delimited list backend.
#include <gtest/gtest.h>

#include <filesystem>

#include "connectors/list/tests/list_flow_support.h"
#include "testsupport/files.h"

namespace {

using namespace lstest;

// Posts messages of several MIME shapes to lists with annotations and compares each delivered body
// byte for byte. The test writes the annotation files, makes the lists with annotate, drops the
// postings in one batch and runs the connector once. It then finds the copy of each case by its
// member and by the case number in the subject. Expected bodies are put together with annotated,
// so the blank lines around an annotation are defined in one place.
std::string listAddress(const std::string& list) { return std::string("[LS:") + kPostoffice + "/" + list + "]"; }

// Everything after the first blank line. A message without one gives "", and so does the empty
// string left when no copy was found; as no case wants an empty body, a missing copy fails.
std::string bodyOf(const std::string& message) {
  const size_t end = message.find("\r\n\r\n");
  return end == std::string::npos ? "" : message.substr(end + 4);
}

// One annotation as it lands in a body: the blank lines around it included.
std::string annotated(const std::string& lines) { return "\r\n\r\n" + lines + "\r\n\r\n"; }

// Gives the list the annotation names "<name>-HEADER" and "<name>-FOOTER", without extension; the
// test writes the matching files with .TXT or .HTM added. Posting mode 1 lets the sender post
// without being a member.
void annotate(const std::string& name, int header, int footer) {
  ListRecord list = NewList(name);
  list.PostingMode = 1;
  list.HeaderAnnotationStatus = header;
  std::snprintf(list.HeaderAnnotation, sizeof list.HeaderAnnotation, "%s-HEADER", name.c_str());
  list.FooterAnnotationStatus = footer;
  std::snprintf(list.FooterAnnotation, sizeof list.FooterAnnotation, "%s-FOOTER", name.c_str());
  ASSERT_TRUE(AddList(list));
}

// want is a std::string because most values are joined at run time. The pointers refer to literals
// or to strings of the test that must outlive the table.
struct Case {
  const char* list;
  const char* member;
  const char* headers;  // after Subject
  const char* body;
  std::string want;
};

TEST(ListAnnotations, HeadersAndFootersInEachKindOfBody) {
  ResetInstallation();
  // The files lie under the postoffice's own folder, and their names must match those set by
  // annotate.
  const std::string folder = HomePath("config/POSTOFFICES/") + kPostoffice + "/Annotations/";
  std::filesystem::create_directories(folder);
  testsupport::WriteBytes(folder + "plain-HEADER.TXT", "Header of [ZV_LIST]\r\n");
  testsupport::WriteBytes(folder + "plain-FOOTER.TXT", "Footer [ZV_LISTADDRESS]\r\n");
  // The equals sign is there on purpose: in a quoted-printable part it has to arrive as "=3D".
  testsupport::WriteBytes(folder + "rich-HEADER.TXT", "Head = [ZV_LIST]\r\n");
  testsupport::WriteBytes(folder + "rich-HEADER.HTM", "<b>Head</b>\r\n");
  testsupport::WriteBytes(folder + "rich-FOOTER.TXT", "Foot = [ZV_POSTOFFICE]\r\n");
  testsupport::WriteBytes(folder + "rich-FOOTER.HTM", "<b>Foot</b>\r\n");
  testsupport::WriteBytes(folder + "personal-FOOTER.TXT", "Sent to [ZV_MEMBER_EMAIL]\r\n");
  annotate("plain", 1, 1);
  annotate("rich", 1, 1);
  // The header is switched on but has no file, so the body must come through unchanged.
  annotate("missing", 1, 0);
  annotate("personal", 0, 1);
  // "personal" needs two members to show that its copies differ.
  const char* members[][2] = {{"plain", "[SMTP:p1@remote.test]"},     {"rich", "[SMTP:r1@remote.test]"},
                              {"missing", "[SMTP:x1@remote.test]"},   {"personal", "[SMTP:one@remote.test]"},
                              {"personal", "[SMTP:two@remote.test]"}};
  for (const auto& m : members) ASSERT_TRUE(AddMember(m[0], m[1]));

  // With the blank lines, plainHead is two line ends, "Header of plain", its own line end and two
  // more.
  const std::string plainHead = annotated("Header of plain\r\n"), plainFoot = annotated("Footer plain@example.test\r\n");
  // The text part already holds "=20", which must pass as it is, neither decoded nor encoded
  // again. The preamble must also survive without an annotation.
  const std::string alternative =
      "preamble\r\n--b1\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: "
      "quoted-printable\r\n\r\nPlain=20text\r\n--b1\r\nContent-Type: text/html; charset=us-ascii\r\n"
      "Content-Transfer-Encoding: 7bit\r\n\r\n<p>HTML</p>\r\n--b1--\r\n";
  const std::string mixed =
      "--m1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nText part\r\n--m1\r\nContent-Type: "
      "application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--m1--\r\n";
  const char* alternativeHeader = "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n";
  // A case's index becomes its subject, "case 0" and so on.
  const Case cases[] = {
      {"plain", "[SMTP:p1@remote.test]", "", "Hello list.\r\n", plainHead + "Hello list.\r\n" + plainFoot},
      // A single-part HTML message gets the .TXT files, its line ends as <BR>.
      {"plain", "[SMTP:p1@remote.test]", "Content-Type: text/html; charset=us-ascii\r\n", "<p>Hi</p>\r\n",
       annotated("Header of plain<BR>") + "<p>Hi</p>\r\n" + annotated("Footer plain@example.test<BR>")},
      // The quoted-printable text part gets encoded lines; the HTML part the .HTM files.
      {"rich", "[SMTP:r1@remote.test]", alternativeHeader, alternative.c_str(),
       "preamble\r\n--b1\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: "
       "quoted-printable\r\n\r\n" +
           annotated("Head =3D rich\r\n") + "Plain=20text\r\n" + annotated("Foot =3D example.test\r\n") +
           "--b1\r\nContent-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
           annotated("<b>Head</b>\r\n") + "<p>HTML</p>\r\n" + annotated("<b>Foot</b>\r\n") + "--b1--\r\n"},
      // Without .HTM files the HTML part gets the .TXT ones with <BR>.
      {"plain", "[SMTP:p1@remote.test]", alternativeHeader, alternative.c_str(),
       "preamble\r\n--b1\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: "
       "quoted-printable\r\n\r\n" +
           annotated("Header of plain\r\n") + "Plain=20text\r\n" + annotated("Footer plain@example.test\r\n") +
           "--b1\r\nContent-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
           annotated("Header of plain<BR>") + "<p>HTML</p>\r\n" + annotated("Footer plain@example.test<BR>") +
           "--b1--\r\n"},
      // The attachment passes unchanged.
      {"plain", "[SMTP:p1@remote.test]", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"m1\"\r\n",
       mixed.c_str(),
       "--m1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + plainHead + "Text part\r\n" + plainFoot +
           "--m1\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\nQUJD\r\n--m1--\r\n"},
      // A part declared without parameters gets nothing.
      {"plain", "[SMTP:p1@remote.test]", "Content-Type: multipart/mixed; boundary=\"n1\"\r\n",
       "--n1\r\nContent-Type: text/plain\r\n\r\nBare\r\n--n1--\r\n",
       "--n1\r\nContent-Type: text/plain\r\n\r\nBare\r\n--n1--\r\n"},
      {"missing", "[SMTP:x1@remote.test]", "", "Unchanged.\r\n", "Unchanged.\r\n"},
      // A footer naming the member: one copy per member, each with its own address.
      {"personal", "[SMTP:one@remote.test]", "", "Hello.\r\n", "Hello.\r\n" + annotated("Sent to one@remote.test\r\n")},
      {"personal", "[SMTP:two@remote.test]", "", "Hello.\r\n", "Hello.\r\n" + annotated("Sent to two@remote.test\r\n")},
  };
  std::vector<std::string> items;
  std::set<std::string> dropped;
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    // The personal list's one posting serves both its cases.
    if (std::string(c.list) == "personal" && !dropped.insert("personal").second) continue;
    // headers must be empty or end with a line end, because the "\r\n" after it is the blank line
    // that opens the body. With empty headers, case 0 reads "Subject: case 0", a blank line, then
    // "Hello list.".
    items.push_back(DropItem(listAddress(c.list), "[SMTP:poster@remote.test]",
                             std::string("From: <poster@remote.test>\r\nSubject: case ") + std::to_string(n) + "\r\n" +
                                 c.headers + "\r\n" + c.body));
  }
  ASSERT_TRUE(RunUntilHandled(items));

  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE("case " + std::to_string(n));
    std::string copy;
    // A member receives every posting to its list; p1 gets those of five cases, so the subject has
    // to pick the right one.
    for (const std::string& item : InboundItemsTo(c.member)) {
      const std::string text = testsupport::ReadBytes(InboundPath("Messages/") + item);
      const std::string subject = HeaderLine(text, "Subject");
      const std::string tag = "case " + std::to_string(n);
      // Compared at the end because the list's prefix comes first, as in "Subject: [plain] case
      // 0". The personal list is exempt: its one posting is tagged "case 7", yet it also serves
      // case 8.
      const bool mine = std::string(c.list) == "personal" ||
                        (subject.size() >= tag.size() && subject.compare(subject.size() - tag.size(), tag.size(), tag) == 0);
      if (mine) {
        if (std::string(c.list) == "personal") {
          // Equality, not a search: a copy that names its member may have no second recipient.
          EXPECT_EQ(CommandValue(InboundPath(item), "Recipients"), c.member);
        }
        copy = text;
      }
    }
    EXPECT_EQ(bodyOf(copy), c.want);
  }
  // The loop above keeps the last matching copy and would not notice a duplicate; the sizes do.
  EXPECT_EQ(InboundItemsTo("[SMTP:one@remote.test]").size(), 1u);
  EXPECT_EQ(InboundItemsTo("[SMTP:two@remote.test]").size(), 1u);
}

}  // namespace

// The stored message reader over message files of a mailbox folder, with
// the mailbox's login checked by the login front and its tab backend.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "platform/loader.h"
#include "platform/registry.h"
#include "providers/interfaces/logins/login_record.h"
#include "testsupport/files.h"
#include "tools/language/mail_message_reader.h"
#include "tools/language/tests/language_test_support.h"

namespace zv::language {
namespace {

using zv::reg::Hive;

constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr char kPassword[] = "Secret-1";

// A postoffice Main with the mailbox alice and her login. The login front
// also binds the SMTP and address map fronts when it is loaded.
class StoredMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    langtest::freshInstallation();
    auto set = [](const std::string& key, const char* name, const std::string& value) {
      ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key, name, value));
    };
    set(kRoot, "Configuration Directory", langtest::home("config"));
    testsupport::MakeFolder(langtest::home("config"));
    for (const auto& [area, dll] : std::vector<std::pair<std::string, std::string>>{
             {"Providers\\System", "ZVAISOTD.DLL"},
             {"Providers\\Authentication", "ZVAIAUTD.DLL"},
             {"Providers\\Address Map", "ZVAIAMTD.DLL"},
             {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"}}) {
      set(std::string(kRoot) + "\\" + area, "Current Provider", "Tab Delimited");
      set(std::string(kRoot) + "\\" + area + "\\Tab Delimited", "Provider DLL", dll);
    }
    useLibraries();
    auto loginAdd = reinterpret_cast<int (*)(LoginRecord*)>(
        zv::loader::symbol(zv::loader::load("ZVAIAU.DLL"), "LoginAdd"));
    ASSERT_NE(loginAdd, nullptr) << zv::loader::lastErrorText();
    LoginRecord record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.UserName, "alice@Main");
    std::strcpy(record.Password, kPassword);
    std::strcpy(record.Account, "Main");
    std::strcpy(record.Rights, "USER");
    record.Status = 1;
    ASSERT_EQ(loginAdd(&record), 1);
  }
  // The libraries come from the build's application directory.
  static void useLibraries() { langtest::setRootString("Application Directory", ZV_APP_DIR); }
  void SetUp() override { useLibraries(); }

  static std::string inbox(const std::string& file = "") {
    std::string folder = langtest::home("data/POSTOFFICES/Main/MAILROOT/alice/Inbox");
    return file.empty() ? folder : folder + "/" + file;
  }

  struct Read {
    std::string importance = "i?", flagStatus = "f?", from = "from?", subject = "s?", recieved = "r?";
    std::string body = "b?", header = "h:", recipient = "to?";
    bool attachment = false;
  };
  Read get(const std::string& file, const std::string& password = kPassword, const std::string& folder = "\\Inbox") {
    Read r;
    MailMessage().GetMessage("Main", "alice", password, folder, file, r.importance, r.flagStatus, r.attachment,
                             r.from, r.subject, r.recieved, r.body, r.header, r.recipient);
    return r;
  }
  uint32_t detailsError(const std::string& postoffice, const std::string& mailbox, const std::string& password,
                        const std::string& folder, const std::string& file) {
    Read r;
    try {
      MailMessage().GetMessageDetails(postoffice, mailbox, password, folder, file, r.importance, r.flagStatus,
                                      r.attachment, r.from, r.subject, r.recieved);
    } catch (const MailMessageError& e) {
      return e.number;
    }
    return 0;
  }
};

TEST_F(StoredMessages, HeaderFieldsAndPlainBodies) {
  langtest::write(inbox("A.MAI"),
                  "Reply-To: replies@example.test\r\nFrom: Ann <ann@example.test>\r\nTo: alice@example.test\r\n"
                  "Subject: Plans\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nImportance: High\r\nX-Priority: 1\r\n"
                  "Content-Type: text/plain;\r\n\tcharset=\"us-ascii\"\r\n\r\nLine one\r\n\r\nLine three\r\n");
  Read r = get("A.MAI");
  // The first "To: " is the one inside "Reply-To: ".
  EXPECT_EQ(r.recipient, "replies@example.test");
  EXPECT_EQ(r.from, "Ann <ann@example.test>");
  EXPECT_EQ(r.subject, "Plans");
  EXPECT_EQ(r.recieved, "Mon, 1 Jan 2024 10:00:00 +0000");
  EXPECT_EQ(r.importance, "High");
  EXPECT_EQ(r.flagStatus, "1");
  EXPECT_FALSE(r.attachment);
  EXPECT_EQ(r.body, "Line one\r\n\r\nLine three\r\n");
  EXPECT_EQ(r.header.substr(0, 2), "h:");  // appended to what was passed
  EXPECT_NE(r.header.find("\r\n\tcharset=\"us-ascii\"\r\n"), std::string::npos);

  // A charset on the content type's own line: "attachments", and the whole rest as body.
  langtest::write(inbox("B.MAI"), "Subject: x\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody\r\n");
  r = get("B.MAI");
  EXPECT_TRUE(r.attachment);
  EXPECT_EQ(r.body, "Body\r\n");
  EXPECT_EQ(r.importance, "");

  // The details reader: the same fields; a header without an empty line
  // ends at the end of the file.
  langtest::write(inbox("C.MAI"), "From: c@example.test\r\nSubject: no body\r\nContent-Type: text/plain;\r\n");
  Read d;
  MailMessage().GetMessageDetails("Main", "alice", kPassword, "\\Inbox", "C.MAI", d.importance, d.flagStatus,
                                  d.attachment, d.from, d.subject, d.recieved);
  EXPECT_EQ(d.from, "c@example.test");
  EXPECT_EQ(d.subject, "no body");
  EXPECT_FALSE(d.attachment);
  EXPECT_EQ(d.recieved, "");
  r = get("C.MAI");
  EXPECT_EQ(r.subject, "no body");
  EXPECT_EQ(r.body, "");
}

TEST_F(StoredMessages, MultipartBodies) {
  const std::string parts =
      "\r\nThis is a multi-part message.\r\n\r\n------=_Part_AB\r\nContent-Type: text/plain;\r\n"
      "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\nattached text\r\n------=_Part_AB\r\n"
      "Content-Type: TEXT/PLAIN;\r\n\tcharset=\"iso-8859-1\"\r\n\r\nThe body\r\nsecond line\r\n------=_Part_ab--\r\n"
      "after\r\n";
  langtest::write(inbox("M.MAI"), "Subject: parts\r\nContent-Type: multipart/mixed;\r\n"
                                  "\tboundary=\"----=_Part_AB\"\r\n" + parts);
  Read r = get("M.MAI");
  EXPECT_TRUE(r.attachment);
  EXPECT_EQ(r.body, "The body\r\nsecond line\r\n");
  // An unquoted boundary names no part.
  langtest::write(inbox("N.MAI"), "Subject: parts\r\nContent-Type: multipart/mixed;\r\n"
                                  "\tboundary=----=_Part_AB\r\n" + parts);
  EXPECT_EQ(get("N.MAI").body, "");
}

TEST_F(StoredMessages, LoginsNamesAndFiles) {
  langtest::write(inbox("A.MAI"), "Subject: kept\r\n\r\nx\r\n");
  EXPECT_EQ(detailsError("Main", "alice", kPassword, "\\Inbox", "A.MAI"), 0u);
  EXPECT_EQ(detailsError("Main", "alice", kPassword, "Inbox", "A.MAI"), 0u);
  struct Case {
    const char* what;
    std::string postoffice, mailbox, password, folder, file;
    uint32_t error;
  } cases[] = {
      {"a wrong password", "Main", "alice", "wrong", "\\Inbox", "A.MAI", 5},
      {"no password", "Main", "alice", "", "\\Inbox", "A.MAI", 5},
      {"an unknown mailbox", "Main", "bob", kPassword, "\\Inbox", "A.MAI", 5},
      {"a missing file", "Main", "alice", kPassword, "\\Inbox", "NONE.MAI", 2},
      {"a missing folder", "Main", "alice", kPassword, "\\Nothing", "A.MAI", 3},
      {"a file that climbs", "Main", "alice", kPassword, "\\Inbox", "..", 123},
      {"a file with a folder", "Main", "alice", kPassword, "\\Inbox", "x/A.MAI", 123},
      {"a folder that climbs", "Main", "alice", kPassword, "\\Inbox\\..\\..", "A.MAI", 123},
      {"a folder with a control", "Main", "alice", kPassword, "\\In\tbox", "A.MAI", 123},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detailsError(c.postoffice, c.mailbox, c.password, c.folder, c.file), c.error) << c.what;

  // A link in the folder that leads out of the postoffice is refused.
  langtest::write(langtest::home("data/outside.MAI"), "Subject: secret\r\n\r\n");
  ASSERT_EQ(::symlink(langtest::home("data/outside.MAI").c_str(), inbox("LINK.MAI").c_str()), 0);
  EXPECT_EQ(detailsError("Main", "alice", kPassword, "\\Inbox", "LINK.MAI"), 123u);

  // GetMessage raises nothing and leaves what it could not read.
  Read r = get("A.MAI", "wrong");
  EXPECT_EQ(r.subject, "s?");
  EXPECT_EQ(r.header, "h:");
  EXPECT_EQ(get("NONE.MAI").body, "b?");
  EXPECT_EQ(get("LINK.MAI").subject, "s?");

  // DeleteMessage: true, then the file is gone; missing afterwards.
  MailMessage message;
  EXPECT_THROW(message.DeleteMessage("Main", "alice", "wrong", "\\Inbox", "A.MAI"), MailMessageError);
  EXPECT_TRUE(langtest::exists(inbox("A.MAI")));
  EXPECT_TRUE(message.DeleteMessage("Main", "alice", kPassword, "\\Inbox", "A.MAI"));
  EXPECT_FALSE(langtest::exists(inbox("A.MAI")));
  try {
    message.DeleteMessage("Main", "alice", kPassword, "\\Inbox", "A.MAI");
    ADD_FAILURE() << "a missing file was deleted";
  } catch (const MailMessageError& e) {
    EXPECT_EQ(e.number, 2u);
  }
  EXPECT_TRUE(langtest::exists(langtest::home("data/outside.MAI")));
}

TEST_F(StoredMessages, TextRoutines) {
  MailMessage message;
  EXPECT_EQ(message.GetMIMEBoundary(), "----=_NextPart_000_000B_01C0D501.82E05F40");
  EXPECT_EQ(message.FormatStringAsHTML("a\r\nb\nc\r\n"), "a<BR>b\nc<BR>");
  EXPECT_EQ(message.FormatHTMLAsString("a<BR>b<br>c<BR>"), "a\r\nb<br>c\r\n");
  const auto before = testsupport::FilesBelow(langtest::home("data"));
  message.SaveMessage("Main", "alice", kPassword, "\\Inbox", "Subject: new\r\n\r\n");
  EXPECT_EQ(testsupport::FilesBelow(langtest::home("data")), before);
}

}  // namespace
}  // namespace zv::language

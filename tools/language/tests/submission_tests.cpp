// The submission window against SMTP peers on loopback: what it prepares,
// the address checks, the message as the server stores it, and the outcome
// it tells when the server refuses.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/dependencies.h"
#include "testsupport/files.h"
#include "testsupport/smtp_peer.h"
#include "tools/language/submission_window.h"
#include "tools/language/tests/language_test_support.h"

namespace {

using langtest::appDir;
using langtest::Window;
using langtest::write;

int peers = 0;

std::unique_ptr<testsupport::SmtpPeer> startPeer(const std::string& mode) {
  auto peer = std::make_unique<testsupport::SmtpPeer>(
      testsupport::FreshFolder(langtest::home("peers/" + std::to_string(++peers))), mode);
  return peer;
}

void pointSubmissionsAt(int port) {
  zv::reg::Hive hive = zv::reg::Hive::LocalMachine;
  const std::string key = zv::language::submissionKey();
  ASSERT_TRUE(zv::reg::setString(hive, key, "Submission Server", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(hive, key, "Submission Port", static_cast<uint32_t>(port)));
  ASSERT_TRUE(zv::reg::setString(hive, key, "Submission Recipient", "translations@example.test"));
}

std::string latin1AsUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The token files of WebMail default.net with French, German and Italian.
void tokenFiles() {
  langtest::freshInstallation();
  write(appDir("WebMail-default.net-lang.txt"), langtest::ansiFile({"French\tfr", "German\tde", "Italian\tit"}));
  write(appDir("WebMail-default.net-tokens.map"), langtest::ansiFile({"\t\t\t[ZV_TXT-A]\tHello"}));
  write(appDir("WebMail-default.net-tokens-fr.map"), langtest::utf16File({"[ZV_TXT-A]\tBonjour"}));
  write(appDir("WebMail-default.net-tokens-de.map"), langtest::utf16File({"[ZV_TXT-A]\tHallo"}));
  write(appDir("WebMail-default.net-tokens-it.map"), langtest::utf16File({"[ZV_TXT-A]\tCiao"}));
  write(appDir("WebMail-default.net-tokens.fr"), langtest::utf16File({"[ZV_TXT-A]\tBonjour"}));
  write(appDir("webmail-default.net-tokens-xx.map"), langtest::utf16File({"[ZV_TXT-A]\tother case"}));
}

// The window on WebMail, default.net, French, its submission window open.
struct Submission {
  explicit Submission(const char* button = "cmdSubmitFile") {
    window.send(R"({"do":"window"})");
    window.send(R"({"do":"set","control":"lstApplication","value":"WebMail"})");
    window.send(R"({"do":"set","control":"lstLanguages","value":"French"})");
    window.send(std::string(R"({"do":"press","control":")") + button + "\"}");
    form = langtest::text(window.last(), "pending.form.id");
  }
  void set(const std::string& control, const std::string& value) {
    window.send(R"({"do":"set","form":)" + form + R"(,"control":")" + control + R"(","value":")" + value + "\"}");
  }
  void send(const std::string& answers) {
    window.send(R"({"do":"press","form":)" + form + R"(,"control":"cmdSend","answers":)" + answers + "}");
  }
  // The prompts a press on the window raised (the first one in the reply
  // is the window itself, which took the press).
  std::string prompt(int n, const char* field) {
    return langtest::text(window.last(), "prompts." + std::to_string(n + 1) + "." + field);
  }
  bool stillOpen() { return langtest::text(window.last(), "pending.form.id") == form; }
  Window window;
  std::string form;
};

TEST(Submission, OneLanguageGoesOutWithItsTwoFiles) {
  tokenFiles();
  auto peer = startPeer("store");
  ZV_REQUIRE_DEPENDENCY(peer->startError().find("aiosmtpd") == std::string::npos, "python3-aiosmtpd");
  ASSERT_EQ(peer->startError(), "");
  pointSubmissionsAt(peer->port());
  Submission submission;
  EXPECT_EQ(langtest::text(submission.window.last(), "pending.form.title"), "Submit Language Files");
  EXPECT_EQ(submission.window.dialogControl("txtTo"), "translations@example.test");
  EXPECT_EQ(submission.window.dialogControl("txtFrom"), "");
  EXPECT_EQ(submission.window.dialogControl("txtSubject"),
            "[Language Token File Submission]: WebMail - default.net (French)");
  EXPECT_EQ(submission.window.dialogControl("txtAttachments"),
            "WebMail-default.net-tokens.map, WebMail-default.net-tokens-fr.map");
  EXPECT_EQ(submission.window.dialogControl("txtAttachments", "locked"), "true");
  const std::string body =
      "Dear Support Team,\r\n\r\nI have attached the language token files for the following: \r\n\r\n"
      "Application: \tWebMail\r\nBase: \t\tdefault.net\r\nLanguage: \t\tFrench\r\n\r\nRegards,\r\n";
  EXPECT_EQ(submission.window.dialogControl("txtBody"), body);

  // No to the question: nothing goes, the window stays as it is.
  submission.set("txtFrom", "translator@example.test");
  submission.send(R"(["no"])");
  EXPECT_EQ(submission.prompt(0, "text"), "Send the translated token file(s) to Zelvane?");
  EXPECT_EQ(submission.prompt(0, "title"), "Submit Language File");
  EXPECT_TRUE(submission.stillOpen());
  EXPECT_EQ(submission.window.dialogControl("txtFrom"), "translator@example.test");
  EXPECT_EQ(peer->transcript().size(), 0u);

  submission.send(R"(["yes","ok"])");
  EXPECT_EQ(submission.prompt(1, "text"), "Language token file(s) submitted successfully to Zelvane");
  EXPECT_EQ(submission.prompt(1, "title"), "Language Token File(s) Sent");
  EXPECT_FALSE(submission.stillOpen());
  EXPECT_EQ(langtest::text(submission.window.last(), "form.name"), "frmMain");

  std::string json;
  ASSERT_TRUE(peer->waitMessageInfo(1, json));
  zv::Json info = langtest::parse(json);
  EXPECT_EQ(langtest::text(info, "mail_from"), "translator@example.test");
  EXPECT_EQ(langtest::text(info, "rcpt_tos"), R"(["translations@example.test"])");
  EXPECT_EQ(langtest::text(info, "mime.defects"), "[]");
  std::string subject;
  for (const auto& header : info.member("mime")->member("headers")->items)
    if (header.items[0].text == "Subject") subject = header.items[1].text;
  EXPECT_EQ(subject, "[Language Token File Submission]: WebMail - default.net (French)");
  std::vector<std::pair<std::string, std::string>> files;
  std::string text;
  for (const auto& part : info.member("mime")->member("parts")->items) {
    if (langtest::text(part, "filename") != "null")
      files.emplace_back(langtest::text(part, "filename"), langtest::text(part, "payload"));
    else if (langtest::text(part, "type") == "text/plain")
      text = langtest::text(part, "payload");
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "WebMail-default.net-tokens.map");
  EXPECT_EQ(files[0].second, latin1AsUtf8(langtest::read(appDir("WebMail-default.net-tokens.map"))));
  EXPECT_EQ(files[1].first, "WebMail-default.net-tokens-fr.map");
  EXPECT_EQ(files[1].second, latin1AsUtf8(langtest::read(appDir("WebMail-default.net-tokens-fr.map"))));
  EXPECT_NE(text.find("Application: \tWebMail"), std::string::npos) << text;
}

TEST(Submission, AllFilesOfTheBaseInTheFoldersOrder) {
  tokenFiles();
  auto peer = startPeer("scripted");
  ASSERT_EQ(peer->startError(), "");
  pointSubmissionsAt(peer->port());
  Submission submission("cmdSubmitAllFiles");
  EXPECT_EQ(submission.window.dialogControl("txtAttachments"),
            "WebMail-default.net-tokens-de.map, WebMail-default.net-tokens-fr.map, "
            "WebMail-default.net-tokens-it.map, WebMail-default.net-tokens.map");
  EXPECT_EQ(submission.window.dialogControl("txtSubject"),
            "[Language Token File Submission]: WebMail - default.net (All Languages)");
  EXPECT_NE(submission.window.dialogControl("txtBody").find("Language: \t\tAll Languages\r\n"), std::string::npos);
  submission.set("txtFrom", "t@x");
  submission.send(R"(["yes","ok"])");
  EXPECT_EQ(submission.prompt(1, "title"), "Language Token File(s) Sent");
  std::string message;
  ASSERT_TRUE(testsupport::WaitFor([&] { return !(message = peer->messageBytes(1)).empty(); }, 30000));
  for (const char* name : {"WebMail-default.net-tokens-de.map", "WebMail-default.net-tokens-it.map"})
    EXPECT_NE(message.find(name), std::string::npos) << name;
  EXPECT_EQ(message.find("tokens-xx.map"), std::string::npos);
  EXPECT_EQ(message.find("tokens.fr\""), std::string::npos);

  // Without the folder of the token files there is nothing to list.
  langtest::setRootString("Application Directory", langtest::home("app/none/at/all"));
  Window window;
  window.send(R"({"do":"window"})");
  window.send(R"({"do":"press","control":"cmdSubmitAllFiles","answers":["ok"]})");
  EXPECT_NE(langtest::text(window.last(), "prompts.0.text").find("cannot be read; nothing can be submitted."),
            std::string::npos);
  EXPECT_EQ(langtest::text(window.last(), "pending"), "<missing>");
}

TEST(Submission, AddressChecks) {
  tokenFiles();
  pointSubmissionsAt(1);  // nothing is sent: every case stops at its check or at No
  struct Case {
    const char* to;
    const char* from;
    const char* message;
  } cases[] = {
      {"", "me@example.test", "Please specify a valid email address for the 'To' field."},
      {"translations", "me@example.test",
       "Invalid recipient address. Please specify a valid email address for the 'To' field."},
      {"translations@", "me@example.test",
       "Invalid recipient address. Please specify a valid email address for the 'To' field."},
      {"t@x", "", "Please specify a valid email address for the 'From' field."},
      {"t@x", "me@", "Invalid sender address. Please specify a valid email address for the 'From' field."},
      {"t@x", "@a", nullptr},  // an at sign and one letter pass
      {"a@@", "me@x", nullptr},  // only the first at sign counts
  };
  {
    // The version 2 name of the translation, whatever the authoring version.
    langtest::setRootDword("Authoring Version", 1);
    Submission submission;
    EXPECT_EQ(submission.window.dialogControl("txtAttachments"),
              "WebMail-default.net-tokens.map, WebMail-default.net-tokens-fr.map");
    langtest::setRootDword("Authoring Version", 2);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " / " + c.from);
    Submission submission;
    submission.set("txtTo", c.to);
    submission.set("txtFrom", c.from);
    submission.send(c.message ? R"(["ok"])" : R"(["no"])");
    if (c.message) {
      EXPECT_EQ(submission.prompt(0, "text"), c.message);
      EXPECT_EQ(submission.prompt(0, "title"), "Invalid Address");
      EXPECT_EQ(submission.prompt(0, "icon"), "warning");
      EXPECT_EQ(submission.prompt(1, "text"), "<missing>");
    } else {
      EXPECT_EQ(submission.prompt(0, "text"), "Send the translated token file(s) to Zelvane?");
    }
    EXPECT_TRUE(submission.stillOpen());
  }
}

TEST(Submission, RefusalsAreToldAndTheWindowStaysOpen) {
  tokenFiles();
  struct Case {
    const char* mode;
    std::string told;
  } cases[] = {
      {"greet421", "SMTP Server is not contactable for domain: 127.0.0.1"},
      {"data-refused", "Failed to send email to (127.0.0.1) Msg From: t@x Msg To: translations@example.test. For more "
                       "information, please check your SMTP Debug and Activity Logs"},
      {"mail-refused", "Invalid Sender Address (t@x); Server returned: 501"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto peer = startPeer(c.mode);
    ASSERT_EQ(peer->startError(), "");
    pointSubmissionsAt(peer->port());
    Submission submission;
    submission.set("txtFrom", "t@x");
    submission.send(R"(["yes","ok"])");
    EXPECT_EQ(submission.prompt(1, "text"), c.told);
    EXPECT_EQ(submission.prompt(1, "title"), "Language Token File(s) Not Sent");
    EXPECT_EQ(submission.prompt(1, "icon"), "error");
    EXPECT_TRUE(submission.stillOpen());
    std::vector<std::string> lines;
    EXPECT_TRUE(peer->waitClosed(1, lines));
    // Another attempt from the same window goes to the server again.
    submission.send(R"(["yes","ok"])");
    EXPECT_EQ(submission.prompt(1, "title"), "Language Token File(s) Not Sent");
    EXPECT_TRUE(peer->waitClosed(2, lines));
  }
}

}  // namespace

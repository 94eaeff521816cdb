// mbsync both ways against zvimaps, over the plain port and the TLS one:
// a pull, then on the client a new message, flag changes and a deletion,
// a sync that pushes them, and a pull again, twice; every run exits 0 and
// the folder on the server holds what the client's folder holds.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"
#include "testsupport/certificate.h"
#include "testsupport/dependencies.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;

// Runs the real mbsync program against one server started for the whole suite, whose ports and
// pointer are static members shared by every test. Before a test the mailbox is rebuilt with three
// messages, and a config file is written for the port in use. The test edits the client's maildir
// on disk between syncs. Both sides are then reduced to sets of "subject flags" strings, read from
// the maildir files and from a FETCH over the plain port, so they can be compared directly.
std::string replyText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

class ImapMbsyncTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration();
    // mbsync checks the certificate's name against the host it dials.
    const std::string certificate = HomePath("certs/mbsync-localhost.pem");
    if (!fs::exists(certificate)) {
      ASSERT_TRUE(testsupport::MakeSelfSignedCertificate(certificate, HomePath("certs/mbsync-localhost.key"),
                                                         "localhost"));
    }
    SetString("SOFTWARE\\Zelvane\\Zelvane\\Security", "Default SSL Certificate", "localhost");
    mainPort_ = ListenOnFreePort();
    tlsPort_ = FreePort();
    // The TLS listener is configured before the server is started below.
    SetImapDword("Alternate Port Enabled", 1);
    SetImapDword("Alternate Port", static_cast<unsigned>(tlsPort_));
    SetImapDword("Alternate Port SSL Enabled", 1);
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(mainPort_));
    // start() is given the plain port only, so the TLS port is polled with a real TLS connection
    // before a test may use it.
    ASSERT_TRUE(WaitFor([] { ImapConnection c; return c.connect(tlsPort_, true); }, 5000)) << server_->output();
  }
  static void TearDownTestSuite() { StopSuiteServer(server_); }

  void SetUp() override {
    ZV_REQUIRE_DEPENDENCY(access("/usr/bin/mbsync", X_OK) == 0, "mbsync (package isync)");
    // The test also calls SetUp itself between the two ports, so this must work on a used mailbox
    // while the server is running.
    ASSERT_TRUE(RemoveMailboxDirectory());
    fs::create_directories(MailboxDirectory() + "/Inbox");
    const char* subjects[] = {"first", "second", "third"};
    for (int n = 0; n < 3; ++n)
      testsupport::WriteBytes(MailboxDirectory() + "/Inbox/" + std::to_string(n + 1) + ".MAI",
                              std::string("From: sender@example.test\r\nSubject: ") + subjects[n] +
                                  "\r\nMessage-ID: <m" + std::to_string(n + 1) + "@example.test>\r\n\r\nbody " +
                                  subjects[n] + "\r\n");
  }

  // The configuration of a channel over the plain or the TLS port.
  static std::string config(const std::string& work, bool tls) {
    // WriteMbsyncConfig returns the path of the file, not its content. Expunge Both is what
    // carries a deletion on one side over to the other.
    std::string text = WriteMbsyncConfig(work, tls ? tlsPort_ : mainPort_,
                                         "Channel sync\nFar :remote:\nNear :local:\nPatterns INBOX\nSync All\n"
                                         "Create Near\nExpunge Both\nSyncState *\n");
    if (tls) {
      std::string rc = testsupport::ReadBytes(text);
      const std::string plain = "SSLType None\n";
      // The line must stand in the written config exactly as searched: if find() gives npos,
      // replace() throws. The same holds for the host line.
      rc.replace(rc.find(plain), plain.size(),
                 "SSLType IMAPS\nCertificateFile " + HomePath("certs/mbsync-localhost.pem") + "\n");
      const std::string host = "Host 127.0.0.1\n";
      rc.replace(rc.find(host), host.size(), "Host localhost\n");
      testsupport::WriteBytes(text, rc);
    }
    return text;
  }

  // Subject and maildir flags of each message of the client's folder.
  static std::set<std::string> clientSide(const std::string& work) {
    // A set ignores order but merges equal entries, so counting messages by its size needs
    // distinct subjects.
    std::set<std::string> out;
    for (const char* sub : {"/local/INBOX/new", "/local/INBOX/cur"})
      for (const auto& entry : fs::directory_iterator(work + sub)) {
        const std::string text = testsupport::ReadBytes(entry.path().string());
        const size_t at = text.find("Subject: ");
        // With "Subject: first" at 10 the line ends at 24, and 24 - 10 - 9 leaves the 5 characters
        // of "first". Either CR or LF ends it.
        const std::string subject = text.substr(at + 9, text.find_first_of("\r\n", at) - at - 9);
        const std::string name = entry.path().filename().string();
        const size_t info = name.find(":2,");
        // "1001.local:2,S" gives "S"; a name without ":2," gives no flags, though the space after
        // the subject stays, as in serverSide.
        out.insert(subject + " " + (info == std::string::npos ? "" : name.substr(info + 3)));
      }
    return out;
  }

  // The same of the server's folder, as FETCH tells it.
  static std::set<std::string> serverSide() {
    ImapConnection c;
    std::set<std::string> out;
    // A failed login returns an empty set, which then fails the comparison with a client folder
    // that has messages.
    if (ConnectGreeted(c, mainPort_).empty() || LastLine(c.command("a1", kAliceLogin)).rfind("a1 OK", 0) != 0)
      return out;
    // EXAMINE and BODY.PEEK keep this look at the folder from changing the flags it reads.
    c.command("s1", "EXAMINE INBOX");
    const std::string all = replyText(c.command("f1", "FETCH 1:* (FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])"));
    size_t at = 0;
    while ((at = all.find("FLAGS (", at)) != std::string::npos) {
      const std::string flags = all.substr(at + 7, all.find(')', at) - at - 7);
      const size_t subject = all.find("Subject: ", at);
      // Letters are added in alphabetical order, the order maildir names use, so the strings match
      // clientSide. Other flags, such as \Recent, are left out.
      std::string letters;
      if (flags.find("\\Flagged") != std::string::npos) letters += "F";
      if (flags.find("\\Answered") != std::string::npos) letters += "R";
      if (flags.find("\\Seen") != std::string::npos) letters += "S";
      out.insert(all.substr(subject + 9, all.find('\r', subject) - subject - 9) + " " + letters);
      // Moving on to the subject passes the FLAGS just read, so the next search finds the next
      // message. This relies on FLAGS coming before the header in each reply.
      at = subject;
    }
    c.command("z9", "LOGOUT");
    return out;
  }

  static int mainPort_;
  static int tlsPort_;
  static ImapServer* server_;
};

int ImapMbsyncTest::mainPort_ = 0;
int ImapMbsyncTest::tlsPort_ = 0;
ImapServer* ImapMbsyncTest::server_ = nullptr;

TEST_F(ImapMbsyncTest, PushesNewMessagesFlagsAndDeletionsAndPullsThemBack) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "IMAPS" : "IMAP");
    // Each port has its own work directory, so the TLS run starts without the maildir of the plain
    // run.
    const std::string work = HomePath(tls ? "mbsync-both-tls" : "mbsync-both");
    const std::string rc = config(work, tls);
    ProgramResult r = RunProgram({"/usr/bin/mbsync", "-c", rc, "sync"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(clientSide(work).size(), 3u);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const std::string subject = "written here " + std::to_string(round);
      // The numbers 1001 and 1002 keep the two rounds' file names apart; ":2,S" marks the message
      // as already read.
      testsupport::WriteBytes(work + "/local/INBOX/cur/" + std::to_string(1000 + round) + ".local:2,S",
                              "From: me@example.test\nSubject: " + subject + "\n\nnew on the client\n");
      // The oldest message is flagged and answered, the next one deleted.
      std::vector<fs::path> files;
      // The paths are collected first because the loop below renames and removes files in these
      // same directories.
      for (const char* sub : {"/local/INBOX/new", "/local/INBOX/cur"})
        for (const auto& entry : fs::directory_iterator(work + sub)) files.push_back(entry.path());
      std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return testsupport::ReadBytes(a.string()) < testsupport::ReadBytes(b.string());
      });
      int changed = 0;
      for (const fs::path& file : files) {
        const std::string text = testsupport::ReadBytes(file.string());
        // The part before the colon is kept on renaming, since mbsync records a message's UID
        // there. A name without a colon is kept whole.
        const std::string base = file.filename().string().substr(0, file.filename().string().find(':'));
        if (text.find("Subject: first") != std::string::npos && round == 1) {
          fs::rename(file, work + "/local/INBOX/cur/" + base + ":2,FRS");
          ++changed;
        } else if (text.find(round == 1 ? "Subject: second" : "Subject: third") != std::string::npos) {
          fs::remove(file);
          ++changed;
        }
      }
      // Round 1 flags "first" and deletes "second"; round 2 only deletes "third". Another count
      // means a message was missing and the sync would prove nothing.
      ASSERT_EQ(changed, round == 1 ? 2 : 1);
      r = RunProgram({"/usr/bin/mbsync", "-c", rc, "sync"});
      // Only the last 3000 characters are shown: output of 3500 is printed from 500 on.
      ASSERT_EQ(r.exitCode, 0) << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
      r = RunProgram({"/usr/bin/mbsync", "-c", rc, "sync"});
      ASSERT_EQ(r.exitCode, 0) << r.output;
      // After round 1 both sides should hold "first FRS", "third " and "written here 1 S".
      EXPECT_EQ(clientSide(work), serverSide());
      // Each round adds one message and deletes one, so the count stays at three.
      EXPECT_EQ(clientSide(work).size(), round == 1 ? 3u : 3u);
    }
    // The next port starts from the same folder on the server.
    SetUp();
  }
}

}  // namespace
}  // namespace imaptest

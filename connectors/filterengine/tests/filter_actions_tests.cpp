// Actions of matched filters and their effect on the queue files: deletes
// and copies, subject prefix and headers, notices and forwarded copies as
// new inbound items, recipients, programs, the stop, and the mailbox
// dispositions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/registry_access.h"
#include "connectors/filterengine/filter_actions.h"
#include "connectors/queue/command_files.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using namespace zv::filters;

testsupport::TempHome& Home() {
  static testsupport::TempHome home("filterengine-action-tests");
  return home;
}

// The X-Flag line is there for the test that replaces a header, and the body has a single line, so
// expected files can be written out in full.
const char kMessage[] =
    "From: spam@bad.example\r\n"
    "Subject: you win\r\n"
    "X-Flag: no\r\n"
    "\r\n"
    "body\r\n";

// Gives each test a queue with one inbound item, ITEM1, made of a command file and a message file.
// A test adds filters with addFilter, calls run, and then looks at the files and at the log line
// in out. A postoffice and mailbox must be set before addFilter, because they decide where the
// action file goes.
class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    root = testsupport::FreshFolder(Home().path("queues"));
    config = testsupport::FreshFolder(Home().path("config"));
    mailRoot = testsupport::FreshFolder(Home().path("mail"));
    // Programs of actions come from the program folder only.
    programs = testsupport::FreshFolder(Home().path("programs"));
    chmod(programs.c_str(), 0700);
    WriteRegistryString(ZV_ROOT_KEY, "Event Program Directory", programs.c_str());
    for (const char* tool : {"/usr/bin/touch", "/bin/sleep"})
      std::filesystem::copy_file(tool, programs + std::strrchr(tool, '/'));
    // The sender that the notice test expects in its command file.
    WriteRegistryString(ZV_ROOT_KEY "\\Connectors\\SMTP", "Bad Mail Notification Sender Address",
                        "filter@example.com");
    std::memset(&message, 0, sizeof message);
    zv::queue::SetFieldText(message.ConnectorName, "SMTP");
    zv::queue::SetFieldText(message.MessageID, "ITEM1");
    zv::queue::SetFieldText(message.Sender, "[SMTP:spam@bad.example]");
    zv::queue::SetFieldText(message.Recipients, "[SMTP:bob@example.com]");
    zv::queue::SetFieldText(message.Subject, "you win");
    zv::queue::SetFieldText(message.Status, "Unsent");
    zv::queue::SetFieldText(message.ClientIP, "10.0.0.1");
    testsupport::MakeFolder(root + "/SMTP/Inbound/Messages");
    testsupport::MakeFolder(root + "/SF/Outgoing/Messages");
    // ASSERT stops the setup here, since the tests rely on this item. The folders have to exist
    // before it is written.
    ASSERT_EQ(1, zv::queue::WriteInboundCommandFile(root, message, false));
    testsupport::WriteBytes(inbound(true), kMessage);
    host.LocalDomainName = "example.com";
    host.MailRootDirectory = mailRoot;
  }
  // The two halves of an item share its name: the command file lies in Inbound, the message in
  // Inbound/Messages.
  std::string inbound(bool messageFile, const std::string& item = "ITEM1") {
    return root + "/SMTP/Inbound/" + (messageFile ? "Messages/" : "") + item;
  }
  // name is the filter's name, which the actions use as [ZV_FILTERNAME] and, for
  // APPEND_RECIPIENTS, as the address to add.
  void addFilter(const std::string& criteria, const std::string& actions, const std::string& name = "Spam") {
    auto filter = std::make_unique<FilterDefinition>();
    filter->FilterEntryID = "F" + criteria;
    filter->CriteriaID = criteria;
    filter->FilterName = name;
    filter->Slots[0] = CriterionSlot{1, "win", 1, 1};
    set.Filters.push_back(std::move(filter));
    // FilterCount is kept apart from the vector and has to grow with it.
    ++set.FilterCount;
    std::string folder = set.Postoffice.empty() ? config + "/FILTERS/ACTIONS"
                                                : config + "/Postoffices/" + set.Postoffice + "/Mailboxes/" +
                                                      set.Mailbox + "/RULES/ACTIONS";
    testsupport::MakeFolder(folder);
    // One file per criteria id. The columns of a line are an on or off flag, an id, the action's
    // argument, the action and its text; a line with 0 in front is not carried out.
    testsupport::WriteBytes(folder + "/" + criteria + ".TAB", actions);
  }
  // Runs the actions with every filter's SUBJECT met.
  int run(std::string& out) {
    AllocateCriterionResults(set, results);
    for (auto& r : results.Results) {
      // The hit is entered by hand, so these tests depend neither on word matching nor on reading
      // the message. It must follow the allocation, which creates the entries.
      r->MetCount[0] = 1;
      r->Report[0] = "<MF-W>win</MF-W>";
    }
    FilterRun filterRun{set, results, host, config, root, &message};
    // Emptied for each run, so a file found there comes from the last call.
    filterRun.QuarantineDirectory = testsupport::FreshFolder(Home().path("quarantine"));
    testsupport::MakeFolder(filterRun.QuarantineDirectory + "/Messages");
    return ExecuteFilterActions(filterRun, message, out);
  }
  // New inbound items besides ITEM1.
  std::vector<std::string> newItems() {
    std::vector<std::string> items;
    // Names with a "/" lie below Messages and are message files, so each new item is counted once,
    // by its command file.
    for (const std::string& name : testsupport::ListBelow(root + "/SMTP/Inbound"))
      if (name.find('/') == std::string::npos && name != "ITEM1" && name != "Messages") items.push_back(name);
    return items;
  }

  std::string root, config, mailRoot, programs;
  FilterSet set;
  FilterRunResults results;
  EngineHostSettings host;
  MessageContext message;
};

TEST_F(Actions, QuarantineCopyThenDeleteAndTheExecutedLine) {
  // The copy must come first, because the delete removes both files of the item. Finding the copy
  // afterwards shows that the lines run in file order.
  addFilter("C1", "1\tT1\t\tCOPY_TO_QUARANTINE\tcopy\r\n1\tT2\t\tDELETE\tdelete\r\n");
  std::string logged;
  host.DebugLog = [&](std::string_view text) { logged += text; };
  std::string out;
  EXPECT_EQ(1, run(out));
  EXPECT_EQ(kMessage, testsupport::ReadBytes(Home().path("quarantine/Messages/ITEM1")));
  EXPECT_TRUE(testsupport::Exists(Home().path("quarantine/ITEM1")));
  EXPECT_FALSE(testsupport::Exists(inbound(false)));
  EXPECT_FALSE(testsupport::Exists(inbound(true)));
  // Position 0 ties the check to the start of the line. The actions stand in one column, joined by
  // commas, in the order they ran.
  EXPECT_EQ(0u, out.find("Executed\tITEM1\tSMTP\tSpam\tCOPY_TO_QUARANTINE,DELETE\t\t[SMTP:spam@bad.example]\t10.0.0.1\t"
                         "CRITERIA=SUBJECT, DATA=<MF-W>win</MF-W>\tyou win\n"))
      << out;
  EXPECT_EQ(out, logged);
}

TEST_F(Actions, StopProcessingEndsTheLinesAndTheFilters) {
  // The third line and the whole second filter would delete the item, so the message that is still
  // there shows that the stop ends both levels.
  addFilter("C1", "1\tT1\t[X] \tADD_SUBJECT_PREFIX\t\r\n1\tT2\t\tSTOP_PROCESSING\t\r\n1\tT3\t\tDELETE\t\r\n");
  addFilter("C2", "1\tT1\t\tDELETE\t\r\n");
  std::string out;
  EXPECT_EQ(1, run(out));
  EXPECT_TRUE(testsupport::Exists(inbound(true)));
  // The tabs on both sides close the column, so no further action can be in it; the stop itself is
  // listed.
  EXPECT_NE(std::string::npos, out.find("\tADD_SUBJECT_PREFIX,STOP_PROCESSING\t"));
}

TEST_F(Actions, SubjectPrefixOnceAndHeadersReplacedOrAdded) {
  // T1 and T2 carry the same prefix, which expands to "[SUBJECT] ", and it must appear once. T3
  // replaces the value of a header that exists, while T4 adds a new one after the last header. T5
  // has a line break ahead of its action name and adds nothing, and T6 is switched off, so the
  // item is not deleted.
  addFilter("C1",
            "1\tT1\t[[ZV_CRITERIA]] \tADD_SUBJECT_PREFIX\t\r\n"
            "1\tT2\t[[ZV_CRITERIA]] \tADD_SUBJECT_PREFIX\t\r\n"
            "1\tT3\tX-Flag|yes\tADD_HEADER\t\r\n"
            "1\tT4\tX-Word|[ZV_WORDLIST]\tADD_HEADER\t\r\n"
            "1\tT5\tX-Bad|a\r\n\tADD_HEADER\t\r\n"
            "0\tT6\t\tDELETE\t\r\n");
  std::string out;
  EXPECT_EQ(1, run(out));
  EXPECT_EQ(
      "From: spam@bad.example\r\nSubject: [SUBJECT] you win\r\nX-Flag: yes\r\nX-Word: win\r\n\r\nbody\r\n",
      testsupport::ReadBytes(inbound(true)));
  // The changed message goes through a work file with "_" before the name, which must be gone
  // afterwards.
  EXPECT_FALSE(testsupport::Exists(root + "/SMTP/Inbound/Messages/_ITEM1"));
}

TEST_F(Actions, SenderNoticeIsANewInboundItemWithCrLfLines) {
  addFilter("C1", "1\tT1\t\tNOTIFY_SENDER\tblocked [ZV_FILTERNAME]\r\n");
  std::string out;
  run(out);
  std::vector<std::string> items = newItems();
  // ASSERT, because the lines below use items[0], which does not exist in an empty vector.
  ASSERT_EQ(1u, items.size());
  std::string command = testsupport::ReadBytes(inbound(false, items[0]));
  EXPECT_NE(std::string::npos, command.find("Recipients=[SMTP:spam@bad.example]\r\n"));
  EXPECT_NE(std::string::npos, command.find("Sender=[SMTP:filter@example.com]\r\n"));
  EXPECT_NE(std::string::npos, command.find("Status=UnDelivered\r\n"));
  EXPECT_NE(std::string::npos, command.find("CommandType=NDR\r\n"));
  std::string notice = testsupport::ReadBytes(inbound(true, items[0]));
  EXPECT_NE(std::string::npos, notice.find("To: <spam@bad.example>\r\n"));
  EXPECT_NE(std::string::npos, notice.find("Subject: Message Filter Notification: Spam\r\n"));
  // With this header ScanMessage returns 0 for the system filters, so a notice does not set off
  // another notice.
  EXPECT_NE(std::string::npos, notice.find("X-ZVFilter: 1\r\n"));
  EXPECT_NE(std::string::npos, notice.find("Reason: (blocked Spam)\r\n"));
  // Built from the new item's own name and the host's LocalDomainName.
  EXPECT_NE(std::string::npos, notice.find("Message-ID: <" + items[0] + "@example.com>\r\n"));
  EXPECT_NE(std::string::npos, notice.find("intercepted the delivery of this message. \r\r\n"));
  // The header of the blocked message follows after an empty line, beginning with its first line.
  EXPECT_NE(std::string::npos, notice.find("Message headers follow:\r\n\r\nFrom: spam@bad.example\r\nSubject: you win\r\n"));
  EXPECT_NE(std::string::npos, out.find("\tNOTIFY_SENDER\t"));
}

TEST_F(Actions, AddressNoticeNeedsAReferenceAndATemplateGetsTheMark) {
  testsupport::MakeFolder(config + "/FILTERS/Templates");
  // The template is named after the FILE element, with ".TXT" added.
  testsupport::WriteBytes(config + "/FILTERS/Templates/T1.TXT", "Subject: [ZV_FILTERNAME] from [ZV_SENDER]\r\n[ZV_HEADERS]\r\n");
  // T1 gives a bare address without a reference and sends nothing, so a single new item is
  // expected although there are two lines.
  addFilter("C1",
            "1\tT1\tadmin@example.com\tNOTIFY_ADDRESS\t\r\n"
            "1\tT2\t<REFERENCE><ADDRESS>admin@example.com</ADDRESS><FILE>T1</FILE>\tNOTIFY_ADDRESS\t\r\n");
  std::string out;
  run(out);
  std::vector<std::string> items = newItems();
  ASSERT_EQ(1u, items.size());
  EXPECT_NE(std::string::npos,
            testsupport::ReadBytes(inbound(false, items[0])).find("Recipients=[SMTP:admin@example.com]\r\n"));
  // [ZV_SENDER] loses its connector brackets, and [ZV_HEADERS] becomes the three header lines of
  // the message. The mark comes last even though the template does not ask for it.
  EXPECT_EQ("Subject: Spam from spam@bad.example\r\nFrom: spam@bad.example\r\nSubject: you win\r\nX-Flag: no\r\n"
            "X-ZVFilter: 1\r\n",
            testsupport::ReadBytes(inbound(true, items[0])));
  EXPECT_NE(std::string::npos, out.find("\tNOTIFY_ADDRESS\t"));
}

TEST_F(Actions, ForwardedCopyCarriesTheMarkAndAppendRecipientsRewritesOnlyRecipients) {
  const std::string before = testsupport::ReadBytes(inbound(false));
  // The third argument is the filter's name, and APPEND_RECIPIENTS takes the address to add from
  // there; its own argument column is empty.
  addFilter("C1", "1\tT1\tboss@example.com\tFORWARD_TO_ADDRESS\t\r\n1\tT2\t\tAPPEND_RECIPIENTS\t\r\n",
            "[SMTP:audit@example.com]");
  std::string out;
  run(out);
  std::vector<std::string> items = newItems();
  ASSERT_EQ(1u, items.size());
  std::string copy = testsupport::ReadBytes(inbound(true, items[0]));
  // The mark becomes the last header line, before the empty line, and the body is unchanged.
  EXPECT_EQ("From: spam@bad.example\r\nSubject: you win\r\nX-Flag: no\r\nX-ZVFilter: 1\r\n\r\nbody\r\n", copy);
  std::string command = testsupport::ReadBytes(inbound(false, items[0]));
  EXPECT_NE(std::string::npos, command.find("Recipients=[SMTP:boss@example.com]\r\n"));
  EXPECT_NE(std::string::npos, command.find("ClientIP=\r\n"));
  std::string after = testsupport::ReadBytes(inbound(false));
  std::string expected = before;
  const std::string old = "Recipients=[SMTP:bob@example.com]\r\n";
  // The expected file is the old one with a single line exchanged, so the comparison also shows
  // that no other byte of the command file changed.
  expected.replace(expected.find(old), old.size(), "Recipients=[SMTP:bob@example.com];[SMTP:audit@example.com]\r\n");
  EXPECT_EQ(expected, after);
  EXPECT_NE(std::string::npos, out.find("\tFORWARD_TO_ADDRESS,APPEND_RECIPIENTS\t"));
}

TEST_F(Actions, ProgramsGetMailDataAsWholeArgumentsWithoutAShell) {
  const std::string folder = testsupport::FreshFolder(Home().path("ran"));
  // The first argument is quoted and holds a blank between two fields, so it must arrive as one
  // name, "SMTP ITEM1". The second holds a ";", which a shell would take for the end of a command.
  // T2 names a program that does not exist, T3 the real touch outside the program folder, and T4 a
  // bare name.
  addFilter("C1", "1\tT1\t" + programs + "/touch|\"" + folder + "/[CONNECTOR] [ID]\" " + folder +
                      "/plain;touch\tEXECUTE_APPLICATION\t\r\n"
                      "1\tT2\t/no/such/program|x\tEXECUTE_APPLICATION\t\r\n"
                      "1\tT3\t/usr/bin/touch|" + folder + "/outside\tEXECUTE_APPLICATION\t\r\n"
                      "1\tT4\ttouch|" + folder + "/bare\tEXECUTE_APPLICATION\t\r\n");
  std::string out;
  run(out);
  EXPECT_TRUE(testsupport::Exists(folder + "/SMTP ITEM1"));
  EXPECT_TRUE(testsupport::Exists(folder + "/plain;touch"));  // no shell reads the ";"
  EXPECT_FALSE(testsupport::Exists(folder + "/outside"));      // not from the program folder
  EXPECT_TRUE(testsupport::Exists(folder + "/bare"));          // a bare name is looked for there
  // T1 and T4 ran; the missing program and the one outside the folder did not.
  EXPECT_NE(std::string::npos, out.find("\tEXECUTE_APPLICATION,EXECUTE_APPLICATION\t"));
  EXPECT_EQ(std::string::npos, out.find("EXECUTE_APPLICATION,EXECUTE_APPLICATION,EXECUTE_APPLICATION"));
}

TEST_F(Actions, AProgramStillRunningAtTheTimeOutIsEnded) {
  // 50 milliseconds against a program that sleeps for 600 seconds: if it were not ended, the test
  // would hang for ten minutes.
  host.ProgramTimeoutMs = 50;
  MessageContext copy = message;
  FilterRun filterRun{set, results, host, config, root, &copy};
  // The result is 1 although the program was cut short, so it does not tell whether the program
  // finished.
  EXPECT_EQ(1, RunEventCommand(filterRun, copy, "sleep", "600"));
}

TEST_F(Actions, MailboxDispositions) {
  // Set before addFilter, which then writes the actions below the mailbox's RULES folder instead
  // of FILTERS.
  set.Postoffice = "PO";
  set.Mailbox = "bob";
  zv::queue::SetFieldText(message.ConnectorName, "SF");
  zv::queue::SetFieldText(message.User, "bob");
  // Written once for all rows. The COPY and JUNK rows still find it after the MOVE row, so a
  // result of 2 does not remove this file.
  testsupport::WriteBytes(root + "/SF/Outgoing/Messages/ITEM1", kMessage);
  std::vector<std::string> marks;
  host.MarkFolderDirty = [&](std::string_view po, std::string_view mb, std::string_view folder, std::string_view op,
                             std::string_view item) {
    marks.push_back(std::string(po) + "|" + std::string(mb) + "|" + std::string(folder) + "|" + std::string(op) + "|" +
                    std::string(item));
  };
  // result is 2 when the message has been moved or deleted for the mailbox and 1 when normal
  // delivery can go on. A folder name that climbs out with ".." is refused: the row expects 1, no
  // copy and no mark.
  struct Case {
    const char* actions;
    int result;
    const char* folder;  // where the copy lands, "" for none
  } cases[] = {
      {"1\tT1\tNewsletters\tMOVE\t\r\n", 2, "Newsletters"},
      {"1\tT1\tKeep\tCOPY\t\r\n", 1, "Keep"},
      {"1\tT1\t\tJUNK\t\r\n", 2, "Junk E-mail"},
      {"1\tT1\t\tDELETE\t\r\n", 2, ""},
      {"1\tT1\t../../escape\tMOVE\t\r\n", 1, ""},
      {"0\tT1\tNewsletters\tMOVE\t\r\n", 1, ""},  // the match alone gives 1
  };
  for (const Case& c : cases) {
    // addFilter appends, so the filter of the row before has to go first; the action file of the
    // same id is simply overwritten.
    set.Filters.clear();
    set.FilterCount = 0;
    marks.clear();
    testsupport::FreshFolder(mailRoot);
    addFilter("C1", c.actions);
    std::string out;
    EXPECT_EQ(c.result, run(out)) << c.actions;
    std::string expected = std::string(c.folder).empty() ? "" : mailRoot + "/PO/MAILROOT/bob/" + c.folder + "/ITEM1";
    if (!expected.empty()) {
      EXPECT_EQ(kMessage, testsupport::ReadBytes(expected)) << c.actions;
      // ASSERT guards back(), which is undefined on an empty vector.
      ASSERT_FALSE(marks.empty());
      EXPECT_EQ("PO|bob|" + std::string(c.folder) + "|ADD|ITEM1", marks.back());
    } else {
      // Where nothing lands in a folder, no folder may be reported as changed; that includes the
      // delete.
      EXPECT_TRUE(marks.empty()) << c.actions;
    }
    EXPECT_FALSE(testsupport::Exists(Home().path("escape/ITEM1")));
  }
}

TEST_F(Actions, AnnotationsOnTheListCopy) {
  testsupport::MakeFolder(config + "/POSTOFFICES/System/Annotations");
  // The note is found by the criteria id "C1" that is passed to AppendAnnotations.
  testsupport::WriteBytes(config + "/POSTOFFICES/System/Annotations/C1.TXT", "-- note --");
  testsupport::MakeFolder(root + "/LS/Outgoing/Messages");
  const std::string list = root + "/LS/Outgoing/Messages/ITEM1";
  FilterRun filterRun{set, results, host, config, root, &message};
  // Mode 1 puts the note at the end, mode 2 at the start and the end, and mode 0 changes nothing.
  // A message that already has the mark stays as it is, so a second pass adds no second note. In
  // the multipart row the note goes to the end of the text part, ahead of the next separator, and
  // the image part is untouched.
  struct Case {
    const char* message;
    int mode;
    const char* annotated;
  } cases[] = {
      {"Subject: a\r\n\r\nbody\r\n", 1, "Subject: a\r\nX-ZVFilter: 1\r\n\r\nbody\r\n\r\n-- note --\r\n"},
      {"Subject: a\r\n\r\nbody\r\n", 2,
       "Subject: a\r\nX-ZVFilter: 1\r\n\r\n\r\n-- note --\r\nbody\r\n\r\n-- note --\r\n"},
      {"Subject: a\r\n\r\nbody\r\n", 0, "Subject: a\r\n\r\nbody\r\n"},
      {"Subject: a\r\nX-ZVFilter: 1\r\n\r\nbody\r\n", 2, "Subject: a\r\nX-ZVFilter: 1\r\n\r\nbody\r\n"},
      {"Content-Type: multipart/mixed;\r\n\tboundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain;\r\n\r\ntext\r\n"
       "--B\r\nContent-Type: image/png;\r\n\r\nimg\r\n--B--\r\n",
       1,
       "Content-Type: multipart/mixed;\r\n\tboundary=\"B\"\r\nX-ZVFilter: 1\r\n\r\n--B\r\nContent-Type: text/plain;\r\n\r\n"
       "text\r\n\r\n-- note --\r\n--B\r\nContent-Type: image/png;\r\n\r\nimg\r\n--B--\r\n"},
  };
  for (const Case& c : cases) {
    // Each row needs its own message, because the file is changed in place.
    testsupport::WriteBytes(list, c.message);
    // 1 is also expected for the rows that leave the message unchanged; 0 is for an item that
    // cannot be found, as at the end.
    EXPECT_EQ(1, AppendAnnotations(filterRun, message, c.mode, "C1")) << c.message;
    EXPECT_EQ(c.annotated, testsupport::ReadBytes(list)) << c.message;
  }
  EXPECT_EQ(2u, testsupport::ListBelow(root + "/LS/Outgoing").size());  // Messages and the item, no work file
  testsupport::RemoveTree(list);
  EXPECT_EQ(0, AppendAnnotations(filterRun, message, 1, "C1"));
}

TEST_F(Actions, APostofficeRuleActsOnNothing) {
  set.Postoffice = "PO";
  // The filter is built by hand rather than with addFilter, so no action file exists for it. The
  // match alone gives 1, with nothing logged and the item left in place.
  auto filter = std::make_unique<FilterDefinition>();
  filter->CriteriaID = "C1";
  filter->Slots[0] = CriterionSlot{1, "win", 1, 1};
  set.Filters.push_back(std::move(filter));
  set.FilterCount = 1;
  std::string out;
  EXPECT_EQ(1, run(out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(testsupport::Exists(inbound(true)));
}

}  // namespace

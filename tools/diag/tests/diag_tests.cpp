// zvdiag over temporary installations: the report's writers and frame, the
// sections filled so far, /SEND's queue item and the switches.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/eventlog.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/service_state.h"
#include "platform/system/accounts.h"
#include "platform/system/descriptor_store.h"
#include "platform/system/metabase.h"
#include "platform/system/security_descriptor.h"
#include "testsupport/dependencies.h"
#include "testsupport/files.h"
#include "testsupport/name_server.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_shell.h"
#include "tools/diag/diag_report.h"
#include "tools/diag/diag_run.h"
#include "tools/diag/diag_tests.h"
#include "providers/interfaces/smtp/smtp_records.h"

namespace {

using zv::reg::Hive;

// The temporary installation that the tests share. It is a function-local static, so it is built
// on the first call, whichever static initialiser or test makes that call, and each later call
// returns the same object. What a test leaves in folders that the fixture doesn't refresh, such as
// logs, config and store, is therefore still there for the next test.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("diag-tests", {"registry", "run", "logs", "tmp", "queues", "config", "store"});
  return home;
}
// Runs during static initialisation, before main and so before any test. The call brings the
// installation into being at that point, and the variable is placed in this process's environment,
// where the programs started later inherit it. Its initialiser runs before that of kRoot below, so
// the lambda must not use kRoot.
const bool homeReady = [] {
  Home();
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  return true;
}();

// The settings key that the helpers and tests build their paths on. It has no trailing separator:
// whoever appends a subkey has to put the backslash in between, as SetText and SetNumber do.
const std::string kRoot = "SOFTWARE\\Zelvane\\Zelvane";

// Writes one text setting below kRoot. The key is relative and has no leading backslash:
// "Connectors\\SMTP" gives SOFTWARE\Zelvane\Zelvane\Connectors\SMTP, while an empty key names the
// root itself and gets no separator, so the path doesn't end in a backslash.
void SetText(const std::string& key, const std::string& name, const std::string& value) {
  zv::reg::setString(Hive::LocalMachine, kRoot + (key.empty() ? "" : "\\" + key), name, value);
}
// The same path rule as SetText, for a 32-bit number. The parameter is unsigned, so an int of -1
// would arrive as 4294967295; tables that use -1 for "absent" test for it before they call this.
void SetNumber(const std::string& key, const std::string& name, uint32_t value) {
  zv::reg::setDword(Hive::LocalMachine, kRoot + (key.empty() ? "" : "\\" + key), name, value);
}

// What one run of the program left behind. The exit code starts at -1, which is neither of the
// codes the tests expect: 1 for a report that was written and 0 for one that could not be created.
struct DiagRun {
  int exitCode = -1;
  std::string output;
  std::string report;
};

// zvdiag with the arguments, its temporary folder a fresh one of the test.
DiagRun RunDiag(const std::vector<std::string>& args, const std::string& tmp = Home().path("tmp")) {
  // Set in this process so that the child inherits it; it stays set after the run. The report is
  // read back from the same folder below, so the two uses of tmp must stay together.
  setenv("TMPDIR", tmp.c_str(), 1);
  // Each element of args becomes one argument of the program. Tests use this to pass the same
  // switches in different shapes: two arguments, "/noshow", "/send", or one argument "/noshow
  // /send".
  std::vector<std::string> argv{ZVDIAG_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = testsupport::RunProgram(argv, Home().path("logs/zvdiag.out"), 120000);
  DiagRun run;
  run.exitCode = result.exitCode;
  run.output = result.output;
  // Read once the program has ended. When a test runs the program twice and the second run writes
  // no report, this would pick up the first run's file, so the exit code should be checked before
  // the text is trusted to be new.
  run.report = testsupport::ReadBytes(tmp + "/ZVDIAG.HTM");
  return run;
}

// Counts occurrences that don't overlap, since each search resumes behind the last match: "aa" is
// counted twice in "aaaa", not three times. The part must not be empty, because the step would
// then be zero and the search would stay at the same position.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The rows of one section: from its heading to the next heading.
std::string Section(const std::string& report, const std::string& title) {
  // The title is matched together with its heading tags, so the same words in a table row are not
  // taken for the section. It must be the whole title, letter for letter.
  size_t at = report.find("<H2>" + title + "</H2>");
  // An absent section gives an empty string, in which nothing is found. A test that only checks
  // that some text is absent would then pass for the wrong reason, so such checks are paired with
  // a positive one or with an assertion that the section isn't empty.
  if (at == std::string::npos) return "";
  // The search starts four characters on, past the opening H2 tag of this heading. Starting at the
  // heading itself would find it again and give a section of length zero.
  size_t end = report.find("<H2>", at + 4);
  // The last section has no heading after it and runs to the end of the report, footer included.
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The baseline for the tests: an emptied settings tree, fresh temporary and queue folders, and one
// registered SMTP connector. Tests then add or delete single settings on top of it. The
// environment, the event log and the remaining folders are not reset here, so a test that changes
// those has to put them back or prepare them itself.
class DiagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes the parent of kRoot and so every setting an earlier test wrote. This must come
    // before the SetText calls below, which would otherwise be wiped out again.
    zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Zelvane");
    // Drops the service registrations of earlier tests. It has to precede the install at the end
    // of this method, so that the one connector registered there is the only one a test starts
    // with.
    zv::reg::deleteKey(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services");
    testsupport::FreshFolder(Home().path("tmp"));
    testsupport::FreshFolder(Home().path("queues"));
    SetText("", "Configuration Directory", Home().path("config"));
    SetText("", "Mail Root", Home().path("store"));
    SetText("Connectors", "Connector Root Directory", Home().path("queues"));
    // With this provider the configuration section takes its file-based course. The data store
    // tests replace the value with a database provider or delete it.
    SetText("Connectors\\SF\\Providers\\Configuration", "Current Provider", "Tab Delimited");
    // An SMTP connector is registered here, so that the SMTP and DNS
    // sections check their settings (without one they are not applicable).
    zv::service::Definition smtp{"ZVSMTPCS", "Zelvane SMTP Connector", "/bin/true"};
    // A fatal failure in SetUp keeps the test body from running. It returns from this method only,
    // though: a derived SetUp that calls this one carries on with its own remaining lines.
    ASSERT_TRUE(zv::service::install(smtp));
  }
};

// ---- writers ---------------------------------------------------------------

TEST_F(DiagTest, RowWritersWriteTheirExactBytes) {
  // One writer call and the complete bytes it must produce. The comparison is for equality, not
  // for a contained part, so a changed blank, line end or attribute order in the report's markup
  // shows up here first.
  struct Case {
    const char* name;
    std::function<void(zv::diag::Report&)> write;
    std::string bytes;
  };
  // The table pins the small differences between the row forms. An empty value or response in a
  // status row becomes a non-breaking space with no line end between the cells, while an empty
  // first cell stays empty. The status word goes straight into the class name, so "Success" gives
  // CellSuccess even though the style sheet has no such class.
  std::vector<Case> cases = {
      {"status row, empty data and response",
       [](auto& r) { r.writeStatusRow("", "", "", "Pass"); },
       "<TR>\r\n<TD NOWRAP></TD>\r\n<TD>&nbsp;</TD><TD>&nbsp;</TD><TD CLASS=\"CellPass\" WIDTH=30>Pass</TD></TR>\r\n"},
      {"status row, all given and an odd status word",
       [](auto& r) { r.writeStatusRow("D", "V", "R<BR>", "Success"); },
       "<TR>\r\n<TD NOWRAP>D</TD>\r\n<TD>V</TD>\r\n<TD>R<BR></TD><TD CLASS=\"CellSuccess\" WIDTH=30>Success</TD>"
       "</TR>\r\n"},
      {"result row with free text",
       [](auto& r) {
         // The three calls form one row and must come in this order: the first opens the response
         // cell, the text in the middle is written into it unescaped, and the last closes it and
         // adds the status cell. The lone line feed after the HR is expected as CR LF, so put
         // converts line ends.
         r.beginResultRow("D", "V");
         r.put("one<HR>\n");
         r.endResultRow("Warn");
       },
       "<TR>\r\n<TD NOWRAP>D</TD>\r\n<TD>V</TD>\r\n<TD>one<HR>\r\n</TD><TD CLASS=\"CellWarn\" WIDTH=30>Warn</TD>"
       "</TR>\r\n"},
      {"error code row without a code ignores the message",
       [](auto& r) { r.writeErrorCodeRow("IMAP Service", "(None)", "", "ignored", "Pass"); },
       "<TR><TD>IMAP Service</TD>\r\n<TD>(None)</TD><TD>Success</TD><TD CLASS=\"CellPass\" WIDTH=30>Pass</TD></TR>"},
      {"error code row with a code links it",
       [](auto& r) { r.writeErrorCodeRow("X", "(None)", "SYSError000010", "Service Stopped or Paused", "Fail"); },
       "<TR><TD>X</TD>\r\n<TD>(None)</TD><TD><a href=\"http://help.test/support/diagnostics?Error=SYSError000010\">"
       "Status</a>: Service Stopped or Paused</TD><TD CLASS=\"CellFail\" WIDTH=30>Fail</TD></TR>"},
      {"header row",
       [](auto& r) { r.writeHeaderRow("Time", "Source", "Test Response", "Status"); },
       "<TR CLASS=\"TestHeaderRow\">\r\n<TD CLASS=\"TestHeader\">Time</TD>\r\n<TD CLASS=\"TestHeader\">Source</TD>\r\n"
       "<TD CLASS=\"TestHeader\" WIDTH=150>Test Response</TD><TD CLASS=\"TestHeader\" WIDTH=30>Status</TD></TR>\r\n"},
      {"section heading and tables",
       [](auto& r) {
         // Opening and closing a table right after the heading gives a table without rows, which
         // pins the line ends between heading, intro and table. The intro is followed by a BR that
         // the writer adds itself.
         r.writeSectionHeading("T", "I");
         r.openTestTable();
         r.closeTestTable();
       },
       "<H2>T</H2>\r\nI<BR>\r\n<TABLE BORDER=1 CELLPADDING=2 CELLSPACING=0 WIDTH=\"100%\">\r\n</TABLE>\r\n"},
  };
  // A new report and a new string are made for each case, so no state such as an open row or a
  // not-applicable flag can pass from one case to the next.
  for (const auto& c : cases) {
    std::string out;
    zv::diag::Report report("http://help.test");
    report.captureInto(&out);
    c.write(report);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
  // This report has neither a file nor a capture string to write to. The row writer must then
  // return 0 and do nothing else, which is how a caller learns that no output was open.
  zv::diag::Report closed("http://help.test");
  EXPECT_EQ(closed.writeErrorCodeRow("a", "b", "", "", "Pass"), 0);
}

// Checks that marking a section not applicable turns Fail and Warn into N/A at the moment the cell
// is written, and leaves Pass and N/A as they are. The two cell forms differ in more than the
// width: the sized one writes CLASS in capitals and the plain one in small letters, and both
// spellings must survive the change.
TEST_F(DiagTest, StatusCellsOfANotApplicableSectionShowNA) {
  using zv::diag::CellForm;
  // The two expected strings are the same status written in the two modes, so each entry is run
  // twice below, once against each string.
  struct Case {
    std::string_view status;
    CellForm form;
    const char* usual;
    const char* notApplicable;
  };
  const Case cases[] = {
      {zv::diag::kFail, CellForm::Sized, "<TD CLASS=\"CellFail\" WIDTH=30>Fail</TD>",
       "<TD CLASS=\"CellNA\" WIDTH=30>N/A</TD>"},
      {zv::diag::kWarn, CellForm::Sized, "<TD CLASS=\"CellWarn\" WIDTH=30>Warn</TD>",
       "<TD CLASS=\"CellNA\" WIDTH=30>N/A</TD>"},
      {zv::diag::kPass, CellForm::Sized, "<TD CLASS=\"CellPass\" WIDTH=30>Pass</TD>",
       "<TD CLASS=\"CellPass\" WIDTH=30>Pass</TD>"},
      {zv::diag::kNotApplicable, CellForm::Sized, "<TD CLASS=\"CellNA\" WIDTH=30>N/A</TD>",
       "<TD CLASS=\"CellNA\" WIDTH=30>N/A</TD>"},
      {zv::diag::kFail, CellForm::Plain, "<TD class=\"CellFail\">Fail</TD>", "<TD class=\"CellNA\">N/A</TD>"},
      {zv::diag::kWarn, CellForm::Plain, "<TD class=\"CellWarn\">Warn</TD>", "<TD class=\"CellNA\">N/A</TD>"},
      {zv::diag::kPass, CellForm::Plain, "<TD class=\"CellPass\">Pass</TD>", "<TD class=\"CellPass\">Pass</TD>"},
  };
  for (const auto& c : cases) {
    for (bool notApplicable : {false, true}) {
      // Puts the status, the form and the mode into the failure text, as the loop variable alone
      // wouldn't tell which of the two runs of an entry went wrong.
      SCOPED_TRACE(std::string(c.status) + (c.form == CellForm::Plain ? " plain" : " sized") +
                   (notApplicable ? " not applicable" : ""));
      std::string out;
      zv::diag::Report report("http://help.test");
      report.captureInto(&out);
      // The flag has to be set before the cell is written. It is consulted while writing and
      // doesn't alter what has already gone out.
      report.setNotApplicable(notApplicable);
      report.statusCell(c.status, c.form);
      EXPECT_EQ(out, notApplicable ? c.notApplicable : c.usual);
    }
  }
  // A row's own text is never rewritten, only its status cell.
  std::string out;
  zv::diag::Report report("http://help.test");
  report.captureInto(&out);
  report.setNotApplicable(true);
  // The response deliberately contains the very characters that end a failing status cell. A
  // version that replaced text in the finished row would change them too; the expected bytes keep
  // "Fail" in the response and show N/A in the status cell alone.
  report.writeStatusRow("D", "V", "Fail</TD>", "Fail");
  EXPECT_EQ(out,
            "<TR>\r\n<TD NOWRAP>D</TD>\r\n<TD>V</TD>\r\n<TD>Fail</TD></TD><TD CLASS=\"CellNA\" WIDTH=30>N/A</TD>"
            "</TR>\r\n");
}

TEST_F(DiagTest, OutsideTextIsEscapedAndQueryValuesEncoded) {
  // All five characters with a meaning in HTML text or attributes appear in one input. The
  // ampersands of the entities must not be escaped a second time: if the ampersand were replaced
  // after the others, the first entity would come out as "&amp;lt;" and the comparison would fail.
  EXPECT_EQ(zv::diag::html("<b a=\"x\" c='y'>&"), "&lt;b a=&quot;x&quot; c=&#39;y&#39;&gt;&amp;");
  // A blank becomes %20 and not a plus sign, the separators & and = are encoded so that they can't
  // split the query, and letters and the dot pass unchanged.
  EXPECT_EQ(zv::diag::urlEncode("a b&c=d.example"), "a%20b%26c%3Dd.example");
}

// Checks the picture against the BMP layout: a 14-byte file header, a 40-byte information header,
// a palette of 256 entries with 4 bytes each, then one byte per pixel. The parts add up to 14 + 40
// + 1024 + 188 * 60 = 12358 bytes.
TEST_F(DiagTest, LogoIsA188By60EightBitBitmap) {
  std::string bmp = zv::diag::logoBitmap();
  // Reads a little-endian number from the headers. Each byte goes through uint8_t first, because
  // char may be signed: a byte 0x80 would otherwise widen to 0xFFFFFF80 and spoil the higher bytes
  // of the sum.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16 |
           uint32_t(uint8_t(bmp[at + 3])) << 24;
  };
  // The two headers take 54 bytes. This assertion is fatal so that the header fields read below
  // lie within the string.
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The header fields by their offsets: 2 holds the size of the whole file, 10 the start of the
  // pixels, 18 the width, 22 the height and 28 the bits per pixel.
  EXPECT_EQ(u32(2), bmp.size());
  // 1078 is 14 + 40 + 1024, the two headers and the palette; the pixels follow directly.
  EXPECT_EQ(u32(10), 1078u);
  EXPECT_EQ(u32(18), 188u);
  EXPECT_EQ(u32(22), 60u);
  EXPECT_EQ(uint8_t(bmp[28]), 8);
  // BMP rows are padded to a multiple of four bytes. 188 is such a multiple, so there is no
  // padding and the pixel part is exactly width times height. Another width would need the padding
  // in this sum.
  EXPECT_EQ(bmp.size(), 14u + 40 + 1024 + 188 * 60);
  // The name in blue letters on white, not a solid band: the ink colour is
  // blue, and ink and ground alternate along a row through the letters.
  EXPECT_GT(uint8_t(bmp[54 + 4]), uint8_t(bmp[54 + 4 + 2]));
  // Takes row 30 of the 60 stored rows, in the middle of the picture where the letters are.
  // Without padding, a row starts at 1078 plus its number times 188.
  const std::string row = bmp.substr(1078 + 188 * 30, 188);
  size_t changes = 0;
  // Counts how often neighbouring pixels differ. A plain band across the row would give two
  // changes at most, one where it begins and one where it ends, so a larger count shows strokes of
  // letters.
  for (size_t x = 1; x < row.size(); ++x) changes += row[x] != row[x - 1];
  EXPECT_GT(changes, 14u);
}

// ---- command line and the report frame -------------------------------------

TEST_F(DiagTest, SwitchesAreSubstringsInAnyCaseAndPlace) {
  // The cases show the matching rule. "x/SENDING y" turns sending on because "/SEND" occurs in it,
  // and "/NoAvX" turns the antivirus part off in the same way. "send noshow" changes nothing, as
  // the slash belongs to the switch. Sending starts off, while the antivirus part and showing
  // start on and can be switched off.
  struct Case {
    const char* line;
    bool send, antivirus, show;
  } cases[] = {
      {"", false, true, true},
      {"/noshow /send", true, true, false},
      {"x/SENDING y", true, true, true},
      {"/NoAvX", false, false, true},
      {"foo /nOsHoW bar /noav", false, false, false},
      {"send noshow", false, true, true},
  };
  for (const auto& c : cases) {
    auto o = zv::diag::parseCommandLine(c.line);
    EXPECT_EQ(o.send, c.send) << c.line;
    EXPECT_EQ(o.antivirus, c.antivirus) << c.line;
    EXPECT_EQ(o.show, c.show) << c.line;
  }
}

TEST_F(DiagTest, ReportHasHeadBannerSectionsInOrderAndFooter) {
  // Both addresses are set so that the links in the expected head and footer are known in full.
  // The fixture has removed any earlier value, and without these lines the program's own default
  // address would appear.
  SetText("Tools\\Diagnostic", "HelpSiteAddress", "http://help.test");
  SetText("Tools\\Diagnostic", "ForumAddress", "http://forum.test");
  DiagRun run = RunDiag({"/noshow"});
  // Exit code 1 is this program's success. The assertion stops the test here, with the program's
  // output, before a missing report leads to a long list of failed comparisons.
  ASSERT_EQ(run.exitCode, 1) << run.output;
  // The head is compared byte for byte and includes the heading of the first section at its end.
  // Nothing may therefore be written between the introduction and Version Information without
  // changing this text.
  const std::string head =
      "<HTML>\r\n<HEAD>\r\n<STYLE>\r\n<TITLE>Zelvane Diagnostic Utility</TITLE>\r\n"
      ".TestHeaderRow {background-color:DarkBlue;color:white}\r\n"
      ".TestHeader {background-color:DarkBlue;color:white}\r\n"
      ".CellPass {background-color:green;color:white}\r\n"
      ".CellFail {background-color:red;color:black}\r\n"
      ".CellWarn {background-color:orange;color:black}\r\n"
      ".CellNA {background-color:lightgrey;color:black}\r\n"
      ".BlankRow {BACKGROUND-COLOR: white;}\r\n"
      "TR {BACKGROUND-COLOR: lightyellow;}\r\n"
      "</STYLE>\r\n"
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"http://help.test/css/zelvane.css\">"
      "<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"><META HTTP-EQUIV=\"Expires\" CONTENT=\"-1\">"
      "</HEAD>\r\n<BODY>\r\n"
      "<TABLE WIDTH=100%><TR class='BlankRow'><TD>"
      "<TABLE><TR class='BlankRow'><TD><IMG src='ZV_LOGO.BMP'></TD>"
      "<TD VALIGN=BOTTOM><FONT FACE='Verdana' style='font-weight:100;font-size:40px;color:#CCCCCC'>&nbsp;&nbsp;"
      "Diagnostic Report</FONT></TD></TR></TABLE>"
      "</TD><TD><TABLE CELLPADDING=0 CELLSPACING=0 class='BlankRow'>"
      "<TR class='BlankRow'><TD class='BlankRow'><a href=\"http://help.test/kb\">Knowledge Base</a></TD></TR>"
      "<TR class='BlankRow'><TD class='BlankRow'><a href=\"http://forum.test\">Forum</a></TD></TR>"
      "<TR class='BlankRow'><TD class='BlankRow'><a href=\"http://help.test/Download.asp\">Downloads</a></TD></TR>"
      "<TR class='BlankRow'><TD class='BlankRow'><a href=\"http://help.test/Tools\">Tools</a></TD></TR>"
      "<TR class='BlankRow'><TD class='BlankRow'><a href=\"http://help.test/support.asp\">Support</a></TD></TR>"
      "</TABLE></TD></TR></TABLE></TD></TR></TABLE>"
      "This utility is designed to assist you in configuring Zelvane. It validates your configuration and assists "
      "you in configuring Zelvane services. \r\n<BR>\r\n<H2>Version Information</H2>\r\n";
  // The report is cut to the length of the expected head. A shorter report gives a shorter piece
  // and fails the comparison; substr at position 0 can't throw.
  EXPECT_EQ(run.report.substr(0, head.size()), head);
  const std::string footer =
      "<BR>\r\n<HR>\r\n<CENTER>For more information on Zelvane, please visit <a href=\"http://help.test\">"
      "http://help.test</a>.</CENTER>\r\n</BODY>\r\n</HTML>\r\n";
  // Guards the subtraction in the next line. The sizes are unsigned, so a report shorter than the
  // footer would wrap to a huge position and substr would throw instead of reporting a failure.
  ASSERT_GE(run.report.size(), footer.size());
  EXPECT_EQ(run.report.substr(run.report.size() - footer.size()), footer);

  // Titles that must appear in this order. The list is not complete: other sections, such as the
  // authentication and postoffice ones, may stand between them without failing the test. Add a new
  // section here when its place matters.
  const char* order[] = {"Version Information", "Configuration and Data Test", "Application Environment",
                         "System Services Test", "Windows Event Log Report", "Queue Status", "Host TCP/IP Settings",
                         "Network Interface Report", "Mail Transfer Agent", "SMTP Configuration Test",
                         "SMTP Relay Settings", "SMTP Inbound Bindings Test", "SMTP Outbound Configuration",
                         "SMTP Outbound Queue Status Test", "DNS Resolution Test",
                         "Reverse DNS Lookup Configuration", "Web Application Configuration Test",
                         "Message Filtering/Antivirus"};
  size_t at = 0;
  for (const char* title : order) {
    // Each search starts at the previous heading, so a title that occurs only earlier in the
    // report counts as missing. This works because the titles are all different; a repeated one
    // would be found at the same place again.
    size_t next = run.report.find(std::string("<H2>") + title + "</H2>", at);
    ASSERT_NE(next, std::string::npos) << title << " missing or out of order";
    at = next;
  }
  struct stat st {};
  ASSERT_EQ(stat(Home().path("tmp/ZVDIAG.HTM").c_str(), &st), 0);
  // The low nine bits are the permission bits, and 0600 lets just the owner read and write. The
  // report describes the server's configuration and lies in a temporary folder, so it must not be
  // readable for other accounts. The same is checked for the picture.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(Home().path("tmp/ZV_LOGO.BMP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(testsupport::ReadBytes(Home().path("tmp/ZV_LOGO.BMP")), zv::diag::logoBitmap());
}

TEST_F(DiagTest, VersionTableRows) {
  // Some values hold angle brackets on purpose. The expected rows below have them as entities,
  // which shows that settings are escaped on their way into the table.
  SetText("", "Application Directory", "/opt/zv<app>");
  SetText("", "Data Directory", Home().path("data"));
  SetText("", "Service Pack", "SP<2>");
  DiagRun run = RunDiag({"/NOSHOW"});
  ASSERT_EQ(run.exitCode, 1) << run.output;
  // Limits the search to this section, as paths such as the data directory also appear in other
  // sections.
  std::string version = Section(run.report, "Version Information");
  std::string tmp = Home().path("tmp/");
  EXPECT_NE(version.find("<TR><TD>Report Filename:</TD><TD>" + tmp + "ZVDIAG.HTM</TD></TR>\r\n"), std::string::npos);
  EXPECT_NE(version.find("<TR><TD>Zelvane Service Pack:</TD><TD>SP&lt;2&gt;&nbsp;</TD></TR>\r\n"), std::string::npos);
  EXPECT_NE(version.find("<TR><TD>Application Directory:</TD><TD>/opt/zv&lt;app&gt;</TD></TR>\r\n"),
            std::string::npos);
  EXPECT_NE(version.find("<TR><TD>Data Directory:</TD><TD>" + Home().path("data") + "</TD></TR>\r\n"),
            std::string::npos);
  // Not needed here: the programs are started by their full path.
  EXPECT_NE(version.find("<TR><TD>Environment Variables:</TD><TD>Not set - the Zelvane BIN directory is not in your "
                         "PATH statement; its programs are started by their full path.</TD></TR>"),
            std::string::npos);
  // The system's own name, not another platform's.
  EXPECT_EQ(version.find("Windows"), std::string::npos) << version;
  // The expected name comes from the same function that the program uses, called in this process,
  // so the test holds on any host. The pattern ends without a closing tag, which leaves room for
  // more text in the cell.
  EXPECT_NE(version.find("<TR><TD>Operating System:</TD><TD>" + zv::diag::html(zv::diag::operatingSystemName())),
            std::string::npos);
  // The labels in the order of their rows, the service pack included, as it is set for this run.
  // The search moves forward from label to label, so a swapped pair fails.
  const char* labels[] = {"Report Filename", "Zelvane Service Pack", "Current Local Time",
                          "Current Time (GMT +/- Offset)", "Application Directory", "Data Directory", "Addresses",
                          "Environment Variables", "Operating System", "Server Name", "Number of CPUs"};
  size_t at = 0;
  for (const char* label : labels) {
    size_t next = version.find(std::string("<TR><TD>") + label + ":</TD>", at);
    ASSERT_NE(next, std::string::npos) << label;
    at = next;
  }

  // Second run with the value gone. The row must vanish altogether instead of appearing with an
  // empty cell, and the whole report is searched for it.
  zv::reg::deleteValue(Hive::LocalMachine, kRoot, "Service Pack");
  run = RunDiag({"/NOSHOW"});
  EXPECT_EQ(run.report.find("Zelvane Service Pack:"), std::string::npos);
}

TEST_F(DiagTest, ApplicationDirectoryOnPath) {
  // The text is copied into a string before PATH is changed, as the pointer from getenv may not
  // outlive a setenv of the same variable.
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  // Entries separated by ':', compared exactly as the file system does.
  setenv("PATH", "/usr/bin:/opt/zelvane/bin/:/bin", 1);
  // The entry in PATH has a trailing slash and the argument has none; the next line has one on
  // both sides. Both must match, so a final slash doesn't count in the comparison.
  EXPECT_TRUE(zv::diag::applicationDirectoryOnPath("/opt/zelvane/bin"));
  EXPECT_TRUE(zv::diag::applicationDirectoryOnPath("/opt/zelvane/bin/"));
  EXPECT_FALSE(zv::diag::applicationDirectoryOnPath("/opt/other"));
  // An empty directory name must never match, or a server without an application directory would
  // be told that its programs are on the path.
  EXPECT_FALSE(zv::diag::applicationDirectoryOnPath(""));
  // Two near misses: the same folder in capitals, which is another folder on this platform, and
  // "bin-old", which begins with the wanted name. Together with the check for the parent folder
  // below they show that whole entries are compared, not parts of them.
  setenv("PATH", "/usr/bin:/OPT/ZELVANE/BIN:/opt/zelvane/bin-old:/bin", 1);
  EXPECT_FALSE(zv::diag::applicationDirectoryOnPath("/opt/zelvane/bin"));
  EXPECT_FALSE(zv::diag::applicationDirectoryOnPath("/opt/zelvane"));
  // Puts the old value back, because later tests start programs by name and inherit this
  // environment. The checks above don't end the test on failure, so this line is reached either
  // way.
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(DiagTest, AReportThatCannotBeCreatedGivesZeroAndKeepsTheLogo) {
  // A folder under the report's own name makes creating the file fail for any user, also for root,
  // whom permission bits would not stop.
  testsupport::MakeFolder(Home().path("tmp/ZVDIAG.HTM"));
  DiagRun run = RunDiag({"/noshow /send"});
  // 0 tells the caller that there is no report. The reason goes to the program's output, as the
  // next check shows, since there is no page to write it to.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Could not create diagnostics file " + Home().path("tmp/ZVDIAG.HTM")), std::string::npos)
      << run.output;
  // The picture is expected to be there although the report failed, so the failure doesn't lead to
  // a clean-up of what was written besides it.
  EXPECT_TRUE(testsupport::Exists(Home().path("tmp/ZV_LOGO.BMP")));
  // The run asked for sending as well. With no report there is nothing to send, and no half item
  // may be left in the queue.
  EXPECT_TRUE(testsupport::ListBelow(Home().path("queues")).empty());
}

TEST_F(DiagTest, APlantedLinkIsReplacedNotFollowed) {
  // Both output names are made links to one file with known contents. If either output were
  // written through its link, the word "keep" would be gone afterwards.
  std::string target = Home().path("logs/victim");
  testsupport::WriteBytes(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), Home().path("tmp/ZVDIAG.HTM").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), Home().path("tmp/ZV_LOGO.BMP").c_str()), 0);
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  EXPECT_EQ(testsupport::ReadBytes(target), "keep");
  struct stat st {};
  // lstat looks at the name itself. stat would follow a link and report its target, a regular
  // file, so the test would pass even if the link were still in place.
  ASSERT_EQ(lstat(Home().path("tmp/ZVDIAG.HTM").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(run.report.find("</HTML>"), std::string::npos);
}

// ---- /SEND ------------------------------------------------------------------

TEST_F(DiagTest, SendQueuesTheReportAsOneItemPair) {
  // The queue folder has to exist for an item to be written; the test below runs without it and
  // finds nothing queued. The folder is made before the run, as the program doesn't create it.
  testsupport::MakeFolder(Home().path("queues/SMTP/Outgoing/Messages"));
  SetText("Connectors\\SMTP", "Bad Mail Notification Sender Address", "postmaster@here.test");
  SetText("Tools\\Diagnostic", "SupportRecipientAddress", "help@support.test");
  // The program stamps the item while it runs, so its time lies between these two readings. They
  // bracket the run and are used below to find the second that was written.
  time_t before = time(nullptr);
  DiagRun run = RunDiag({"/noshow", "/send"});
  time_t after = time(nullptr);
  ASSERT_EQ(run.exitCode, 1) << run.output;
  // The listing also contains the subfolder Messages itself, which the loop leaves out. What
  // remains is the pair: a command file in Outgoing and a message of the same name below Messages.
  auto files = testsupport::ListBelow(Home().path("queues/SMTP/Outgoing"));
  std::vector<std::string> items;
  for (const auto& f : files)
    if (f != "Messages") items.push_back(f);
  ASSERT_EQ(items.size(), 2u) << ::testing::PrintToString(files);
  // The order of the listing isn't relied on. Whichever of the two entries has no "Messages/" in
  // front is the bare item name.
  std::string name = items[0].rfind("Messages/", 0) == 0 ? items[1] : items[0];
  // 32 characters and the four of ".MAI" make 36. The check is fatal because the next line cuts
  // the name at position 32.
  ASSERT_EQ(name.size(), 36u) << name;
  EXPECT_EQ(name.substr(32), ".MAI");

  // Read through the bare name from above, so this also proves that both halves of the pair are
  // called the same.
  std::string message = testsupport::ReadBytes(Home().path("queues/SMTP/Outgoing/Messages/" + name));
  // The report's lines already end in CR LF and keep exactly one.
  EXPECT_EQ(message,
            "From: \"Zelvane Diagnostic\" <postmaster@here.test>\r\nTo: \"Zelvane Support\" <help@support.test>\r\n"
            "Subject: Zelvane Diagnostic Report\r\nContent-Type: text/html\r\n\r\n\r\n" +
                run.report);
  std::string command = testsupport::ReadBytes(Home().path("queues/SMTP/Outgoing/" + name));
  std::string expected;
  // Tries each second from before to after the run. The expected text uses one second for both
  // stamps, so they must come from the same reading of the clock. If none matches, expected keeps
  // the last attempt and the comparison below shows the difference.
  for (time_t t = before; t <= after; ++t) {
    std::string now = std::to_string(t);
    expected = "Recipients=[SMTP:help@support.test]\r\nSender=[SMTP:postmaster@here.test]\r\nNextSendTime=" + now +
               "\r\nTimeAcquired=" + now + "\r\nStatus=UnSent\r\n";
    if (command == expected) break;
  }
  EXPECT_EQ(command, expected);
}

TEST_F(DiagTest, SendWithoutAQueueIsSilent) {
  // The two switches are joined without a blank, and both still count. The outgoing folder doesn't
  // exist here: the run must end with 1, as the report itself is fine, and must not create the
  // folder on its own.
  DiagRun run = RunDiag({"/NOSHOW/SEND"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(testsupport::ListBelow(Home().path("queues")).empty());
}

// ---- configuration and data --------------------------------------------------

TEST_F(DiagTest, DirectoryChecksAndClusterMode) {
  std::string q = Home().path("queues");
  // Five of the six message folders are made. The outgoing one of the LS connector is left out, so
  // that exactly one row about message folders is expected.
  for (const char* d : {"SMTP/Inbound/Messages", "SMTP/Outgoing/Messages", "SF/Inbound/Messages",
                        "SF/Outgoing/Messages", "LS/Inbound/Messages"})
    testsupport::MakeFolder(q + "/" + d);
  // The antivirus part is off in this run and the next, which is why its row is expected to be
  // absent here and present in the third run.
  DiagRun run = RunDiag({"/noshow /noav"});
  ASSERT_EQ(run.exitCode, 1);
  std::string section = Section(run.report, "Configuration and Data Test");
  EXPECT_NE(section.find("<TD>Single Node</TD>"), std::string::npos);
  EXPECT_NE(section.find("<TD>Queue Root Directory</TD>\r\n<TD>(" + q + "/*.): Directory exists and is accessible."),
            std::string::npos);
  // Only the one missing message folder gets a row: not applicable while
  // its connector is not installed, a failure once it is.
  EXPECT_EQ(Count(section, "Messages Queue Directory"), 1u);
  EXPECT_NE(section.find("<TD>List Connector Outgoing Messages Queue Directory</TD>\r\n<TD>(" + q +
                         "/LS/Outgoing/Messages/*.): Not applicable - the List Server Connector is not installed.</TD>"
                         "<TD CLASS=\"CellNA\" WIDTH=30>N/A</TD>"),
            std::string::npos)
      << section;
  // Registering the connector changes how the same missing folder is judged: before it was not
  // applicable, now it is a directory that could not be accessed.
  zv::service::Definition lists{"ZVLCS", "Zelvane List Connector", "/bin/true"};
  ASSERT_TRUE(zv::service::install(lists));
  run = RunDiag({"/noshow /noav"});
  // Removed right after the run and before the checks, so that a failed check can't leave it
  // registered for the rest of this test.
  ASSERT_TRUE(zv::service::remove("ZVLCS"));
  section = Section(run.report, "Configuration and Data Test");
  EXPECT_NE(section.find("<TD>List Connector Outgoing Messages Queue Directory</TD>\r\n<TD>(" + q +
                         "/LS/Outgoing/Messages/*.): Could not access directory.</TD>"),
            std::string::npos);
  EXPECT_NE(section.find("Postoffices Configuration Directory</TD>\r\n<TD>(" + Home().path("config") +
                         "/POSTOFFICES/*.): Could not access directory."),
            std::string::npos);
  EXPECT_NE(section.find("<TD>Store Repository Directory</TD>\r\n<TD>(" + Home().path("store") +
                         "/*.): Directory exists"),
            std::string::npos);
  // Neither row belongs to this run: the antivirus part is switched off, and the address map row
  // isn't shown with the settings as they are. Both are expected after the changes further down.
  EXPECT_EQ(section.find("Resident AV Agent"), std::string::npos);
  EXPECT_EQ(section.find("Address Map Validity"), std::string::npos);
  EXPECT_NE(section.find("<TR><TD>Configuration Provider:</TD><TD>Tab Delimited</TD><TD>Success</TD>"),
            std::string::npos);

  // Several things change together for the third run: the data directory gets a share-like part
  // with a dollar sign, the unresolved route mode is set, the queue root is deleted and the
  // antivirus part is on. Each of the expectations that follow answers to one of these.
  SetText("", "Data Directory", "/mnt/other/ZELVANE$/data");
  SetNumber("AGENTS\\MTA", "Unresolved Route Mode", 1);
  zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\Connectors", "Connector Root Directory");
  run = RunDiag({"/noshow"});
  section = Section(run.report, "Configuration and Data Test");
  EXPECT_NE(section.find("<TD>Cluster Node</TD>"), std::string::npos);
  // Without a queue root the folder is an empty string, so the path in the row is just the search
  // pattern, and the label is the short "Queue Directory". It must be reported as inaccessible,
  // not skipped.
  EXPECT_NE(section.find("<TD>Queue Directory</TD>\r\n<TD>(/*.): Could not access directory."), std::string::npos);
  EXPECT_NE(section.find("Address Map Validity"), std::string::npos);
  EXPECT_NE(section.find("Resident AV Agent"), std::string::npos);
  EXPECT_NE(section.find("Anti-Virus real-time protector software was not detected."), std::string::npos);
  // The antivirus check works with test files in the temporary folder. Neither may be left over
  // when the program ends, whatever the check found.
  EXPECT_FALSE(testsupport::Exists(Home().path("tmp/eicar.com")));
  EXPECT_FALSE(testsupport::Exists(Home().path("tmp/eicar2.com")));
}

TEST_F(DiagTest, ServicesByState) {
  // Two registered services that differ in one thing: the first has no state file, so it counts as
  // stopped, while the second gets one below.
  zv::service::Definition stopped{"ZVIMAPS", "Zelvane IMAP Service", "/bin/true"};
  zv::service::Definition running{"ZVPOPS", "Zelvane POP3 Service", "/bin/true"};
  ASSERT_TRUE(zv::service::install(stopped));
  ASSERT_TRUE(zv::service::install(running));
  // This test process stands in for the running service.
  zv::service::detail::StateRecord record;
  // The process id and its start time go together: an id can be given to another process later,
  // and the start time tells the two apart. The values must belong to a process that is alive
  // during the run, and this test is.
  record.pid = getpid();
  record.startTime = zv::service::detail::processStartTime(getpid());
  record.status.currentState = zv::service::SERVICE_RUNNING;
  ASSERT_TRUE(zv::service::detail::writeStateFile("ZVPOPS", record));
  DiagRun run = RunDiag({"/noshow"});
  // Removed before the first assertion that could end the test, so that no record of this process
  // as a running service stays behind for later tests.
  zv::service::detail::removeStateFile("ZVPOPS");
  ASSERT_EQ(run.exitCode, 1);
  std::string section = Section(run.report, "System Services Test");
  // The link uses the default help address, as this test sets none and the fixture has cleared the
  // key. A stopped service is a failure, while one that is not installed is a warning in the rows
  // below.
  EXPECT_NE(section.find("<TR><TD>IMAP Service</TD>\r\n<TD>(None)</TD><TD><a href=\"https://www.zelvane.example/"
                         "support/diagnostics?Error=SYSError000010\">Status</a>: Service Stopped or Paused</TD>"
                         "<TD CLASS=\"CellFail\" WIDTH=30>Fail</TD></TR>"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("<TR><TD>POP3 Server</TD>\r\n<TD>(None)</TD><TD>Success</TD><TD CLASS=\"CellPass\""),
            std::string::npos);
  EXPECT_NE(section.find("<TR><TD>List Server Connector</TD>\r\n<TD>(None)</TD><TD><a href=\"https://www.zelvane.example/"
                         "support/diagnostics?Error=SYSError000060\">Status</a>: Service Not Installed</TD>"
                         "<TD CLASS=\"CellWarn\" WIDTH=30>Warn</TD></TR>"),
            std::string::npos);
  // A service of another platform's suite is no fault when it is missing.
  EXPECT_NE(section.find("<TR><TD>Mail Transfer Agent</TD>\r\n<TD>(None)</TD><TD><a href=\"https://www.zelvane.example/"
                         "support/diagnostics?Error=SYSError000060\">Status</a>: Not part of Zelvane on this platform"
                         "</TD><TD CLASS=\"CellNA\" WIDTH=30>N/A</TD></TR>"),
            std::string::npos);
  // Each service row has one such cell, so this fixes the number of services listed. Adding a
  // service to the program's list means changing this number.
  EXPECT_EQ(Count(section, "<TD>(None)</TD>"), 9u);
}

TEST_F(DiagTest, MtaSettingsAndFilters) {
  // The names and commands below contain angle brackets on purpose. The same filter name serves as
  // a list entry and as a registry key, so it must be used raw for the look-up and escaped for the
  // page.
  SetNumber("Agents\\MTA", "Maximum Transfer Threads", 7);
  SetNumber("Agents\\MTA\\Filters", "Enabled", 1);
  // The list is split at the comma. The first filter has its own key with a status of 1; the
  // second has no key at all and must be shown as disabled instead of being dropped.
  SetText("Agents\\MTA\\Filters", "Processing Order", "Scan<er>,Other");
  SetNumber("Agents\\MTA\\Filters\\Scan<er>", "Status", 1);
  // The value 2 leads to the words "Post-Scan Enabled" in the row of the pickup command.
  SetNumber("Agents\\MTA", "Pickup Event Enabled", 2);
  SetText("Agents\\MTA", "Pickup Event Command", "run <x>");
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string mta = Section(run.report, "Mail Transfer Agent");
  // Two neighbouring rows are checked in one piece: a setting that is absent shows 0 and still
  // passes, and the one set above shows its 7.
  EXPECT_NE(mta.find("<TR><TD>Inbound Command Message Max Deliver Time</TD>\r\n<TD>0</TD><TD>Success</TD>"
                     "<TD CLASS=\"CellPass\" WIDTH=30>Pass</TD></TR>"
                     "<TR><TD>Maximum Transfer Threads</TD>\r\n<TD>7</TD>"),
            std::string::npos);
  std::string filters = Section(run.report, "Message Filtering/Antivirus");
  EXPECT_NE(filters.find("<TD NOWRAP>MTA Filtering Status</TD>\r\n<TD>Zelvane MTA Filters</TD>\r\n<TD>Enabled</TD>"),
            std::string::npos);
  EXPECT_NE(filters.find("<TD NOWRAP>MTA Filter Status</TD>\r\n<TD>Scan&lt;er&gt;</TD>\r\n<TD>Enabled</TD>"),
            std::string::npos);
  EXPECT_NE(filters.find("<TD NOWRAP>MTA Filter Status</TD>\r\n<TD>Other</TD>\r\n<TD>Disabled</TD>"),
            std::string::npos);
  EXPECT_NE(filters.find("<TD>run &lt;x&gt;</TD>\r\n<TD>Post-Scan Enabled</TD>"), std::string::npos);
  // The escaped form was found above; this makes sure that the raw form is nowhere in the section
  // as well.
  EXPECT_EQ(filters.find("<er>"), std::string::npos);
}

TEST_F(DiagTest, RetryIntervalAndItsMigration) {
  // Columns: the newer setting in minutes, the older one in hours, the result in seconds, and the
  // minutes written to the later intervals. 15 minutes give 900 seconds. Without the newer value,
  // 2 hours give 7200 seconds and 120 is written. With neither the result is 3600, and zeros count
  // as neither.
  struct Case {
    int first, legacy;  // -1 absent
    uint32_t seconds;
    int written;  // -1 nothing written
  } cases[] = {{15, -1, 900, -1}, {-1, 2, 7200, 120}, {-1, -1, 3600, -1}, {0, 0, 3600, -1}};
  for (const auto& c : cases) {
    // The function under test may write values itself, so the key is deleted for each case.
    // Otherwise the 120 written in the second case would still be found in the third.
    zv::reg::deleteKey(Hive::LocalMachine, kRoot + "\\Connectors\\SMTP");
    // Negative stands for absent and is filtered here, before the value turns unsigned. Zero is
    // written, since a stored zero is a case of its own.
    if (c.first >= 0) SetNumber("Connectors\\SMTP", "First Message Retry Interval", c.first);
    if (c.legacy >= 0) SetNumber("Connectors\\SMTP", "Outbound Failed Message Retry Interval", c.legacy);
    EXPECT_EQ(zv::diag::firstRetryInterval(), c.seconds) << c.first << "/" << c.legacy;
    // The three later intervals are filled from the older setting in one go. When nothing is to be
    // migrated they must stay absent, so that reading the interval doesn't leave traces in the
    // settings.
    for (const char* name : {"Second Message Retry Interval", "Third Message Retry Interval",
                             "Subsequent Message Retry Interval"}) {
      auto v = zv::reg::getDword(Hive::LocalMachine, kRoot + "\\Connectors\\SMTP", name);
      if (c.written < 0) {
        EXPECT_FALSE(v.has_value()) << name;
      } else {
        ASSERT_TRUE(v.has_value()) << name;
        EXPECT_EQ(*v, uint32_t(c.written));
      }
    }
  }
}

TEST_F(DiagTest, SmtpSettingDefaults) {
  // Deletes the key and makes it again empty, so the defaults are read from a key that exists but
  // holds no values.
  zv::reg::deleteKey(Hive::LocalMachine, kRoot + "\\Connectors\\SMTP");
  zv::reg::createKey(Hive::LocalMachine, kRoot + "\\Connectors\\SMTP");
  auto s = zv::diag::readSmtpSettings();
  EXPECT_EQ(s.listenPort, 25u);
  EXPECT_EQ(s.outboundDispatchMode, 2u);
  EXPECT_EQ(s.inboundServerBindings, "(All)");
  // 1800 seconds is the default of 30 minutes. The setting is stored in minutes and handed out in
  // seconds: the 20 written below come back as 1200.
  EXPECT_EQ(s.popBeforeSmtpSeconds, 1800u);
  // The host name is the computer's name, a dot and the local domain. With no domain set it ends
  // in the dot, and this pins that form.
  EXPECT_EQ(s.hostName.back(), '.');
  // The second argument is what the function returns for a setting that isn't there.
  EXPECT_EQ(zv::diag::smtpNumber("Maximum Send Threads", 5), 5u);
  SetText("Connectors\\SMTP", "Local Domain Name", "here.test");
  SetNumber("Providers\\Authentication", "POP Before SMTP Time", 20);
  s = zv::diag::readSmtpSettings();
  // Compares the last ten characters, the length of ".here.test". The part in front is the name of
  // the machine that runs the test and can't be known here.
  EXPECT_EQ(s.hostName.substr(s.hostName.size() - 10), ".here.test");
  EXPECT_EQ(s.popBeforeSmtpSeconds, 1200u);
}

// ---- the data store test over SQLite -----------------------------------------

constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// A data source "zvdiag" on a SQLite file of the test installation.
std::string SqliteDataSource(bool withOptionsTable) {
  // The driver's name in odbcinst.ini leads to the library, and the data source in odbc.ini leads
  // to that driver name and to the database file. The two files must agree on ZvSQLite3, and the
  // tests name the data source "zvdiag".
  std::string home = Home().root();
  std::string db = home + "/store.db";
  // Each caller starts from no database at all. Without the table the file stays absent, so a
  // connection can still succeed, as SQLite makes the file by itself, and the statements are what
  // fails.
  unlink(db.c_str());
  testsupport::WriteBytes(home + "/odbcinst.ini", std::string("[ZvSQLite3]\nDriver=") + kSqliteDriver + "\n");
  testsupport::WriteBytes(home + "/odbc.ini", "[zvdiag]\nDriver=ZvSQLite3\nDatabase=" + db + "\nTimeout=10000\n");
  // Points unixODBC at the files written above. The variables stay set in this process after the
  // call and are inherited by the programs it starts.
  setenv("ODBCSYSINI", home.c_str(), 1);
  setenv("ODBCINI", (home + "/odbc.ini").c_str(), 1);
  // The table comes with one row that the program doesn't own. The test counts the rows
  // afterwards, so a deletion that reaches too far is noticed.
  if (withOptionsTable) {
    auto made = testsupport::RunProgram(
        {"sqlite3", db,
         "CREATE TABLE OPTIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Scope INTEGER, Query VARCHAR(1024), "
         "OptionName VARCHAR(256), OptionValue VARCHAR(2048)); INSERT INTO OPTIONS(Scope,Query,OptionName,OptionValue) "
         "VALUES (0,'KEEP','Kept','1');"},
        Home().path("logs/sqlite.out"), 60000);
    EXPECT_EQ(made.exitCode, 0) << made.output;
  }
  return db;
}

// Runs one statement with the sqlite3 program and returns its output as it is. The line end is
// part of it, so callers compare with "0\n" and not with "0".
std::string Rows(const std::string& db, const std::string& sql) {
  return testsupport::RunProgram({"sqlite3", db, sql}, Home().path("logs/sqlite.out"), 60000).output;
}

TEST_F(DiagTest, DataStoreTestOverSqlite) {
  // Both requirements are checked before anything is written, as the test makes its database with
  // one of them and the diagnosed program opens it through the other.
  ZV_REQUIRE_DEPENDENCY(access(kSqliteDriver, R_OK) == 0, "the SQLite ODBC driver (libsqliteodbc)");
  ZV_REQUIRE_DEPENDENCY(!testsupport::FindExecutable({"/usr/bin/sqlite3"}).empty(), "sqlite3");
  // One provider name and pooling setting, with the steps they must lead to. An empty poolingStep
  // means that no pooling line may appear. The cases cover a name in small letters, an absent
  // setting, and a database without the table, which is the one that must not pass.
  struct Case {
    const char* provider;
    int pooling;  // -1 absent
    bool table;
    const char* poolingName;
    const char* poolingStep;  // "" none
    bool versionStep;
    bool passes;
  } cases[] = {
      {"MySQL", -1, true, "ZV_CONN_POOL_NONE", "SQL_CP_OFF", false, true},
      {"SQLite", 4, true, "ZV_CONN_POOL_ONE_PER_DRIVER", "SQL_CP_ONE_PER_HENV", true, true},
      {"mysql", 0, true, "ZV_CONN_POOL_IGNORE", "", false, true},
      {"MySQL", 7, false, "ZV_CONN_POOL_DEFAULT", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + " pooling " + std::to_string(c.pooling));
    // A new database for every case, so that the row counts at the end speak of this run alone.
    std::string db = SqliteDataSource(c.table);
    std::string key = "Connectors\\SF\\Providers\\Configuration";
    SetText(key, "Current Provider", c.provider);
    // The connection settings live in a key named after the provider, exactly as it is written in
    // Current Provider. Both have to use the same spelling in each case.
    SetText(key + "\\" + c.provider, "DSN", "zvdiag");
    SetText(key + "\\" + c.provider, "Database", "<db>");
    SetText(key + "\\" + c.provider, "Username", "diag");
    SetText(key + "\\" + c.provider, "Password", "stored-secret-text");
    SetNumber(key + "\\" + c.provider, "Trusted Connection", 1);
    // The value is outside the provider's key and would survive from the case before, so it is
    // deleted first. -1 leaves it absent, which must show as no pooling.
    zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\Providers", "Connection Pooling Mode");
    if (c.pooling >= 0) SetNumber("Providers", "Connection Pooling Mode", c.pooling);
    DiagRun run = RunDiag({"/noshow"});
    ASSERT_EQ(run.exitCode, 1) << run.output;
    std::string section = Section(run.report, "Configuration and Data Test");
    EXPECT_NE(section.find(std::string("<TD NOWRAP>Connection Pooling:</TD><TD NOWRAP>") + c.poolingName),
              std::string::npos);
    EXPECT_NE(section.find("<TD NOWRAP>Database:</TD><TD NOWRAP>&lt;db&gt;</TD>"), std::string::npos);
    EXPECT_NE(section.find("<TD NOWRAP>Trusted Connection:</TD><TD NOWRAP>Yes</TD>"), std::string::npos);
    // Compares two truth values, so the step is required for the cases that expect it and
    // forbidden for the others. The same form is used for optional parts elsewhere in these tests.
    EXPECT_EQ(section.find("Setting ODBC Version") != std::string::npos, c.versionStep);
    if (*c.poolingStep) {
      EXPECT_NE(section.find(std::string("SQL_ATTR_CONNECTION_POOLING=") + c.poolingStep + " ....Success<BR>"),
                std::string::npos);
    } else {
      EXPECT_EQ(section.find("SQL_ATTR_CONNECTION_POOLING="), std::string::npos);
    }
    EXPECT_NE(section.find("Allocating Database Connection (SQLAllocConnect)....Success<BR>"), std::string::npos);
    // Searches the whole report, not just this section, as the password must not be shown
    // anywhere, including in a driver's error text.
    EXPECT_EQ(run.report.find("stored-secret-text"), std::string::npos);
    if (c.passes) {
      EXPECT_NE(section.find("Data Deletion Test: Releasing Statement (SQLFreeHandle)....Success<BR>"
                             "</TD><TD class=\"CellPass\">Pass</TD></TR>"),
                std::string::npos)
          << section;
      // The test row that the program inserted has to be gone after its deletion step. The next
      // line then finds exactly the one row that was there before, so the store is left as it was
      // found.
      EXPECT_EQ(Rows(db, "SELECT count(*) FROM OPTIONS WHERE Query='OPTION_TEST';"), "0\n");
      EXPECT_EQ(Rows(db, "SELECT count(*) FROM OPTIONS;"), "1\n");
    } else {
      // The preparation's failure is shown and passed over; the SELECT ends it.
      EXPECT_NE(section.find("Test Preparation: Executing Statement (SQLExecDirect)....Fail [ERROR: "),
                std::string::npos)
          << section;
      EXPECT_NE(section.find("Data Insert Test: Executing Statement (SQLExecDirect)....Fail [ERROR: "),
                std::string::npos);
      // After the failure the later steps are not attempted, and the row ends with a failing cell
      // in the plain form.
      EXPECT_EQ(section.find("Data Deletion Test"), std::string::npos);
      EXPECT_NE(section.find("</TD><TD class=\"CellFail\">Fail</TD></TR>"), std::string::npos);
    }
  }
}

TEST_F(DiagTest, DataStoreWithoutAProviderFailsAtTheConnection) {
  // The absence of a provider name leads to the data store course with nothing to connect to. This
  // is different from the baseline, where the file-based provider is named.
  zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\Connectors\\SF\\Providers\\Configuration", "Current Provider");
  // The key ends in a separator because that is what the Configuration key plus an empty provider
  // name gives. A password found there must stay out of the report too.
  SetText("Connectors\\SF\\Providers\\Configuration\\", "Password", "never-shown");
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string section = Section(run.report, "Configuration and Data Test");
  EXPECT_NE(section.find("<TD NOWRAP>Trusted Connection:</TD><TD NOWRAP>No</TD>"), std::string::npos);
  EXPECT_NE(section.find("</TD><TD class=\"CellFail\">Fail</TD></TR>"), std::string::npos) << section;
  // The rows behind the failed connection test are still expected, so the failure ends that test
  // and not the section.
  EXPECT_NE(section.find("<TR><TD>Configuration Directory:</TD>"), std::string::npos);
  EXPECT_EQ(run.report.find("never-shown"), std::string::npos);
}

// ---- SMTP settings sections ---------------------------------------------------

TEST_F(DiagTest, SmtpSectionsWithDefaultsOnly) {
  // Nothing is set for the connector itself, so the rows below show the program's defaults. The
  // connector is registered by the fixture; otherwise warnings would appear as N/A.
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string config = Section(run.report, "SMTP Configuration Test");
  // These are plain pointers, which is why they are wrapped in std::string below: a literal and a
  // pointer can't be joined with a plus sign.
  const char* pass = "<TD CLASS=\"CellPass\" WIDTH=30>Pass</TD></TR>";
  const char* warn = "<TD CLASS=\"CellWarn\" WIDTH=30>Warn</TD></TR>";
  // Some entries end with the status cell and fix the whole row, others stop after the value and
  // leave the response open. The control list row shows that an empty list counts as success with
  // 0 items.
  std::vector<std::string> configRows = {
      "<TR><TD>SMTP DNS Host</TD>\r\n<TD></TD><TD>Success</TD>" + std::string(pass),
      "<TR><TD>Listening Port</TD>\r\n<TD>25</TD><TD>Success</TD>" + std::string(pass),
      "<TR><TD>Restrict Number of Inbound Recipients</TD>\r\n<TD>Enabled</TD>",
      "<TR><TD>Maximum Receive Threads</TD>\r\n<TD>20</TD>",
      "<TR><TD>Sender Policy Framework Validation</TD>\r\n<TD>Disabled</TD>",
      "<TR><TD>SMTP Authentication Source</TD>\r\n<TD>Using Zelvane Authentication Credentials</TD><TD>Success</TD>",
      "<TR><TD>SMTP Access Control List Length</TD>\r\n<TD>0 item(s) listed in SMTP Inbound Blocked IP Address "
      "Register</TD><TD>Success</TD>" + std::string(pass)};
  for (const auto& row : configRows) EXPECT_NE(config.find(row), std::string::npos) << row;
  // The local policy row belongs to the sender policy check, which is off by default. The next
  // test switches it on and expects the row.
  EXPECT_EQ(config.find("Local Policy"), std::string::npos);

  std::string relay = Section(run.report, "SMTP Relay Settings");
  // With no settings at all, relaying for local senders is on and gives the one warning in this
  // list. Relaying for anybody is off and passes.
  std::vector<std::string> relayRows = {
      "<TR><TD>SMTP Authentication Enabled</TD>\r\n<TD>Off</TD><TD>Success</TD>" + std::string(pass),
      "<TR><TD>Allow Relay For Privileged IP Ranges</TD>\r\n<TD>On</TD><TD>Success</TD>" + std::string(pass),
      "<TR><TD>Allow Relay For Local Sender Addresses</TD>\r\n<TD>On</TD><TD><a href=\"https://www.zelvane.example/"
      "support/diagnostics?Error=SYSWarning000002\">Warning:</a>You should ensure you have secured your sever from "
      "'spammers'.</TD>" + std::string(warn),
      "<TR><TD>Allow Relay For Authenticated Senders</TD>\r\n<TD>Off</TD>",
      "<TR><TD>Allow SMTP Relay</TD>\r\n<TD>Off</TD>",
      "<TR><TD>Allow Relay For Anybody</TD>\r\n<TD>Off</TD><TD>Success</TD>" + std::string(pass)};
  for (const auto& row : relayRows) EXPECT_NE(relay.find(row), std::string::npos) << row;

  std::string outbound = Section(run.report, "SMTP Outbound Configuration");
  // The delay row with 0 carries a sentence of its own, unlike a value above zero in the next
  // test. The retry row shows 60 minutes, the default that firstRetryInterval gives as 3600
  // seconds.
  std::vector<std::string> outboundRows = {
      "<TR><TD>SMTP Outbound Delivery</TD>\r\n<TD>Enabled</TD>",
      "<TR><TD>Maximum Send Threads</TD>\r\n<TD>5</TD>",
      "<TR><TD>Delay Notifications</TD>\r\n<TD>Result: 0</TD><TD>Notifications will be generated after 0 "
      "minutes.</TD>",
      "<TR><TD>Message Retry Interval (First Attempt)</TD>\r\n<TD>Return: 60</TD><TD>Failed messages will be retried "
      "after 60 minutes.</TD>",
      "<TR><TD>Post Send Message Wait (milliseconds)</TD>\r\n<TD>1000</TD>",
      "<TR><TD>Outbound Poll Delay (milliseconds)</TD>\r\n<TD>1000</TD>"};
  for (const auto& row : outboundRows) EXPECT_NE(outbound.find(row), std::string::npos) << row;
  // The row for a forced interface appears only when that setting is on, so the defaults must not
  // show it.
  EXPECT_EQ(outbound.find("Outbound Interface"), std::string::npos);
  EXPECT_NE(Section(run.report, "Reverse DNS Lookup Configuration")
                .find("<TD NOWRAP>RDNS Blacklist Status</TD>\r\n<TD>Disabled</TD>"),
            std::string::npos);
}

TEST_F(DiagTest, SmtpSectionsFollowTheirSettings) {
  // Each setting here moves a row away from the default checked in the test before. Three of the
  // texts contain markup, so the same run shows that values from these keys are escaped.
  SetNumber("Connectors\\SMTP", "SPF Enabled", 1);
  SetNumber("Connectors\\SMTP", "Allow Relay For Anybody", 1);
  SetNumber("Connectors\\SMTP", "Allow Relay For Local Sender Addresses", 0);
  SetNumber("Connectors\\SMTP", "No Delay Notification Generation", 3);
  SetNumber("Connectors\\SMTP", "Force Outbound Interface", 1);
  SetText("Connectors\\SMTP", "Outbound Interface", "<iface>");
  SetText("Connectors\\SMTP", "Local DNS Server List", "127.0.0.1<x>");
  SetNumber("Connectors\\SMTP\\Providers\\Authentication", "Authentication Source", 2);
  SetNumber("Connectors\\SMTP\\Reverse DNS Blacklist", "Enabled", 2);
  // Two lists are named, and the second has no key with a status. It must be shown as disabled,
  // and its name as text.
  SetText("Connectors\\SMTP\\Reverse DNS Blacklist", "Processing Order", "one.test,two<b>");
  SetNumber("Connectors\\SMTP\\Reverse DNS Blacklist\\one.test", "Status", 1);
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string config = Section(run.report, "SMTP Configuration Test");
  EXPECT_NE(config.find("<TR><TD>Sender Policy Framework Local Policy</TD>\r\n<TD>&nbsp;</TD>"), std::string::npos);
  EXPECT_NE(config.find("<TR><TD>SMTP DNS Host</TD>\r\n<TD>127.0.0.1&lt;x&gt;</TD>"), std::string::npos);
  EXPECT_NE(config.find("<TD>Using Windows Credentials</TD><TD>Success - Note: This is an advanced setting."),
            std::string::npos);
  std::string relay = Section(run.report, "SMTP Relay Settings");
  EXPECT_NE(relay.find("<TR><TD>Allow Relay For Anybody</TD>\r\n<TD>On</TD><TD>Warn</TD><TD CLASS=\"CellWarn\""),
            std::string::npos);
  EXPECT_NE(relay.find("<TR><TD>Allow Relay For Local Sender Addresses</TD>\r\n<TD>Off</TD><TD>Success</TD>"),
            std::string::npos);
  std::string outbound = Section(run.report, "SMTP Outbound Configuration");
  // For a value above zero the response cell is left out and the status follows the result
  // directly, so this row has one cell less than its neighbours.
  EXPECT_NE(outbound.find("<TR><TD>Delay Notifications</TD>\r\n<TD>Result: 3</TD><TD CLASS=\"CellPass\""),
            std::string::npos);
  EXPECT_NE(outbound.find("<TR><TD>Forced Outbound Interface</TD>\r\n<TD>&lt;iface&gt;</TD><TD> You should"),
            std::string::npos);
  std::string rdns = Section(run.report, "Reverse DNS Lookup Configuration");
  EXPECT_NE(rdns.find("<TD>Enabled</TD>\r\n<TD>Reverse DNS is enabled upon connection.</TD>"), std::string::npos);
  EXPECT_NE(rdns.find("<TD>one.test</TD>\r\n<TD>Enabled</TD>"), std::string::npos);
  EXPECT_NE(rdns.find("<TD>two&lt;b&gt;</TD>\r\n<TD>Disabled</TD>"), std::string::npos);
  // One row for the feature as a whole and one for each of the two names in the processing order.
  EXPECT_EQ(Count(rdns, "RDNS Blacklist Status"), 3u);
}

// ---- the outgoing queue and the queue graph -------------------------------------

void QueueItem(const std::string& name, const std::string& command, const std::string& message) {
  // Writes a queue item as its two halves: the command file in Outgoing and, under the same name,
  // the message below Messages. An empty message text writes no second file, which gives an item
  // whose message is missing. Callers make the Messages folder first.
  std::string q = Home().path("queues/SMTP/Outgoing/");
  testsupport::WriteBytes(q + name, command);
  if (!message.empty()) testsupport::WriteBytes(q + "Messages/" + name, message);
}

// The section title in one place, as several queue tests cut the same part out of the report.
std::string QueueSection(const std::string& report) { return Section(report, "SMTP Outbound Queue Status Test"); }

TEST_F(DiagTest, OutboundQueueRows) {
  // The row that says no item had an error. It is expected or ruled out as a whole in each case
  // below.
  const std::string summary = "<TD NOWRAP>General Summary</TD>\r\n<TD>SMTP Outbound</TD>\r\n<TD>No queued items "
                              "reported errors.</TD><TD CLASS=\"CellPass\" WIDTH=30>Pass</TD>";
  std::string q = Home().path("queues/SMTP/Outgoing/");
  // Number of items, the code they all carry, the rows expected for them and whether the summary
  // appears. Items without an error stop at 40 rows, so 60 give 40. Items with an error stop at
  // 10, so 15 give 10, and the summary is gone. A single item with a code that has no text of its
  // own also rules the summary out.
  struct Case {
    const char* name;
    int items;
    int statusCode;
    size_t rows;  // item rows
    bool summary;
  } cases[] = {
      {"empty queue", 0, 0, 0, true},
      {"five good items", 5, 0, 5, true},
      {"past the row limit", 60, 0, 40, true},
      {"past the warning limit", 15, 4, 10, false},
      {"an unknown code still warns", 1, 11, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The queue is emptied for each case, since the items of the case before would be counted
    // along. The Messages folder goes with it and is made again.
    testsupport::FreshFolder(Home().path("queues"));
    testsupport::MakeFolder(q + "Messages");
    for (int i = 0; i < c.items; ++i) {
      // Room for the 32 digits, ".MAI" and the closing zero, 37 characters in all. The leading
      // zeros give names as long as those the program makes itself.
      char name[40];
      snprintf(name, sizeof name, "%032d.MAI", i);
      QueueItem(name, "Sender=[SMTP:a@b.test]\r\nDomainName=far.test\r\nStatusCode=" + std::to_string(c.statusCode) +
                          "\r\n", "Subject: hello\r\n\r\nbody\r\n");
    }
    DiagRun run = RunDiag({"/noshow"});
    ASSERT_EQ(run.exitCode, 1);
    std::string section = QueueSection(run.report);
    EXPECT_NE(section.find("<TD CLASS=\"TestHeader\">Message ID</TD>\r\n<TD CLASS=\"TestHeader\">Sender -> Target "
                           "Domain:: Subject</TD>\r\n<TD CLASS=\"TestHeader\" WIDTH=150>Result</TD>"),
              std::string::npos);
    // Every item row shows its name in one cell that ends this way, so the count is the number of
    // item rows.
    EXPECT_EQ(Count(section, ".MAI</TD>"), c.rows);
    EXPECT_EQ(section.find(summary) != std::string::npos, c.summary);
    // The code is not in the program's list of texts, so the row carries the words for no problem.
    // Its status must warn nevertheless, because the code isn't zero.
    if (c.statusCode == 11) {
      EXPECT_NE(section.find("<TD>No Problem Detected.</TD><TD CLASS=\"CellWarn\""), std::string::npos);
    }
    if (c.statusCode == 4) {
      EXPECT_NE(section.find("<a href=\"https://www.zelvane.example/addons_Diagnostic.asp\">Redirection Query "
                             "Utility</a>"),
                std::string::npos);
    }
  }
}

TEST_F(DiagTest, OutboundQueueItemFields) {
  // Three items for the three ways to a subject. The first has no message of its own and names
  // another item, the second is that item, and the third names a path outside the folder.
  std::string q = Home().path("queues/SMTP/Outgoing/");
  testsupport::MakeFolder(q + "Messages");
  // A MessageID that names another item is followed; one that leaves the
  // folder is not used to open anything.
  QueueItem("A.MAI", "MessageID=B.MAI\r\nSender=<s>@x.test\r\nDomainName=<d>.test\r\nStatusCode=0\r\n", "");
  QueueItem("B.MAI", "Sender=b@x.test\r\n", "From: x\r\nSubject: <script>alert(1)</script>\r\n\r\nbody\r\n");
  // The name with the dots must not be opened, so the subject stays empty. The item's own message
  // is no help either: the word Subject stands behind the blank line there, in the body, and only
  // header lines count.
  QueueItem("C.MAI", "MessageID=../../../../etc/passwd\r\nStatusCode=6\r\n", "X-Other: 1\r\n\r\nSubject: not me\r\n");
  testsupport::WriteBytes(Home().path("queues/SMTP/C.MAI"), "outside");
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string section = QueueSection(run.report);
  // The row is headed by the name of the item that was followed, while sender and domain still
  // come from the first item's command file. All three texts are escaped.
  EXPECT_NE(section.find("<TD NOWRAP>B.MAI</TD>\r\n<TD><table cellpadding=1 cellspacing=0 border=1 width='100%'><tr>"
                         "<td nowrap width='50%'>&lt;s&gt;@x.test</td><td nowrap width='50%'>&lt;d&gt;.test</td><tr>"
                         "<td colspan=2 nowrap>&lt;script&gt;alert(1)&lt;/script&gt;</td></tr></table></TD>\r\n"
                         "<TD>No Problem Detected.</TD><TD CLASS=\"CellPass\""),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("<TD NOWRAP>C.MAI</TD>\r\n<TD><table cellpadding=1 cellspacing=0 border=1 width='100%'><tr>"
                         "<td nowrap width='50%'></td><td nowrap width='50%'></td><tr><td colspan=2 nowrap></td>"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("The remote server appeared to reject the sender of the message. <BR>See: <a href=\"https://"
                         "www.zelvane.example/kb/Content/Article.asp?ID=zv020207\">KB: ZV020207</a>."),
            std::string::npos);
  EXPECT_EQ(section.find("<script>"), std::string::npos);
  // Confirms that the body line was not taken for a subject. The row for the third item above has
  // an empty subject cell.
  EXPECT_EQ(section.find("not me"), std::string::npos);
}

TEST_F(DiagTest, QueueGraphCountsUnderTheQueueRoot) {
  std::string q = Home().path("queues");
  // The name shown in the graph comes from this setting and contains markup, so it must arrive as
  // text.
  SetText("Connectors\\SMTP", "Connector Name", "SMTP <Connector>");
  // An empty key is enough to make the connector appear. It has no name and no folders, and must
  // still get its two rows with zero items.
  zv::reg::createKey(Hive::LocalMachine, kRoot + "\\Connectors\\SF");
  for (int i = 0; i < 50; ++i) testsupport::WriteBytes(q + "/SMTP/Inbound/" + std::to_string(i) + ".MAI", "");
  // Another file type in the same folder. The graph must say 50 and not 51, so the count goes by
  // the extension.
  testsupport::WriteBytes(q + "/SMTP/Inbound/note.txt", "");
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string graph = Section(run.report, "Queue Status");
  EXPECT_NE(graph.find("<TR  CLASS=\"TestHeaderRow\"><TD WIDTH=10% CLASS=\"TestHeader\"><NOBR>Connector</NOBR></TD>"),
            std::string::npos);
  // The bar's width in percent follows the count, here 50 items and 50%. The name cell spans two
  // rows, one for each direction.
  EXPECT_NE(graph.find("<TR><TD ROWSPAN=2 WIDTH=10%><NOBR>SMTP &lt;Connector&gt;</NOBR></TD><TD WIDTH=10%>Inbound"
                       "</TD><TD><TABLE WIDTH=100% CELLPADDING=0 CELLSPACING=0><TR><TD><TABLE WIDTH=50% CELLPADDING=0 "
                       "CELLSPACING=0><TR style=\"background-color:blue;color:white\"><TD><P ALIGN=RIGHT>50</P></TD>"
                       "</TR></TABLE></TD></TR></TABLE></TD></TR>\r\n"),
            std::string::npos)
      << graph;
  // The SF connector has no name and empty queues.
  EXPECT_NE(graph.find("<TR><TD ROWSPAN=2 WIDTH=10%><NOBR></NOBR></TD>"), std::string::npos);
  // Two connectors with two directions make four bars. One has the 50 items, so three remain with
  // a width of zero and black text in place of the blue bar.
  EXPECT_EQ(Count(graph, "<TABLE WIDTH=0% CELLPADDING=0 CELLSPACING=0><TR style=\"color:black\"><TD><P ALIGN=RIGHT>0"),
            3u);
}

TEST_F(DiagTest, QueueCountStopsAt2000) {
  std::string folder = Home().path("queues/big");
  testsupport::MakeFolder(folder);
  // Three files more than the limit. The result is exactly 2000 and not 2003, so the count ends
  // there and a huge queue can't hold up the report.
  for (int i = 0; i < 2003; ++i) testsupport::WriteBytes(folder + "/" + std::to_string(i) + ".MAI", "");
  EXPECT_EQ(zv::diag::countQueuedItems(folder), 2000);
  // A folder that doesn't exist counts as empty and is no error.
  EXPECT_EQ(zv::diag::countQueuedItems(Home().path("queues/none")), 0);
}

// ---- the event log ------------------------------------------------------------

TEST_F(DiagTest, EventRowsBySourceAgeAndText) {
  // A fixed moment that is handed to the scan, so that the ages in the table are exact and don't
  // depend on the clock of the machine.
  time_t now = 1800000000;
  using E = zv::eventlog::Event;
  // One event with the row it must give and the number of failures returned. The event's values
  // are its time, type, source, code and strings. An empty row means that nothing at all may be
  // written.
  struct Case {
    const char* name;
    E event;
    std::string row;  // "" no row
    int failures;
  } cases[] = {
      {"product error", E{now - 86400, 1, "ZVPOPS", 5, {"Socket ERROR", " on <port>"}},
       "<TD>ZVPOPS</TD>\r\n<TD>Socket ERROR, on &lt;port&gt;</TD><TD CLASS=\"CellFail\"", 1},
      {"joined strings", E{now - 60, 4, "Zelvane", 1, {"a", "b", "c"}}, "<TD>a,bc</TD><TD CLASS=\"CellPass\"", 0},
      {"not a product source", E{now - 60, 1, "Service Control Manager", 7, {"ZVIMAPS error"}}, "", 0},
      {"exactly seven days old", E{now - 604800, 1, "ZVIMAPS", 1, {"error"}}, "", 0},
      {"start notice", E{now - 60, 1, "ZVIMAPS", 1, {"Error: none, service started"}}, "", 0},
      {"web server without the pool", E{now - 60, 2, "W3SVC", 2147484705u, {"error elsewhere"}}, "", 0},
      {"pool identity", E{now - 60, 2, "W3SVC", 2147484705u, {"ZelvaneAppPool"}},
       "<TD>The identity of application pool 'ZelvaneAppPool' is invalid, so the World Wide Web Publishing Service",
       1},
      {"pool, other code", E{now - 60, 2, "W3SVC", 1057u, {"ZelvaneAppPool"}}, "", 0},
      {"web mail without error", E{now - 60, 4, "Zelvane WebMail", 1, {"fine"}}, "", 0},
      {"runtime in both web applications", E{now - 60, 1, "VBRuntime", 1, {"error in ZvWebMail and ZvWebAdmin"}}, "",
       0},
  };
  // The cases pin the filter. 604800 seconds are exactly seven days and already too old. The
  // strings are joined with one comma after the first and nothing after that, so a, b, c give
  // "a,bc". The web server's event needs both its full code and the pool's name; the same event
  // with 1057 is ignored.
  for (const auto& c : cases) {
    std::string out;
    zv::diag::Report report("https://www.zelvane.example");
    report.captureInto(&out);
    // One event per call, so the returned count is 0 or 1. An information event of a product
    // source writes a row that passes and isn't counted.
    EXPECT_EQ(zv::diag::scanEventLog(report, {c.event}, now), c.failures) << c.name;
    if (c.row.empty()) {
      EXPECT_EQ(out, "") << c.name;
    } else {
      EXPECT_NE(out.find(c.row), std::string::npos) << c.name << ": " << out;
    }
  }
}

TEST_F(DiagTest, EventSectionReadsTheStore) {
  // The path of the log that the programs under test use as well. The variable has to be set in
  // this process, as a string can't be made from a null pointer.
  std::string log = getenv("ZELVANE_EVENT_LOG");
  // Empties the log first: programs run by other tests may have written events that would spoil
  // the "no errors" row.
  testsupport::WriteBytes(log, "");
  DiagRun run = RunDiag({"/noshow"});
  std::string section = Section(run.report, "Windows Event Log Report");
  EXPECT_NE(section.find("<TD>Zelvane Services</TD>\r\n<TD>No Errors Detected</TD>"), std::string::npos);
  EXPECT_NE(section.find("<TD CLASS=\"TestHeader\">Time</TD>\r\n<TD CLASS=\"TestHeader\">Source</TD>"),
            std::string::npos);
  // Written by this process and read by the program in the next run, so the event goes through the
  // real store. Its text is markup and has to come out escaped.
  zv::eventlog::write(zv::eventlog::EVENTLOG_ERROR_TYPE, "ZVSMTPCS", 9, {"<b>error</b>"});
  run = RunDiag({"/noshow"});
  section = Section(run.report, "Windows Event Log Report");
  EXPECT_NE(section.find("<TD>ZVSMTPCS</TD>\r\n<TD>&lt;b&gt;error&lt;/b&gt;</TD><TD CLASS=\"CellFail\""),
            std::string::npos)
      << section;
  // The row for an empty result must disappear once there is a failure to show.
  EXPECT_EQ(section.find("No Errors Detected"), std::string::npos);
  // Leaves the log empty again, so that the error made up here doesn't turn up in later tests.
  testsupport::WriteBytes(log, "");
}

// ---- network and DNS ---------------------------------------------------------

// The child's name look-ups go to the test's name server only.
struct PinnedNetwork {
  // Declared first and so built before the constructor's body runs, which needs its address for
  // the resolver file and for the settings. It answers for as long as the object lives; a test has
  // to keep the object until its look-ups are over.
  testsupport::LoopbackNameServer dns;
  std::string savedResolver;
  // The argument is the comma-separated list of addresses that the program takes for those of its
  // interfaces. Call this after the fixture's set-up, as it writes settings below kRoot, and
  // before the test deletes or changes any of them.
  explicit PinnedNetwork(const std::string& addresses) {
    // The old value is copied before it is overwritten. getenv may return null, which becomes an
    // empty string here.
    const char* r = getenv("ZELVANE_RESOLV_CONF");
    savedResolver = r ? r : "";
    // The search line supplies the domain name that the TCP/IP section shows, and the other line
    // names the test's server.
    testsupport::WriteBytes(Home().path("resolv.conf"), "search corp.test\n" + dns.configLine());
    setenv("ZELVANE_RESOLV_CONF", Home().path("resolv.conf").c_str(), 1);
    setenv("ZELVANE_INTERFACE_ADDRESSES", addresses.c_str(), 1);
    // The libraries of the build are found through this directory, so that the sections that need
    // a provider can load one.
    SetText("", "Application Directory", ZV_APP_DIR);
    SetText("Connectors\\SMTP", "Local DNS Server List", dns.address());
    SetText("Tools\\Diagnostic", "RemoteTestHost", "www.far.test");
    SetText("Tools\\Diagnostic", "RemoteTestDomain", "far.test");
  }
  // Undoes the environment only. The settings written by the constructor stay until the next
  // fixture clears them.
  ~PinnedNetwork() {
    setenv("ZELVANE_RESOLV_CONF", savedResolver.c_str(), 1);
    unsetenv("ZELVANE_INTERFACE_ADDRESSES");
  }
};

TEST_F(DiagTest, NetworkAndDnsSectionsWithAWorkingLocalDomain) {
  // The first address is the wildcard, which is no address to connect to and must not get a row in
  // the bindings section. The other three lead to three different results in the reverse look-up.
  PinnedNetwork net("0.0.0.0,127.0.0.1,127.0.0.2,127.0.0.3");
  // The records form complete chains: each mail domain has an exchanger and each exchanger an
  // address. With the local domain resolved, the later DNS sections are written. A single link
  // left out would turn success into failure.
  net.dns.add(testsupport::DnsRecord::a("www.far.test", "127.0.0.9"));
  net.dns.add(testsupport::DnsRecord::mx("far.test", 10, "mx.far.test"));
  net.dns.add(testsupport::DnsRecord::a("mx.far.test", "127.0.0.10"));
  net.dns.add(testsupport::DnsRecord::mx("here.test", 10, "mx.here.test"));
  net.dns.add(testsupport::DnsRecord::a("mx.here.test", "127.0.0.11"));
  net.dns.add(testsupport::DnsRecord::host("2.0.0.127.in-addr.arpa", 12, "two<x>.here.test"));
  SetText("Connectors\\SMTP", "Local Domain Name", "here.test");
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1) << run.output;

  std::string tcpip = Section(run.report, "Host TCP/IP Settings");
  EXPECT_NE(tcpip.find("<TR><TD>Domain Name: </TD>\r\n<TD>corp.test</TD>\r\n<TD>Success</TD>\r\n"), std::string::npos);
  // The server's address is shown as it was written to the resolver file, which proves that the
  // program read that file and not the machine's own.
  EXPECT_NE(tcpip.find("<TR><TD>DNS Servers: </TD>\r\n<TD>\r\n" + net.dns.address() + "</TD>\r\n"), std::string::npos)
      << tcpip;
  EXPECT_NE(tcpip.find("<TD NOWRAP>Number of Network Interfaces:</TD>"), std::string::npos);
  EXPECT_NE(Section(run.report, "Network Interface Report").find("<TD>lo</TD>\r\n"), std::string::npos);

  std::string bindings = Section(run.report, "SMTP Inbound Bindings Test");
  EXPECT_EQ(bindings.find("0.0.0.0"), std::string::npos);
  // Nothing answers on the mail port of this address, and that is a warning and not a failure.
  EXPECT_NE(bindings.find("<TR><TD>127.0.0.3</TD>\r\n<TD>No Server Detected</TD><TD>Warning - No SMTP Server was "
                          "detected at this IP Address.</TD><TD CLASS=\"CellWarn\" WIDTH=30>Warn</TD></TR>"),
            std::string::npos)
      << bindings;

  std::string dns = Section(run.report, "DNS Resolution Test");
  EXPECT_NE(dns.find("<TR>\r\n<TD>Network DNS Test</TD>\r\n<TD>Resolve www.far.test using Network Adapter IP "
                     "Settings.</TD>\r\n<TD>Success</TD><TD CLASS=\"CellPass\""),
            std::string::npos)
      << dns;
  EXPECT_NE(dns.find("<TD>Remote Mail Domain Resolution Test (far.test)</TD>\r\n<TD>Mail Exchanger (MX) IP "
                     "Addresses="),
            std::string::npos);
  EXPECT_NE(dns.find("<TD>Local Mail Domain Resolution Test (here.test)</TD>\r\n<TD>Mail Exchanger (MX) IP "
                     "Addresses="),
            std::string::npos);
  // The sentence about skipped tests goes with a local domain that can't be resolved, and here it
  // can.
  EXPECT_EQ(dns.find("have caused tests to 'Fail'"), std::string::npos);

  std::string reverse = Section(run.report, "Host IP Reverse Lookup Tests");
  ASSERT_FALSE(reverse.empty());
  EXPECT_NE(reverse.find("<TR><TD>127.0.0.1</TD>\r\n<TD>(Reverse Lookup)</TD>\r\n<TD>Address was detected as Private "
                         "IP address.</TD>"),
            std::string::npos);
  EXPECT_NE(reverse.find("<TR><TD>127.0.0.2</TD>\r\n<TD>Resolved (127.0.0.2) to two&lt;x&gt;.here.test</TD>\r\n"),
            std::string::npos)
      << reverse;
  EXPECT_NE(reverse.find("<TR><TD>127.0.0.3</TD>\r\n<TD>(Reverse Lookup)</TD>\r\n<TD>Error: Could not reverse lookup "
                         "127.0.0.3 in DNS, error "),
            std::string::npos);
  std::string hosted = Section(run.report, "Hosted Domain Resolution Test");
  // The SMTP front is there but holds no domains: the header row only.
  ASSERT_FALSE(hosted.empty());
  EXPECT_EQ(hosted.find("Lookup Public DNS"), std::string::npos) << hosted;
  EXPECT_EQ(hosted.find("Could not Access Provider"), std::string::npos);
  // Sections after the DNS ones keep their order.
  EXPECT_LT(run.report.find("<H2>Hosted Domain Resolution Test"), run.report.find("<H2>Reverse DNS Lookup Config"));
}

// Without an SMTP connector the SMTP and DNS sections count nothing against
// the server: their faults and warnings show N/A, in either cell form.
TEST_F(DiagTest, WithoutAnSmtpConnectorItsSectionsShowNAForFaults) {
  // Takes back what the fixture registered; that is the one difference that makes these sections
  // not applicable.
  ASSERT_TRUE(zv::service::remove("ZVSMTPCS"));
  PinnedNetwork net("127.0.0.1");
  SetNumber("Connectors\\SMTP", "Allow Relay For Anybody", 1);
  SetText("Connectors\\SMTP", "Local Domain Name", "nowhere.test");
  // The helper object has just written this value, so it can be deleted only after that object was
  // made. Together with the unknown local domain it gives the DNS section real faults to turn into
  // N/A.
  zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\Connectors\\SMTP", "Local DNS Server List");
  DiagRun run = RunDiag({"/noshow"});
  std::string relay = Section(run.report, "SMTP Relay Settings");
  // The section explains once why nothing in it counts. The text "Warn" in the response of the
  // next row stays, as only the status cell is replaced.
  EXPECT_NE(relay.find("No program of Zelvane on this server reads the settings of this section."), std::string::npos);
  EXPECT_NE(relay.find("<TR><TD>Allow Relay For Anybody</TD>\r\n<TD>On</TD><TD>Warn</TD>"
                       "<TD CLASS=\"CellNA\" WIDTH=30>N/A</TD></TR>"),
            std::string::npos)
      << relay;
  std::string dns = Section(run.report, "DNS Resolution Test");
  EXPECT_NE(dns.find("have caused tests to 'Fail'. Some diagnostic tests have been skipped. Please review your "
                     "configuration and re-run this utility.</TD>\r\n<TD class=\"CellNA\">N/A</TD>\r\n</TR>"),
            std::string::npos)
      << dns;
  // Goes over the two sections by pointer, without copying them. Both class names are searched
  // with their quotes, so they are found in either cell form.
  for (const std::string* section : {&relay, &dns}) {
    EXPECT_EQ(section->find("\"CellFail\""), std::string::npos) << *section;
    EXPECT_EQ(section->find("\"CellWarn\""), std::string::npos) << *section;
  }
}

TEST_F(DiagTest, AnUnresolvedLocalDomainSkipsTheLaterDnsSections) {
  // The same settings as in the test before, but with the connector registered. Here the faults
  // keep their failing status.
  PinnedNetwork net("127.0.0.1");
  SetText("Connectors\\SMTP", "Local Domain Name", "nowhere.test");
  zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\Connectors\\SMTP", "Local DNS Server List");
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string dns = Section(run.report, "DNS Resolution Test");
  EXPECT_NE(dns.find("<TD><a href=\"https://www.zelvane.example/support/diagnostics?Error=DNSError000000&APIResult=0\">"
                     "Error</a>: No DNS Server specified for host resolution</TD>"),
            std::string::npos)
      << dns;
  // The resolution of the local domain decides whether the later DNS sections are written at all,
  // and the row after this one tells the reader so.
  EXPECT_NE(dns.find("<TD>Error: Could not resolve your Local Domain Name in DNS."), std::string::npos);
  EXPECT_NE(dns.find("<TR><TD COLSPAN=3>The DNS settings used by the SMTP Connector have caused tests to 'Fail'. Some "
                     "diagnostic tests have been skipped. Please review your configuration and re-run this utility."
                     "</TD>\r\n<TD class=\"CellFail\">Fail</TD>\r\n</TR></TABLE>\r\n"),
            std::string::npos);
  // The sections are left out completely, heading included, so the whole report is searched.
  EXPECT_EQ(run.report.find("Host IP Reverse Lookup Tests"), std::string::npos);
  EXPECT_EQ(run.report.find("Hosted Domain Resolution Test"), std::string::npos);
}

TEST_F(DiagTest, SmtpBannerProbe) {
  // A greeting server on a free loopback port stands in for port 25.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  // All fields start at zero, the port too. Binding to port zero lets the system choose a free
  // one, so the test can't collide with another server.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  // Reads back which port was chosen. The address structure is used again for the answer.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // Listening starts before the thread and the probe. A connection that comes before the accept
  // call waits in the queue, so no delay is needed.
  listen(listener, 4);
  int port = ntohs(address.sin_port);
  // Serves exactly one connection and then ends. The greeting is sent without its closing zero,
  // hence the size less one.
  std::thread server([&] {
    int client = accept(listener, nullptr, nullptr);
    const char greeting[] = "220 <mail> Zelvane ready\r\n";
    send(client, greeting, sizeof greeting - 1, 0);
    close(client);
  });
  std::string greeting, local;
  // Returns 1 and fills both texts: the greeting as it was received, line end included, and the
  // local address of the connection.
  EXPECT_EQ(zv::diag::probeSmtpBanner("127.0.0.1", port, greeting, local), 1);
  // The thread uses the listening socket by reference, so it has to be finished before the socket
  // is closed. After the close nothing listens on the port, which the next probe needs.
  server.join();
  close(listener);
  EXPECT_EQ(greeting, "220 <mail> Zelvane ready\r\n");
  EXPECT_EQ(local, "127.0.0.1");
  // Nothing listens there now: no greeting, the first address stays.
  EXPECT_EQ(zv::diag::probeSmtpBanner("127.0.0.1", port, greeting, local), 0);
  EXPECT_EQ(local, "127.0.0.1");
  // A text that is no address gives 0 like a refused connection.
  EXPECT_EQ(zv::diag::probeSmtpBanner("not an address", port, greeting, local), 0);
}

TEST_F(DiagTest, HostedDomainsRowsAndTheTimeLimit) {
  PinnedNetwork net("127.0.0.1");
  // Only this domain can be resolved. It is also the first in the list, so with the limit passed
  // it is the one that is still looked up.
  net.dns.add(testsupport::DnsRecord::mx("one.test", 10, "mx.one.test"));
  net.dns.add(testsupport::DnsRecord::a("mx.one.test", "127.0.0.12"));
  std::string area = "Connectors\\SMTP\\Providers\\Configuration";
  SetText(area, "Current Provider", "Tab Delimited");
  SetText(area + "\\Tab Delimited", "Provider DLL", "ZVAISMTD.DLL");
  testsupport::MakeFolder(Home().path("config"));
  // This test calls the sections in its own process instead of starting the program, because the
  // time limit below is a setting in memory that a child would not see.
  zv::diag::RunContext run;
  run.fixed = zv::diag::readFixedSettings();
  run.smtp = zv::diag::readSmtpSettings();
  // The provider is chosen from the registry values written above, so loading comes after them.
  // The pair to this call is the unload at the end of the test.
  zv::diag::loadProviderSet(run);
  ASSERT_TRUE(zv::diag::smtpProviderLoaded());
  void* front = dlopen(ZV_APP_DIR "/ZVAISM.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(front, nullptr);
  // dlsym returns an untyped address, and the compiler can't check the cast. The signature here
  // has to agree with the library's function.
  auto add = reinterpret_cast<int (*)(SMTPDomainRecord*)>(dlsym(front, "SMTPDomainAdd"));
  ASSERT_NE(add, nullptr);
  // The value of redirection decides how the row shows the domain: 0 by its name alone, 1 with its
  // hosts behind an arrow, and 2 in the AUTH form in brackets. The name with the ampersand needs
  // two treatments, an entity in the text and %26 in the link.
  struct Domain {
    const char* name;
    int redirection;
    const char* hosts;
  } domains[] = {{"one.test", 0, ""}, {"a&b.test", 0, ""}, {"smart.test", 2, "127.0.0.1;relay"},
                 {"away.test", 1, "relay.far.test"}};
  for (const auto& d : domains) {
    // Zeroed first, so that all fields which aren't set below hold zero. The names are copied
    // without a length check and must fit the fields.
    SMTPDomainRecord record{};
    strcpy(record.DomainName, d.name);
    record.Status = 1;
    record.RedirectionStatus = d.redirection;
    strcpy(record.RedirectionHosts, d.hosts);
    ASSERT_EQ(add(&record), 1) << d.name;
  }
  // The local domain must resolve, or the hosted domains would be skipped altogether. It is set
  // after the settings were first read, which is why they are read again in the loop.
  SetText("Connectors\\SMTP", "Local Domain Name", "one.test");
  for (bool pastLimit : {false, true}) {
    SCOPED_TRACE(pastLimit ? "past the limit" : "within the limit");
    // A negative limit has already passed at the first comparison, so the result doesn't depend on
    // how fast the machine is. An hour is never reached. The function returns a reference, and
    // assigning to it changes the setting for the whole process.
    zv::diag::hostedDomainTimeLimitSetting() =
        pastLimit ? std::chrono::steady_clock::duration(-1) : std::chrono::steady_clock::duration(std::chrono::hours(1));
    std::string out;
    zv::diag::Report report("https://www.zelvane.example");
    report.captureInto(&out);
    run.smtp = zv::diag::readSmtpSettings();
    zv::diag::writeDnsSections(run, report);
    std::string hosted = Section(out, "Hosted Domain Resolution Test");
    // One of the hosts of this domain is the local machine itself, which would send the mail round
    // in a circle. That is a warning in both runs, as it needs no look-up.
    EXPECT_NE(hosted.find("<TR>\r\n<TD>AUTH::[smart.test] ->(127.0.0.1;relay)</TD>\r\n<TD>127.0.0.1;relay&nbsp;</TD>"
                          "<TD><a href=\"https://www.zelvane.example/support/diagnostics?Error=DNSError000082&"
                          "APIResult=0\">Warning</a>: Domain appears to be smarthosted to the local machine"),
              std::string::npos)
        << hosted;
    EXPECT_NE(hosted.find("<TD>away.test ->(relay.far.test)</TD>\r\n<TD>relay.far.test&nbsp;</TD><TD>Success</TD>"),
              std::string::npos);
    EXPECT_NE(hosted.find("<TD>a&amp;b.test&nbsp;&nbsp;(<a href=\"https://www.zelvane.example/tools/zvmaillookup.asp?"
                          "FormCommand=Lookup&DomainName=a%26b.test\" TARGET=_NEW>Lookup Public DNS...</a>)</TD>"),
              std::string::npos);
    bool tooLong = hosted.find("The DNS took too long to execute.") != std::string::npos;
    // The note about the time must appear when the limit has passed and must not appear otherwise.
    EXPECT_EQ(tooLong, pastLimit);
    if (pastLimit) {
      // The first domain is looked up, every later one is skipped.
      EXPECT_NE(hosted.find("<TD>Mail Exchanger (MX) IP Addresses=Skipped\r\r\n&nbsp;</TD><TD>Success</TD>"),
                std::string::npos);
    } else {
      EXPECT_EQ(hosted.find("Skipped"), std::string::npos);
      EXPECT_NE(hosted.find("<TD>Error: Could not resolve a&amp;b.test in DNS.</TD>"), std::string::npos);
    }
  }
  // Sets the limit to 60 seconds for the tests that follow in this process.
  zv::diag::hostedDomainTimeLimitSetting() = std::chrono::seconds(60);
  dlclose(front);
  zv::diag::unloadProviderSet();
}

// ---- authentication and postoffices ---------------------------------------------

TEST_F(DiagTest, AuthenticationAndPostofficeRows) {
  // The key pointer has three meanings: null leaves the value out, an empty text writes a blank
  // value, and anything else writes a key. The report must tell the three apart without ever
  // showing the key.
  struct Case {
    const char* name;
    const char* key;  // nullptr: absent
    const char* status;
  } cases[] = {{"no key", nullptr, "Crypto Key Not Found"}, {"blank key", "", "Blank"},
               {"a key", "k3y-never-shown", "********"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed between the cases, as a value written by one would make the next "absent" case
    // untrue.
    zv::reg::deleteKey(Hive::LocalMachine, kRoot + "\\Providers\\Authentication");
    // Tests the pointer and not the text, so the blank key is written.
    if (c.key) SetText("Providers\\Authentication", "Encryption Key", c.key);
    DiagRun run = RunDiag({"/noshow"});
    ASSERT_EQ(run.exitCode, 1);
    std::string auth = Section(run.report, "Authentication Tests");
    EXPECT_NE(auth.find("<TD NOWRAP>Configuration Provider</TD>\r\n<TD>Current Provider</TD>\r\n<TD>Not Found</TD>"
                        "<TD CLASS=\"CellFail\""),
              std::string::npos);
    EXPECT_NE(auth.find(std::string("<TD NOWRAP>Password Encryption Status</TD>\r\n<TD>Disabled</TD>\r\n<TD>") +
                        c.status + "</TD>"),
              std::string::npos)
        << auth;
    EXPECT_NE(auth.find("<TD NOWRAP>Password Decryption</TD>"), std::string::npos);
    // The decryption test gives this result in all three cases, so it doesn't depend on the stored
    // key.
    EXPECT_NE(auth.find("<TD>zv4diag7</TD><TD CLASS=\"CellPass\""), std::string::npos) << auth;
    EXPECT_EQ(run.report.find("k3y-never-shown"), std::string::npos);
  }
  // The loop ended with the case that has a key. The runs must have read it without replacing it,
  // as passwords already stored depend on it.
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, kRoot + "\\Providers\\Authentication", "Encryption Key"),
            std::optional<std::string>("k3y-never-shown"));

  SetNumber("Providers\\Authentication", "Default Account Enabled", 1);
  SetText("Providers\\Authentication", "Default Account", "<po>");
  DiagRun run = RunDiag({"/noshow"});
  std::string po = Section(run.report, "Postoffice Status Tests");
  EXPECT_NE(po.find("<TD CLASS=\"TestHeader\">Postoffice</TD>\r\n<TD CLASS=\"TestHeader\">Setting</TD>"),
            std::string::npos);
  EXPECT_NE(po.find("<TD>Enabled</TD>\r\n<TD>The default postoffice for this server is: <b>&lt;po&gt;</b>."),
            std::string::npos)
      << po;
  // The provider can't be loaded here. That message goes to the program's output and not into the
  // page.
  EXPECT_NE(run.output.find("Unable to Load PostOffice Provider DLL"), std::string::npos);
  // The table must be closed although the provider is missing, or the sections behind it would end
  // up inside it.
  EXPECT_NE(po.find("</TABLE>"), std::string::npos);
}

// ---- application environment ------------------------------------------------------

TEST_F(DiagTest, ApplicationEnvironmentRows) {
  // The section checks access to this key, so it must exist for its row to pass.
  zv::reg::createKey(Hive::LocalMachine, "SOFTWARE\\Classes");
  const std::string data = Home().path("data<1>");
  testsupport::MakeFolder(data);
  SetText("", "Data Directory", data);
  // The name of the user the test runs as, which the child runs as too. The user must have an
  // entry in the account database, since the result of the look-up is used directly.
  const std::string user = getpwuid(geteuid())->pw_name;
  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string env = Section(run.report, "Application Environment");
  // Parts that must occur in the section. Those that end early leave open what differs between
  // machines, such as the version of a library or the reason of an error.
  struct Row {
    const char* text;
  } rows[] = {
      {"<TR><TD>ADO Version</TD>\r\n<TD>Passed: ODBC driver manager (unixODBC)</TD><TD>Success</TD>"},
      {"<TR><TD>MSXML Library</TD>\r\n<TD>Passed: libxml2 "},
      {"<TR><TD>Permissions: HKLM\\SOFTWARE\\Classes\\Scripting.FileSystemObject</TD>\r\n<TD>Not used on this "
       "platform</TD><TD>Success</TD><TD CLASS=\"CellNA\""},
      {"<TD>Permissions: /"},
      {"<TR><TD>ADO Library Integrity</TD>\r\n<TD>Passed</TD>"},
      {"<TR><TD>Zelvane Provider Test (Address Map)</TD>\r\n<TD>error: ("},
  };
  for (const auto& row : rows) EXPECT_NE(env.find(row.text), std::string::npos) << row.text << "\n" << env;
  for (const char* key : {"SOFTWARE\\Classes", "SOFTWARE\\Zelvane\\Zelvane"})
    EXPECT_NE(env.find(std::string("<TR><TD>Permissions: HKLM\\") + key + "</TD>\r\n<TD>Passed: " + user +
                       " has access</TD><TD>Success</TD><TD CLASS=\"CellPass\""),
              std::string::npos)
        << key << "\n" << env;
  // The data folder's row shows and checks that folder; markup in it is text.
  EXPECT_NE(env.find("<TR><TD>Permissions: " + Home().path("data&lt;1&gt;") + "</TD>\r\n<TD>Passed: " + user),
            std::string::npos)
      << env;
  // A folder this program cannot enter fails, naming it.
  SetText("", "Data Directory", Home().path("missing"));
  // Second run with a folder that doesn't exist. The row names it twice, as the subject and in the
  // message, and its status is a failure although the response says "Warning".
  run = RunDiag({"/noshow"});
  env = Section(run.report, "Application Environment");
  EXPECT_NE(env.find("<TR><TD>Permissions: " + Home().path("missing") + "</TD>\r\n<TD>Failed: " + user +
                     " not granted access to " + Home().path("missing") + "</TD><TD>Warning</TD><TD CLASS=\"CellFail\""),
            std::string::npos)
      << env;
  // This row belongs to the web mail, which is not set up in this test.
  EXPECT_EQ(env.find("COM+ Registration Directory"), std::string::npos);
}

// ---- the SMTP logs --------------------------------------------------------------

TEST_F(DiagTest, SmtpLogModes) {
  std::string folder = Home().path("logs/smtp");
  // Each case gives the two modes and says where the same message must turn up. Debug 1 writes it
  // to a file and 2 to the program's output. With debug 5 it follows the activity mode: 2 goes to
  // the output and 1 to the activity file, with a tab and # in front. Debug 4 shows this message
  // nowhere.
  struct Case {
    int debug, activity;
    const char* output;     // in the program's output, "" for none
    const char* debugFile;  // the debug file's lines, in order, "" for no file
    const char* activityFile;
  } cases[] = {
      {1, 0, "", "LOG FILE STARTED|\tZV-I0143: Service Loading Configuration Providers\r\n|LOG FILE CLOSED", ""},
      {2, 0, " ZV-I0143: Service Loading Configuration Providers\n", "", ""},
      {5, 2, "\t# ZV-I0143: Service Loading Configuration Providers\n", "", ""},
      {5, 1, "", "", "LOG FILE STARTED|\t# ZV-I0143: Service Loading Configuration Providers\r\n|LOG FILE CLOSED"},
      {4, 0, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("debug " + std::to_string(c.debug) + " activity " + std::to_string(c.activity));
    // Emptied for each case, as a log of the case before would be taken for a new one.
    testsupport::FreshFolder(folder);
    SetNumber("Connectors\\SMTP", "Debug Enabled", c.debug);
    SetNumber("Connectors\\SMTP", "Activity Log Enabled", c.activity);
    SetText("Connectors\\SMTP", "Debug Log File Directory", folder);
    SetText("Connectors\\SMTP", "Activity Log Directory", folder);
    DiagRun run = RunDiag({"/noshow"});
    ASSERT_EQ(run.exitCode, 1);
    if (*c.output) {
      EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.output.find("ZV-I0143"), std::string::npos) << run.output;
    }
    auto files = testsupport::ListBelow(folder);
    // Looks for the log with the given prefix and checks its lines in order. It returns nothing,
    // which the fatal assertion inside requires; that assertion leaves the lambda and not the
    // test.
    auto check = [&](const char* prefix, const char* lines) {
      std::string name;
      for (const auto& f : files)
        if (f.rfind(prefix, 0) == 0) name = f;
      // No lines means that the file must not exist, which is stricter than an empty file.
      if (!*lines) {
        EXPECT_TRUE(name.empty()) << name;
        return;
      }
      ASSERT_FALSE(name.empty()) << prefix;
      EXPECT_EQ(name.size(), strlen(prefix) + 10) << name;  // yymmdd.log
      std::string text = testsupport::ReadBytes(folder + "/" + name);
      size_t at = 0;
      std::string all = lines;
      // Splits the expected text at the bars and searches each part behind the end of the last one
      // found. "LOG FILE STARTED", the message and "LOG FILE CLOSED" must therefore follow each
      // other, but other lines may stand between them. The part without a bar behind it is the
      // last and ends the loop.
      for (size_t start = 0; start <= all.size();) {
        size_t bar = all.find('|', start);
        std::string part = all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        size_t next = text.find(part, at);
        EXPECT_NE(next, std::string::npos) << part << " in\n" << text;
        if (next != std::string::npos) at = next + part.size();
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    };
    check("SMTP-Debug-", c.debugFile);
    check("SMTP-Activity-", c.activityFile);
  }
}

// ---- web applications --------------------------------------------------------------

namespace mb = zv::system::metabase;
using Properties = std::vector<std::pair<std::string, mb::Value>>;

// A character array, so a path is built from it by wrapping it in std::string first.
const char kService[] = "IIS://localhost/W3SVC";

// Sets properties on an object at a path. The values are collected by put and take effect with
// SetInfo, so the order within the list doesn't matter. Tests also call it when the store file has
// just been removed.
void Put(const std::string& path, const Properties& properties) {
  mb::Object object = mb::Object::open(path);
  for (const auto& [name, value] : properties) object.put(name, value);
  object.SetInfo();
}
// Adds a child of the given class below the parent, with its properties. The new object is stored
// by the SetInfo at the end.
void Make(const std::string& parent, const std::string& cls, const std::string& name, const Properties& properties) {
  mb::Object object = mb::Object::open(parent).Create(cls, name);
  for (const auto& [name, value] : properties) object.put(name, value);
  object.SetInfo();
}
mb::Value Text(const std::string& text) { return mb::Value::ofText(text); }
mb::Value Number(int64_t n) { return mb::Value::ofNumber(n); }
mb::Value List(std::vector<std::string> items) { return mb::Value::ofList(std::move(items)); }

// A script map is one line: the file extension, the processor's path, a flag and the permitted
// verbs, separated by commas. The checks compare the second part, where the framework's version is
// a folder name.
const std::string kAspx20 = ".aspx,C:\\WINDOWS\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_isapi.dll,1,GET";
const std::string kAxd20 = ".axd,C:\\WINDOWS\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_isapi.dll,1,GET";
const std::string kAsp = ".asp,C:\\WINDOWS\\system32\\inetsrv\\asp.dll,1,GET,HEAD,POST";

// Returns the account's identifier and makes the account on first use, so callers needn't care
// whether it exists. Accounts are not removed by the fixtures and last for the following tests. If
// it can't be made the result is empty.
std::string AccountSid(const std::string& name) {
  if (!zv::system::findAccount(name)) zv::system::addUser(name, "Secret-77", "", zv::system::UF_NORMAL_ACCOUNT);
  auto account = zv::system::findAccount(name);
  return account ? account->sid : "";
}

// Each test starts without a web server store, IIS version, Framework
// folders or IIS_WPG member.
class WebTest : public DiagTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because it deletes the settings tree in which the help address
    // is written a few lines below.
    DiagTest::SetUp();
    zv::path::removeFile(mb::metabaseFile());
    testsupport::FreshFolder(zv::tools::getWindowsFolder() + "/Microsoft.NET");
    zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp");
    zv::reg::setString(Hive::LocalMachine, zv::diag::diagnosticSettingsKey(), "HelpSiteAddress", "http://help.test");
    // AccountSid makes the account if it isn't there, so in all tests of this fixture IZV_ADMIN
    // exists but starts outside the group.
    zv::system::removeGroupMember("IIS_WPG", AccountSid("IZV_ADMIN"));
  }
  // Removes the store and the version, so that tests outside this fixture again find a machine
  // without a web server.
  void TearDown() override {
    zv::path::removeFile(mb::metabaseFile());
    zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp");
  }
  // The accounts the installer grants on the default site's folder.
  static void GrantRootFolder(std::initializer_list<const char*> accounts) {
    zv::system::SecurityDescriptor sd;
    for (const char* name : accounts) {
      zv::system::Ace ace;
      // "Users" is looked up and not made, since AccountSid would add an ordinary user of that
      // name if the look-up failed. The other names are made when needed.
      ace.sid = name == std::string("Users") ? zv::system::findAccount("Users")->sid : AccountSid(name);
      ace.mask = zv::system::GENERIC_READ;
      sd.dacl.push_back(ace);
    }
    // The folder is the one the default site's root names in the store, so that object must have
    // been made before. The new list replaces the folder's previous one.
    ASSERT_TRUE(zv::system::setFileDescriptor(mb::Object::open("IIS://localhost/W3SVC/1/ROOT").text("Path"), sd));
  }
  static void SetMajorVersion(uint32_t major) {
    zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", major);
  }
  // The findings of one routine, written into a captured page.
  static std::string Captured(const std::function<void(zv::diag::Report&)>& write) {
    std::string out;
    zv::diag::Report report("http://help.test");
    report.captureInto(&out);
    write(report);
    return out;
  }
};

TEST_F(WebTest, WithoutAWebServerTheSectionIsNotApplicableAndTheStoreIsNotMade) {
  // No web mail is named and there is no store: the section is one single row, and its status is
  // N/A.
  DiagRun run = RunDiag({"/noshow"});
  std::string web = Section(run.report, "Web Application Configuration Test");
  EXPECT_NE(web.find("<TD NOWRAP>Web Server</TD>\r\n<TD>Not installed</TD>\r\n<TD>WebMail and WebAdmin are not set up "
                     "on this server: there is no web server to check.</TD><TD CLASS=\"CellNA\" WIDTH=30>N/A</TD>"),
            std::string::npos)
      << web;
  for (const char* absent : {"IIS Version", "Virtual Directory", "CellWarn", "CellFail"})
    EXPECT_EQ(web.find(absent), std::string::npos) << absent;
  // Looking must not create anything. The same is checked after the second run, in which many more
  // checks are made.
  EXPECT_FALSE(zv::path::exists(mb::metabaseFile()));

  // With the web mail named the checks run, without a store still.
  SetText("SERVICES\\WebMail", "WebRoot", "IIS://localhost/w3svc/1/ROOT/<mail>");
  SetText("SERVICES\\WebMail", "ApplicationType", "ASPX");
  SetNumber("SERVICES\\WebMail\\Options", "Index Files Enabled", 1);
  // The version is 6, yet the row below says IIS 5 or earlier. Without a store the isolation mode
  // can't be read, and the row goes by that answer; the version itself appears in its own row.
  SetMajorVersion(6);
  run = RunDiag({"/noshow"});
  web = Section(run.report, "Web Application Configuration Test");
  for (const char* row : {"<TD NOWRAP>IIS Version</TD>\r\n<TD>IIS 5 or earlier</TD>",
                          "<TD>WebMail has been configured as a Virtual Directory on the following IIS Instance</TD>"
                          "\r\n<TD>IIS://localhost/w3svc/1/ROOT/&lt;mail&gt;</TD>",
                          "<TD NOWRAP>Message Store</TD>\r\n<TD>Indexing</TD>\r\n<TD>Enabled</TD>",
                          "<TD NOWRAP>Web Mail Application Platform</TD>\r\n<TD>.NET Framework</TD>",
                          "<TD>Major Version: 6</TD>",
                          "<TD>IIS_WPG Membership</TD>\r\n<TD>IZV_ADMIN is not a member of IIS_WPG\r\n</TD>"
                          "<TD CLASS=\"CellFail\""}) {
    EXPECT_NE(web.find(row), std::string::npos) << row << "\n" << web;
  }
  // With the web mail installed the environment section adds its rows.
  std::string env = Section(run.report, "Application Environment");
  EXPECT_NE(env.find("COM+ Registration Directory"), std::string::npos);
  EXPECT_NE(env.find("<TD NOWRAP>.Net Framework</TD>\r\n<TD>Installation Status</TD>"), std::string::npos);
  // One row for each of the three accounts that are checked on this key.
  EXPECT_EQ(Count(env, "<TD>Permissions: HKLM\\SOFTWARE\\AspNetIdentity\\WebMail\\ASPNET_SETREG</TD>"), 3u) << env;
  EXPECT_FALSE(zv::path::exists(mb::metabaseFile()));
}

TEST_F(WebTest, IsolationModeComesFromTheWebService) {
  // A major version of 0 means that the value isn't written. The flag is optional and can have
  // different types: a number 1 counts as true, while 7 is neither true nor false and gives 0, the
  // result for "no answer".
  struct Case {
    const char* name;
    uint32_t major;  // 0: no MajorVersion
    std::optional<mb::Value> flag;
    int mode;
  } cases[] = {
      {"IIS 6, worker process isolation", 6, mb::Value::ofBoolean(false), 6},
      {"IIS 6, IIS 5 isolation", 6, mb::Value::ofBoolean(true), 5},
      {"IIS 7 with the flag as a number", 7, Number(1), 5},
      {"an odd number is no answer", 6, Number(7), 0},
      {"IIS 5 has no isolation query", 5, mb::Value::ofBoolean(false), 0},
      {"no version is IIS 5", 0, mb::Value::ofBoolean(false), 0},
  };
  for (const auto& c : cases) {
    // Store and version are removed for each case, so that the flag or version of the one before
    // can't be read in its place.
    zv::path::removeFile(mb::metabaseFile());
    zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp");
    if (c.major) SetMajorVersion(c.major);
    if (c.flag) Put(kService, {{"IIs5IsolationModeEnabled", *c.flag}});
    EXPECT_EQ(zv::diag::iisIsolationMode(), c.mode) << c.name;
  }
  zv::path::removeFile(mb::metabaseFile());
  // The version alone isn't enough: with the store gone the answer must be 0 and not the default
  // of IIS 6.
  SetMajorVersion(6);
  EXPECT_EQ(zv::diag::iisIsolationMode(), 0) << "no store";
}

TEST_F(WebTest, ApplicationRootPaths) {
  // A path counts when its last folder is one of the application's names and stands directly below
  // Bin. Slashes of either kind, a final slash and capitals make no difference. In the last case
  // the path has 1 + 190 + 12 = 203 characters, so its end lies beyond what is examined.
  struct Case {
    std::string path;
    const char* application;
    bool root;
  } cases[] = {
      {"C:\\Program Files\\Zelvane\\Bin\\ZedAreZuzi", "WebMail", true},
      {"/opt/zelvane/bin/webmail/", "WebMail", true},
      {"/opt/zelvane/Bin/WebAdmin", "WebMail", false},
      {"/opt/zelvane/Bin/DarUreDezor", "admin", true},
      {"/opt/zelvane/Bin/WebMail", "Admin", false},
      {"/opt/zelvane/WebMail", "WebMail", false},
      {"/" + std::string(190, 'x') + "/Bin/WebMail", "WebMail", false},  // past the first 199 characters
  };
  for (const auto& c : cases)
    EXPECT_EQ(zv::diag::isApplicationRootPath(c.path, c.application), c.root) << c.path << " " << c.application;
}

TEST_F(WebTest, VirtualDirectoryFindings) {
  const std::string dir = "IIS://localhost/W3SVC/1/ROOT/ZVWebMail";
  const std::string about = "Site &lt;1&gt; (" + dir + ") : ";
  // The settings that pass. The user is in small letters although the finding's text has capitals,
  // so the comparison ignores case. Each case below changes one property of this set.
  const Properties good = {{"anonymoususername", Text("izv_user")},
                           {"AuthFlags", Number(1)},
                           {"AppFriendlyName", Text("ZVWebMail")},
                           {"ScriptMaps", List({kAsp, kAspx20, kAxd20})},
                           {"AppPoolId", Text("ZelvaneAppPool")}};
  // The change is laid over the good settings, and an empty one leaves them alone. The recorded
  // path stands for a site that was tested before. The result is 1 for a pass and 0 for a finding,
  // and the findings are listed in full.
  struct Case {
    const char* name;
    Properties change;
    const char* type;
    uint32_t major;
    std::string recorded;  // the processor path of earlier sites
    int result;
    std::vector<std::string> findings;
  } cases[] = {
      {"all as the installer sets them", {}, "ASP", 6, "", 1, {}},
      {"the ASP.NET platform with its maps", {}, "ASPX", 6, "", 1, {}},
      {"another anonymous user, shown as text",
       {{"anonymoususername", Text("<b>guest</b>")}},
       "ASP", 5, "", 0,
       {about + "The anonymous IIS user for this site is &lt;b&gt;guest&lt;/b&gt;. This should be IZV_USER.  Please "
                "see KB Article: <a href=\"http://help.test/kb?ID=zv020220\" target=_new>ZV020220</a><HR>\r\n"}},
      {"anonymous access off",
       {{"AuthFlags", Number(4)}},
       "ASP", 5, "", 0,
       {about + "The anonymous user flag for the virtual directory is not enabled. Current setting is: 4. Please "
                "see KB Article: <a href=\"http://help.test/kb?ID=zv020435\" target=_new>ZV020435</a><HR>\r\n"}},
      {"another application name",
       {{"AppFriendlyName", Text("Shop")}},
       "ASP", 5, "", 0,
       {about + "The application name for this virtual directory is \"Shop\". This should be either ZVAdmin or "
                "ZVWebMail."}},
      {"ASP.NET without its maps",
       {{"ScriptMaps", List({kAsp})}},
       "ASPX", 5, "", 0,
       {about + "The IIS ASPX (ASP.NET) ScriptMap is not configured for this Web Site.<HR>\r\n",
        about + "The IIS AXD (ASP.NET) ScriptMap is not configured for this Web Site. Some .NET Modules may require "
                "this script map be registerd.<HR>\r\n"}},
      {"classic ASP without its map",
       {{"ScriptMaps", List({kAspx20, kAxd20})}},
       "", 5, "", 0,
       {about + "The IIS ASP (Active Server Pages) ScriptMap is not configured for this Web Site.<HR>\r\n"}},
      {"another framework than the earlier sites",
       {},
       "ASPX", 5, "C:\\WINDOWS\\Microsoft.NET\\Framework\\v1.1.4322\\aspnet_isapi.dll", 0,
       {about + "The IIS ASPX (ASP.NET) ScriptMap is configured for multiple version of the framework. Other sites "
                "are using \"C:\\WINDOWS\\Microsoft.NET\\Framework\\v1.1.4322\\aspnet_isapi.dll\" and this site is "
                "using \"C:\\WINDOWS\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_isapi.dll\"."}},
      {"another pool on IIS 6",
       {{"AppPoolId", Text("DefaultAppPool")}},
       "ASP", 6, "", 0,
       {about + "The application pool for this site is DefaultAppPool. This should be \"ZelvaneAppPool\". Please see "
                "KB Article: <a href=\"http://help.test/kb?ID=zv020435\">ZV020435</a><HR>\r\n"}},
      {"the pool is not looked at before IIS 6", {{"AppPoolId", Text("DefaultAppPool")}}, "ASP", 5, "", 1, {}},
  };
  for (const auto& c : cases) {
    zv::path::removeFile(mb::metabaseFile());
    SetMajorVersion(c.major);
    SetText("SERVICES\\WebMail", "ApplicationType", c.type);
    // The order matters: the store was removed above, this makes the site again, and the folder
    // rights that follow need its root. The changes come last, over complete settings.
    Make("IIS://localhost/W3SVC/1/ROOT", "IIsWebVirtualDir", "ZVWebMail", good);
    // Gives the accounts the access that the parent folder check looks for, so that no finding
    // about the folder mixes with the ones under test.
    GrantRootFolder({"IZV_ADMIN", "Users"});
    if (!c.change.empty()) Put(dir, c.change);
    // A copy, because the routine writes the first processor path it meets into this argument.
    std::string recorded = c.recorded;
    int result = -1;
    std::string out = Captured([&](auto& r) { result = zv::diag::testVirtualDirectory(r, dir, "Site <1>", recorded); });
    EXPECT_EQ(result, c.result) << c.name;
    std::string rest = out;
    // Each finding is cut out once it is found, so two expected findings can't both be satisfied
    // by the same piece of text. Text that is left over is tolerated when findings are expected.
    for (const std::string& finding : c.findings) {
      size_t at = rest.find(finding);
      EXPECT_NE(at, std::string::npos) << c.name << ": " << finding << "\nin\n" << out;
      if (at != std::string::npos) rest.erase(at, finding.size());
    }
    // For the cases that pass, the page must be completely empty.
    if (c.findings.empty()) {
      EXPECT_EQ(out, "") << c.name;
    }
    // The first .aspx processor met is kept for later sites.
    if (c.recorded.empty() && c.change.empty()) {
      EXPECT_EQ(recorded, "C:\\WINDOWS\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_isapi.dll") << c.name;
    }
  }
  std::string recorded;
  // The site has no such object. That is a pass without any text, since a site that doesn't have
  // the virtual directory has nothing wrong with it.
  EXPECT_EQ(Captured([&](auto& r) {
              EXPECT_EQ(zv::diag::testVirtualDirectory(r, kService + std::string("/9/ROOT"), "x", recorded), 1);
            }),
            "")
      << "an object that cannot be bound passes";
}

TEST_F(WebTest, ParentFolderFindingsOfTheASPNETApplication) {
  const std::string folder = testsupport::FreshFolder(Home().path("wwwroot"));
  const std::string dir = "IIS://localhost/W3SVC/1/ROOT/ZVWebMail";
  SetText("SERVICES\\WebMail", "ApplicationType", "aspx");
  Put("IIS://localhost/W3SVC/1/ROOT", {{"Path", Text(folder)}});
  // Only the pool is set. The properties that are absent give no findings, so everything in the
  // output comes from the folder checks.
  Make("IIS://localhost/W3SVC/1/ROOT", "IIsWebVirtualDir", "ZVWebMail", {{"AppPoolId", Text("ZelvaneAppPool")}});
  const std::string about = "S (" + dir + ") : ";
  // Repeats the same test after each change of the folder. The recorded path starts empty every
  // time, and the result must be 1 in each of them: these texts are advice and don't count as
  // faults.
  auto run = [&] {
    std::string recorded;
    int result = -1;
    std::string out = Captured([&](auto& r) { result = zv::diag::testVirtualDirectory(r, dir, "S", recorded); });
    EXPECT_EQ(result, 1) << "folder findings never fail";
    return out;
  };
  const std::string configText = "An existing parent ASP.NET (ASP.NET web.config file) seems to be configured in the folder \"" + folder + "\" .";
  const std::string adminText = "The IZV_ADMIN account requires read access to the \"" + folder + "\" folder";
  const std::string aspnetText = "Warning: The ASPNET account (or a group that ASPNET is a member of) may require "
                                 "read access to the \"" + folder + "\" folder";

  // IIS 6 (the pool is read): the IZV_ADMIN check.
  SetMajorVersion(6);
  // The name is written with capitals here and in small letters further down, and both have to be
  // found.
  testsupport::WriteBytes(folder + "/Web.Config", "<configuration/>");
  std::string out = run();
  EXPECT_NE(out.find(about + configText), std::string::npos) << out;
  EXPECT_NE(out.find(about + adminText), std::string::npos) << out;
  EXPECT_EQ(out.find(aspnetText), std::string::npos) << out;
  zv::system::SecurityDescriptor sd;
  zv::system::Ace ace;
  ace.sid = AccountSid("IZV_ADMIN");
  ace.mask = zv::system::GENERIC_READ;
  sd.dacl.push_back(ace);
  // Lists the account on the folder with read access. The advice for it must be gone in the next
  // run, while the configuration file is still there.
  ASSERT_TRUE(zv::system::setFileDescriptor(folder, sd));
  out = run();
  EXPECT_EQ(out.find(adminText), std::string::npos) << out;

  // IIS 5: Everyone, Users and ASPNET; any one of them listed is enough.
  zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp");
  zv::path::removeFile(folder + "/Web.Config");
  out = run();
  EXPECT_EQ(out.find(configText), std::string::npos) << out;
  // Under IIS 5 other accounts matter. IZV_ADMIN is still listed on the folder from above, but
  // that doesn't count here, so the advice for ASPNET appears.
  EXPECT_NE(out.find(about + aspnetText), std::string::npos) << out;
  auto users = zv::system::findAccount("Users");
  ASSERT_TRUE(users.has_value());
  ace.sid = users->sid;
  // Added to the list that already holds IZV_ADMIN. One of the accounts in question is now there,
  // and the output is empty.
  sd.dacl.push_back(ace);
  ASSERT_TRUE(zv::system::setFileDescriptor(folder, sd));
  EXPECT_EQ(run(), "");

  // The classic platform does not look at the parent folder.
  SetText("SERVICES\\WebMail", "ApplicationType", "ASP");
  zv::path::removeFile(folder + "/Web.Config");
  testsupport::WriteBytes(folder + "/web.config", "<configuration/>");
  // The configuration file is in place again, and still nothing is written: the platform is ASP,
  // for which the parent folder isn't examined.
  EXPECT_EQ(run(), "");
}

// The web mail as the installer's unattended set-up leaves it (the default
// site's virtual directory and the dedicated sites) passes the site tests.
TEST_F(WebTest, TheWebMailTheInstallerSetsUpPassesTheSiteTests) {
  // Builds an application directory out of links to the programs of the build, so the installer
  // finds them under the names it uses without anything being copied.
  const std::string app = testsupport::FreshFolder(Home().path("Bin"));
  const std::string programs = ZV_APP_DIR;
  // The assertion leaves this lambda and not the test. A link that could not be made shows as a
  // failure with its name.
  auto link = [&](const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (app + "/" + name).c_str()), 0) << name;
  };
  // One program under four names.
  for (const char* name : {"zvsystem", "setacl", "zvsetpriv", "aspnet_setreg"}) link(programs + "/zvsystem", name);
  for (const zv::path::DirEntry& e : zv::path::list(programs, "ZVAISO*.so")) link(programs + "/" + e.name, e.name);
  link(programs + "/ZVAOSO.so", "ZVAOSO.so");
  for (const char* folder : {"WebMail", "ZedAreZuzi", "WebAdmin", "DarUreDezor"})
    testsupport::MakeFolder(app + "/" + folder);
  // Files with these names must be present for the set-up; what they contain isn't used by this
  // test.
  for (const char* library : {"ZVAPWMS.DLL", "ZVAPWAS.DLL", "ZVAPWSS.DLL"})
    testsupport::WriteBytes(app + "/" + library, "library");
  SetText("", "Application Directory", app);
  SetText("Providers\\System", "Current Provider", "Tab Delimited");
  SetText("Providers\\System\\Tab Delimited", "Provider DLL", "ZVAISOTD.DLL");
  SetMajorVersion(6);
  zv::reg::setString(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                     "ServerNT");
  std::string input = Home().path("logs/installer-input.txt");
  testsupport::WriteBytes(input, "Web-Pa55word\n");
  // The service password on its standard input.
  auto installed = testsupport::RunProgram(
      {"/bin/sh", "-c", "exec \"$0\" - WEBMAIL /S < \"$1\"", ZVINSTALLER_PROGRAM, input},
      Home().path("logs/zvinstaller.out"), 120000);
  ASSERT_EQ(installed.exitCode, 0) << installed.output;
  // The installer must have made the store; all checks that follow read what it wrote.
  ASSERT_TRUE(zv::path::exists(mb::metabaseFile()));

  DiagRun run = RunDiag({"/noshow"});
  std::string web = Section(run.report, "Web Application Configuration Test");
  for (const char* row :
       {"<TD NOWRAP>IIS Version</TD>\r\n<TD>IIS 6</TD>\r\n<TD>(Worker Process Isolation Mode)</TD>",
        "<TD NOWRAP>WebMail Virtual Directory</TD>\r\n<TD>WebMail has been configured as a Virtual Directory on the "
        "following IIS Instance</TD>\r\n<TD>IIS://localhost/w3svc/1/ROOT</TD>",
        "<TD>No Issues Detected\r\n</TD>",
        "<TD>IZV_ADMIN is a member of IIS_WPG\r\n</TD><TD CLASS=\"CellPass\"",
        "<TD NOWRAP>WebMail</TD>\r\n<TD>IIS Configuration Tests</TD>\r\n<TD>No Errors Found\r\n</TD>",
        "<TD NOWRAP>WebAdmin</TD>\r\n<TD>IIS Configuration Tests</TD>\r\n<TD>No Errors Found\r\n</TD>"}) {
    EXPECT_NE(web.find(row), std::string::npos) << row << "\n" << web;
  }
  // The web mail's own site has the application's folder as its root, which
  // is tested too.
  std::string site;
  // The number of the new site isn't known beforehand, so it is found by its comment. The object's
  // name is that number and is needed for the path.
  for (const mb::Object& s : mb::Object::open(kService).children())
    if (s.text("ServerComment") == "Zelvane WebMail") site = s.Name();
  ASSERT_FALSE(site.empty());
  // Spoils one property of a site that passed before. The finding in the second run proves that
  // this site's root is really examined, and that the clean result above wasn't due to it being
  // skipped.
  Put(kService + std::string("/") + site + "/ROOT", {{"anonymoususername", Text("guest")}});
  web = Section(RunDiag({"/noshow"}).report, "Web Application Configuration Test");
  EXPECT_NE(web.find("<TD>IIS Configuration Tests</TD>\r\n<TD>Zelvane WebMail (IIS://localhost/W3SVC/" + site +
                     "/ROOT) : The anonymous IIS user for this site is guest."),
            std::string::npos)
      << web;
  // The installer put the account into the group. It is taken out again, as the accounts and
  // groups outlast the test.
  zv::system::removeGroupMember("IIS_WPG", AccountSid("IZV_ADMIN"));
}

// The COM+ registration folder's row: Everyone (a well-known name) listed
// passes; otherwise the warning's text says whether IWAM_<computer> is.
TEST_F(WebTest, ComPlusRegistrationFolderRow) {
  const std::string folder = zv::tools::getWindowsFolder() + "/Registration";
  testsupport::MakeFolder(folder);
  // The row is part of the web mail's checks, so the web mail has to be named for it to be
  // written.
  SetText("SERVICES\\WebMail", "WebRoot", "IIS://localhost/w3svc/1/ROOT/ZVWebMail");
  // Replaces the folder's access list by the given accounts, runs the program and cuts out the one
  // row. If the row isn't there the whole section is returned, so that the failed comparison shows
  // what was written instead.
  auto rowOf = [&](std::initializer_list<std::string> sids) {
    zv::system::SecurityDescriptor sd;
    for (const std::string& sid : sids) {
      zv::system::Ace ace;
      ace.sid = sid;
      ace.mask = zv::system::GENERIC_READ;
      sd.dacl.push_back(ace);
    }
    EXPECT_TRUE(zv::system::setFileDescriptor(folder, sd));
    std::string env = Section(RunDiag({"/noshow"}).report, "Application Environment");
    size_t at = env.find("<TD NOWRAP>COM+ Registration Directory</TD>");
    size_t end = env.find("</TR>", at);
    return at == std::string::npos ? env : env.substr(at, end - at);
  };
  const std::string users = zv::system::findAccount("Users")->sid;
  // S-1-1-0 is the well-known identifier of Everyone. A second, unrelated entry is listed before
  // it, so the whole list has to be searched.
  EXPECT_EQ(rowOf({users, "S-1-1-0"}),
            "<TD NOWRAP>COM+ Registration Directory</TD>\r\n<TD>EVERYONE group has access to COM+ package registration "
            "directory.</TD>\r\n<TD>" + folder + "</TD><TD CLASS=\"CellPass\" WIDTH=30>Pass</TD>");
  const std::string rest =
      " access to the COM+ package registration directory (which is the default setting for a Windows 2000/2003 "
      "installation).. The IWAM_MACHINENAME account needs access to this directory in order to run COM+ "
      "applications.</TD>\r\n<TD>" + folder + "</TD><TD CLASS=\"CellWarn\" WIDTH=30>Warn</TD>";
  EXPECT_EQ(rowOf({users}), "<TD NOWRAP>COM+ Registration Directory</TD>\r\n<TD>IWAM_MACHINENAME or EVERYONE group "
                            "do not have" + rest);
  // The IWAM account's name holds the computer's: a long host name cannot make it.
  const std::string iwam = "IWAM_" + zv::tools::getLocalComputerName();
  // 20 characters is the longest account name. The prefix takes 5 of them, so the computer's name
  // may have up to 15; with a longer one this part is left out.
  if (iwam.size() <= 20) {
    EXPECT_EQ(rowOf({users, AccountSid(iwam)}),
              "<TD NOWRAP>COM+ Registration Directory</TD>\r\n<TD>Neither the IWAM_MACHINENAME or EVERYONE group "
              "have" + rest);
  }
}

// A store as the web set-up leaves it, with a second site that is not, a
// custom filter and the extension list; markup in the store is shown as text.
TEST_F(WebTest, SitesFiltersAndExtensionsInTheReport) {
  const std::string windows = zv::tools::getWindowsFolder();
  // Two framework folders, but only this one contains the library. The report must list one
  // installed framework, which the count further down confirms.
  testsupport::WriteBytes(windows + "/Microsoft.NET/Framework/v2.0.50727/aspnet_isapi.dll", "");
  testsupport::MakeFolder(windows + "/Microsoft.NET/Framework/v1.1.4322");
  SetMajorVersion(6);
  SetText("SERVICES\\WebMail", "WebRoot", "IIS://localhost/w3svc/1/ROOT/ZVWebMail");
  SetText("SERVICES\\WebMail", "ApplicationType", "ASPX");
  ASSERT_EQ(zv::system::addGroupMember("IIS_WPG", AccountSid("IZV_ADMIN")), 0u);
  // Each entry starts with 0 for disabled or 1 for enabled, followed by the extension's name. The
  // first gives a warning and the second passes; the third is not one the web mail needs and must
  // not be mentioned.
  Put(kService, {{"WebSvcExtRestrictionList", List({"0,ASP", "1,ASP.NET v2.0.50727", "0,WebDAV"})}});
  Make("IIS://localhost/W3SVC/1/ROOT", "IIsWebVirtualDir", "ZVWebMail",
       {{"anonymoususername", Text("IZV_USER")},
        {"AuthFlags", Number(1)},
        {"AppFriendlyName", Text("ZVWebMail")},
        {"ScriptMaps", List({kAspx20, kAxd20})},
        {"AppPoolId", Text("ZelvaneAppPool")}});
  GrantRootFolder({"IZV_ADMIN"});
  Make(kService, "IIsWebServer", "2", {{"ServerComment", Text("<Mail & Co>")}});
  // This site differs from the first in two ways: its anonymous user, and an .aspx map of version
  // 1.1. The first site is examined before it and uses 2.0, so the second is the one reported for
  // mixing versions.
  Make(kService + std::string("/2"), "IIsWebVirtualDir", "ROOT",
       {{"Path", Text("/opt/zelvane/Bin/ZedAreZuzi")},
        {"anonymoususername", Text("guest")},
        {"ScriptMaps",
         List({".aspx,C:\\WINDOWS\\Microsoft.NET\\Framework\\v1.1.4322\\aspnet_isapi.dll,1,GET", kAxd20})}});
  // Three filters, of which one is to be reported. The second lies in the web server's own system
  // folder, written in other capitals, and the third is switched off; both are passed over.
  Make(kService + std::string("/Filters"), "IIsFilter", "custom",
       {{"FilterPath", Text("/opt/filters/<x>.so")}, {"FilterDescription", Text("<script>")}});
  Make(kService + std::string("/Filters"), "IIsFilter", "system",
       {{"FilterPath", Text(windows + "/system32/INETSRV/compress.dll")}, {"FilterDescription", Text("c")}});
  Make(kService + std::string("/Filters"), "IIsFilter", "off",
       {{"FilterPath", Text("/opt/filters/off.so")}, {"FilterEnabled", mb::Value::ofBoolean(false)}});

  DiagRun run = RunDiag({"/noshow"});
  ASSERT_EQ(run.exitCode, 1);
  std::string web = Section(run.report, "Web Application Configuration Test");
  const std::string site2 = "&lt;Mail &amp; Co&gt; (IIS://localhost/W3SVC/2/ROOT) : ";
  // The texts are searched one by one in the section, in any order. The site's comment has to
  // appear with all of its special characters as entities.
  for (const std::string& row : {
           std::string("<TD NOWRAP>IIS Version</TD>\r\n<TD>IIS 6</TD>\r\n<TD>(Worker Process Isolation Mode)</TD>"
                       "<TD CLASS=\"CellPass\""),
           std::string("<TD>Custom ISAPI Filter Test</TD>\r\n<TD>Warning: A custom ISAPI filter \"&lt;script&gt;\", "
                       "\"/opt/filters/&lt;x&gt;.so\" was detected. It may be necessary to grant IZV_ADMIN higher "
                       "priviledges in order to ensure that IIS/ZelvaneAppPool has access to this filter's resources. "
                       "For more information, please see <a href=\"http://help.test/kb?ID=ZV020451\" target=_new>"
                       "ZV020451</a><HR>\r\n</TD><TD CLASS=\"CellWarn\""),
           std::string("<TD>IZV_ADMIN is a member of IIS_WPG\r\n</TD><TD CLASS=\"CellPass\""),
           "<TD NOWRAP>WebMail</TD>\r\n<TD>IIS Configuration Tests</TD>\r\n<TD>" + site2 +
               "The anonymous IIS user for this site is guest.",
           site2 + "The IIS ASPX (ASP.NET) ScriptMap is configured for multiple version of the framework.",
           std::string("<HR>\r\n</TD><TD CLASS=\"CellFail\""),
           std::string("<TD NOWRAP>WebAdmin</TD>\r\n<TD>IIS Configuration Tests</TD>\r\n<TD>No Errors Found\r\n</TD>"),
           std::string("<TD NOWRAP>ASP.NET Compatability</TD>\r\n<TD>Post Version v1.1.</TD>\r\n<TD>Zelvane virtual "
                       "directories appear to be configured to use a version of ASP.NET other than Version 1.1."),
       }) {
    EXPECT_NE(web.find(row), std::string::npos) << row << "\n" << web;
  }
  EXPECT_EQ(web.find("off.so"), std::string::npos);
  EXPECT_EQ(web.find("compress.dll"), std::string::npos);
  // Site 2's root is the web mail's own folder: tested at its ROOT (its
  // ZVWebMail does not exist and passes).
  EXPECT_EQ(Count(web, "The anonymous IIS user for this site is"), 1u) << web;
  EXPECT_EQ(web.find("W3SVC/1/ROOT"), std::string::npos) << "site 1 passes\n" << web;

  std::string env = Section(run.report, "Application Environment");
  // Under IIS 6 without the older isolation mode the key's check passes without looking at any
  // account. After the switch further down the same key gets one row for each account.
  for (const std::string& row : {
           std::string("<TD NOWRAP>.Net Framework</TD>\r\n<TD>Installed</TD>\r\n<TD>v2.0.50727</TD>"),
           std::string("<TD NOWRAP>ISAPI Extension</TD>\r\n<TD>ASP</TD>\r\n<TD>Disabled. (Zelvane WebMail and "
                       "WebAdmin may require that this Web Service Extension is enabled. This can be enabled under "
                       "the IIS Management Console). Please see KB Article: <a href=\"http://help.test/kb?ID=zv020433\" "
                       "target=_new>ZV020433</a></TD><TD CLASS=\"CellWarn\""),
           std::string("<TD NOWRAP>ISAPI Extension</TD>\r\n<TD>ASP.NET v2.0.50727</TD>\r\n<TD>Enabled</TD>"
                       "<TD CLASS=\"CellPass\""),
           std::string("<TR><TD>Permissions: HKLM\\SOFTWARE\\AspNetIdentity\\WebMail\\ASPNET_SETREG</TD>\r\n<TD>Passed: "
                       "IIS 6 or later was detected. Access to HKLM\\SOFTWARE\\AspNetIdentity\\WebMail\\ASPNET_SETREG "
                       "is not required.</TD><TD>Success</TD>"),
       }) {
    EXPECT_NE(env.find(row), std::string::npos) << row << "\n" << env;
  }
  EXPECT_EQ(Count(env, ".Net Framework"), 1u) << env;
  EXPECT_EQ(env.find("WebDAV"), std::string::npos);

  // IIS 5 isolation: the two warnings, and the identity key's three rows.
  Put(kService, {{"IIs5IsolationModeEnabled", mb::Value::ofBoolean(true)}});
  run = RunDiag({"/noshow"});
  web = Section(run.report, "Web Application Configuration Test");
  EXPECT_NE(web.find("<TD>IIS 6</TD>\r\n<TD>(IIS 5 Isolation Mode Configured)</TD><TD CLASS=\"CellWarn\""),
            std::string::npos)
      << web;
  EXPECT_NE(web.find("<TD NOWRAP>IIS Isolation Mode</TD>\r\n<TD>IIS 6 with IIS 5 Isolation Mode Configured</TD>"),
            std::string::npos)
      << web;
  env = Section(run.report, "Application Environment");
  for (const char* account : {"IZV_ADMIN", "IZV_USER", "ASPNET"})
    EXPECT_NE(env.find(std::string("<TD>Failed: ") + account + " user not granted access</TD><TD>Warning</TD>"),
              std::string::npos)
        << account << "\n" << env;
  // The membership was added by this test and isn't part of the store that TearDown removes.
  zv::system::removeGroupMember("IIS_WPG", AccountSid("IZV_ADMIN"));
}

}  // namespace

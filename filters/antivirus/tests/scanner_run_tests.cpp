// The scanner run with stand-in scanner scripts and the real command-line
// scanner: the argument list the scanner gets, verdicts by exit code and by
// the file's disappearance, the virus name from the output, start failures,
// the time-out, a scanner that writes much, refused settings, and the scan
// of a whole message's attachments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "filters/antivirus/attachment_extraction.h"
#include "filters/antivirus/scanner_run.h"
#include "filters/antivirus/scratch_folder.h"
#include "filters/antivirus/tests/av_fixture.h"
#include "testsupport/files.h"
#include "testsupport/dependencies.h"
#include "testsupport/processes.h"
#include "platform/eventlog.h"

namespace {

using namespace zv::antivirus;
using avtest::kConnector;
using avtest::kFilter;

constexpr const char* kMessage = "SCAN1.MAI";

// Runs RunScanner on part files that the test writes itself. A test stores its settings in the
// filter's key, writes a part and calls scan, which returns 1 for infected and 0 otherwise.
// Settings changed between two calls hold for the next one. Messages of the run collect in
// reports, while exitCode and virusName live in the fixture and are passed by reference, so they
// show what a series of scans leaves behind.
class Scanner : public avtest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Most tests write part files by hand instead of extracting a message, so the fixture provides
    // the folder for them.
    testsupport::MakeFolder(scratchFolder(kMessage));
  }
  void part(int n, const std::string& bytes) { testsupport::WriteBytes(partPath(kMessage, n), bytes); }
  // Scans part n; exit code and virus name carry over between calls.
  int scan(int n) {
    std::string scratchDirectory;  // read from the filter's key
    return RunScanner(scratchDirectory, kFilter, kMessage, n, exitCode, virusName);
  }
  // A scanner that writes its program name and arguments, one a line, to
  // the file given and exits with code.
  std::string recorder(const std::string& name, const std::string& record, int code) {
    // The shell's printf repeats its format for each argument, so an argument that was wrongly
    // split shows up as an extra line in the record.
    return script(name, "printf '%s\\n' \"$0\" \"$@\" > '" + record + "'\nexit " + std::to_string(code));
  }
  std::string reportText() const {
    std::string all;
    for (const std::string& text : reports) all += text;
    return all;
  }
  // A run does not replace a nonzero code left here by an earlier one. Tests that compare the code
  // of a single scan set it back to 0 first.
  long exitCode = 0;
  std::string virusName;
};

// The program's path has spaces in both its folder and its name, and one option has a space inside
// quotes. The record must hold exactly four lines: the program, --opt, two words, and the part's
// path, with no quotes left on them.
TEST_F(Scanner, CommandLineArrivesAsWholeArguments) {
  part(1, "data");
  const std::string record = home() + "/args.txt";
  setString("Antivirus Agent", recorder("my scanner", record, 0));
  setString("Antivirus Parameters", "\"[AGENT]\" --opt \"two words\" [FILENAME]");
  EXPECT_EQ(scan(1), 0);
  EXPECT_EQ(testsupport::ReadBytes(record),
            home() + "/scan tools/my scanner\n--opt\ntwo words\n" + partPath(kMessage, 1) + "\n");
  EXPECT_TRUE(reports.empty()) << reportText();
}

TEST_F(Scanner, VerdictByExitCode) {
  struct Case {
    int code;
    const char* exitCodes;  // nullptr: not set
    uint32_t inclusive;
    int infected;
  };
  // With inclusive 0 the list names the clean codes, so code 2 against "0 1" is infected. With
  // inclusive 1 it names the infected codes, so code 1 against "0 1" is infected. Code 10 against
  // "1" is clean, which shows that whole numbers are compared and not their first digits. ANY with
  // inclusive 0 lets 0 pass and makes 3 infected, and without a list even 0 is infected.
  const Case cases[] = {
      {0, "0 1", 0, 0}, {1, "0 1", 0, 0}, {2, "0 1", 0, 1}, {10, "1", 1, 0},
      {1, "0 1", 1, 1}, {0, "ANY", 0, 0}, {3, "ANY", 0, 1}, {0, nullptr, 0, 1},
  };
  part(1, "data");
  setDword("Exit Code Enabled", 1);
  setString("Antivirus Parameters", "[AGENT] [FILENAME]");
  int row = 0;
  for (const Case& c : cases) {
    // Codes 0 and 1 occur in several rows, so the script is named by row, from exit0 to exit7, and
    // not by its code.
    setString("Antivirus Agent", script("exit" + std::to_string(row++), "exit " + std::to_string(c.code)));
    setString("Exit Codes", c.exitCodes ? c.exitCodes : "");
    setDword("Exit Codes Error Inclusive", c.inclusive);
    // Without this the 1 kept from the second row would still stand when the third row expects 2.
    exitCode = 0;
    EXPECT_EQ(scan(1), c.infected) << "code " << c.code << " list " << (c.exitCodes ? c.exitCodes : "(none)");
    EXPECT_EQ(exitCode, c.code);
  }
  // The first nonzero exit code of a series is kept.
  setString("Exit Codes", "any");
  exitCode = 0;
  for (int code : {0, 3, 5}) {
    setString("Antivirus Agent", script("series" + std::to_string(code), "exit " + std::to_string(code)));
    scan(1);
  }
  // The 0 leaves the field open, 3 fills it, and 5 finds it filled.
  EXPECT_EQ(exitCode, 3);
}

// No verdict by exit code is switched on here, so what counts is whether the part file is still
// there after the run.
TEST_F(Scanner, VerdictByDisappearanceAndNothingToScan) {
  const std::string marker = home() + "/started";
  setString("Antivirus Parameters", "[AGENT] [FILENAME]");
  setString("Antivirus Agent", script("remover", "touch '" + marker + "'\nrm -f \"$1\"\nexit 0"));
  part(1, "infected");
  // The script exits with 0 and is still an infected verdict, because it removed the part.
  EXPECT_EQ(scan(1), 1);
  EXPECT_FALSE(testsupport::Exists(partPath(kMessage, 1)));
  // The checks below rely on the marker staying absent, which proves something only if this script
  // is known to create it.
  ASSERT_TRUE(testsupport::Exists(marker));

  // An empty part and a part never written start no scanner.
  unlink(marker.c_str());
  part(2, "");
  EXPECT_EQ(scan(2), 0);
  EXPECT_EQ(scan(7), 0);
  EXPECT_FALSE(testsupport::Exists(marker));

  // This script leaves the file alone, so its exit code 1 does not make the part infected. The
  // code is still handed back to the caller.
  setString("Antivirus Agent", script("keeper", "exit 1"));
  part(3, "clean");
  EXPECT_EQ(scan(3), 0);
  EXPECT_EQ(exitCode, 1);
}

// The mask has the text before the name and the text after it, parted by two bars. From the line
// "Virus: W32.Test.A" it cuts out W32.Test.A, leaving the lines around it aside.
TEST_F(Scanner, VirusNameFromTheOutput) {
  part(1, "data");
  setDword("Parse Result Status", 1);
  setDword("Exit Code Enabled", 1);
  setString("Exit Codes", "1");
  setDword("Exit Codes Error Inclusive", 1);
  // The doubled backslashes store a backslash and a letter in the setting, not a real line end.
  // The run has to turn them into CR and LF for the mask to match the output.
  setString("Parse Result Mask", "Virus: ||\\r\\n");
  setString("Antivirus Parameters", "[AGENT] [FILENAME]");
  setString("Antivirus Agent", script("namer", "printf 'Scanning %s\\r\\nVirus: W32.Test.A\\r\\nDone\\r\\n' \"$1\"\nexit 1"));
  EXPECT_EQ(scan(1), 1);
  EXPECT_EQ(virusName, "W32.Test.A");
  // A name already known stays.
  setString("Antivirus Agent", script("other", "printf 'Virus: Other\\r\\n'\nexit 1"));
  EXPECT_EQ(scan(1), 1);
  EXPECT_EQ(virusName, "W32.Test.A");
}

// A Linux pipe holds 64 KiB by default, so a scanner that writes 300,000 bytes blocks until
// somebody reads. The run must therefore read the output while the scanner is working, not after
// it has ended.
TEST_F(Scanner, MuchOutputDoesNotStallTheScanner) {
  part(1, "data");
  setTimeout(600000);  // a stall would show as a time-out, not hang the test
  setDword("Parse Result Status", 1);
  setDword("Exit Code Enabled", 1);
  setString("Exit Codes", "1");
  setDword("Exit Codes Error Inclusive", 1);
  setString("Parse Result Mask", "Virus: ||\\r\\n");
  setString("Antivirus Parameters", "[AGENT]");
  // The name comes first and the bulk after it, so the name must survive everything that is read
  // later.
  setString("Antivirus Agent",
            script("chatty", "printf 'Virus: Early.Name\\r\\n'\nhead -c 300000 /dev/zero | tr '\\0' x\nexit 1"));
  EXPECT_EQ(scan(1), 1);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(virusName, "Early.Name");
  EXPECT_TRUE(reports.empty()) << reportText();
}

// The script ignores TERM and INT, and its background sleep inherits that, so only a KILL ends
// them. The sleep stands for helpers a scanner may start: killing the shell alone would leave it
// running for ten minutes.
TEST_F(Scanner, AScannerThatOutlivesItsTimeIsKilledWithItsGroup) {
  part(1, "data");
  const std::string pids = home() + "/pids";
  setTimeout(2000);
  setDword("Parse Result Status", 1);
  setDword("Exit Code Enabled", 1);
  setString("Antivirus Parameters", "[AGENT] [FILENAME]");
  // The process ids go to a temporary name first and are then renamed, so the file read later is
  // either absent or complete.
  setString("Antivirus Agent", script("stubborn", "trap '' TERM INT\nsleep 600 &\necho $$ $! > '" + pids +
                                                       ".tmp'\nmv '" + pids + ".tmp' '" + pids +
                                                       "'\nwhile :; do wait; done"));
  EXPECT_EQ(scan(1), 0);
  EXPECT_EQ(exitCode, 0);  // the time-out's code is not kept
  // The message quotes the program and each argument separately, so the full command line can be
  // read from the report.
  EXPECT_NE(reportText().find("Error scanning attachment - Command Line Scanner Process (\"" +
                              home() + "/scan tools/stubborn\" \"" + partPath(kMessage, 1) +
                              "\") took too long and was terminated\n"),
            std::string::npos)
      << reportText();
  std::string text = testsupport::ReadBytes(pids);
  // If the time ran out before the script wrote its ids, there is nothing to check, and the test
  // stops here with that reason.
  ASSERT_FALSE(text.empty()) << "the scanner did not start within its time";
  pid_t shell = 0, sleeper = 0;
  ASSERT_EQ(sscanf(text.c_str(), "%d %d", &shell, &sleeper), 2);
  // Dead: gone, or a zombie its new parent has not reaped yet.
  auto gone = [](pid_t pid) {
    // Signal 0 delivers nothing and merely asks whether the process exists. ESRCH means that it
    // does not.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::string stat = testsupport::ReadBytes("/proc/" + std::to_string(pid) + "/stat");
    // In the stat file the state letter follows the program name in parentheses. The name may
    // itself contain a parenthesis, so the last one is looked for.
    size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close, 3, ") Z") == 0;
  };
  EXPECT_TRUE(gone(shell));  // reaped by the run
  // The sleep is not a child of the test, so its end cannot be waited for directly and is polled
  // instead.
  EXPECT_TRUE(testsupport::WaitFor([&] { return gone(sleeper); }, 20000));
}

// Checks that an operator hears of a start failure in two places, the console and the event log.
// The same text must appear in both.
TEST_F(Scanner, AScannerThatCannotStartIsAnErrorEventAndAConsoleLine) {
  part(1, "data");
  const std::string notExecutable = home() + "/scan tools/plain";
  testsupport::WriteBytes(notExecutable, "#!/bin/sh\nexit 1\n");
  struct Case {
    std::string agent;
    std::string parameters;
    std::string told;
  };
  // The second row uses a file that cannot be executed either, yet the complaint is about the
  // missing [AGENT]. The parameters are thus checked before a start is tried.
  const Case cases[] = {
      {home() + "/scan tools/missing", "[AGENT] [FILENAME]", "Could not find path to antivirus executable (2)"},
      {notExecutable, "--no-summary [FILENAME]", "Antivirus Parameters holds no [AGENT]"},
      {notExecutable, "[AGENT] [FILENAME]", "Failed to execute antivirus program:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent + " / " + c.parameters);
    setString("Antivirus Agent", c.agent);
    setString("Antivirus Parameters", c.parameters);
    // Events of earlier rows stay in the log, so only those from this position on count for the
    // row.
    const size_t before = zv::eventlog::readEvents().size();
    // The scan runs in a child so that its console output can be caught in a file. The events are
    // read back in the parent.
    const testsupport::ChildOutcome child =
        testsupport::RunInChild([this] { return scan(1); }, home() + "/scan-output.txt");
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_NE(child.output.find("could not be started"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find(c.told), std::string::npos) << child.output;
    const auto events = zv::eventlog::readEvents();
    bool reported = false;
    for (size_t i = before; i < events.size(); ++i) {
      if (events[i].type != zv::eventlog::EVENTLOG_ERROR_TYPE || events[i].source != "ZVAVGEN") continue;
      for (const std::string& text : events[i].strings) reported = reported || text.find(c.told) != std::string::npos;
    }
    EXPECT_TRUE(reported);
  }
}

// The first half covers programs that cannot be started, the second settings that are too long to
// be used. In both the scan returns 0 and leaves a report, and no program runs.
TEST_F(Scanner, StartFailuresAndRefusedSettingsAreClean) {
  part(1, "data");
  setString("Antivirus Parameters", "[AGENT] [FILENAME]");
  const std::string notExecutable = home() + "/scan tools/plain";
  testsupport::WriteBytes(notExecutable, "#!/bin/sh\nexit 1\n");
  struct Case {
    std::string agent;
    std::string report;
  };
  // A missing folder gives 3 and a missing file in an existing folder gives 2, so the report tells
  // which part of the path is wrong.
  const Case cases[] = {
      {home() + "/scan tools/no such folder/scanner", "Could not find path to antivirus executable (3): ("},
      {home() + "/scan tools/missing", "Could not find path to antivirus executable (2): ("},
      {notExecutable, "Failed to execute antivirus program:5 ("},
  };
  for (const Case& c : cases) {
    reports.clear();
    EXPECT_EQ(scan(1), 0) << c.agent;
    setString("Antivirus Agent", c.agent);
    EXPECT_EQ(scan(1), 0) << c.agent;
    ASSERT_FALSE(reports.empty()) << c.agent;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The rest of the report is left open.
    EXPECT_EQ(reports.back().rfind(c.report, 0), 0u) << reports.back();
  }
  // No scanner ran in the rows above, so no exit code may have been stored.
  EXPECT_EQ(exitCode, 0);

  // Settings, or the finished command line, longer than their widths start nothing.
  const std::string marker = home() + "/started";
  // This program could run and would leave the marker, so its absence shows that the refusal came
  // before the start.
  const std::string starter = script("starter", "touch '" + marker + "'\nexit 1");
  setDword("Exit Code Enabled", 1);
  struct Refusal {
    const char* name;
    std::string value;
    std::string parameters;
  };
  // The first three rows each make one setting too long. In the last the agent is 200 slashes
  // shorter than in the third, but [AGENT] stands three times, so the finished command line passes
  // 1,200 characters.
  const Refusal refusals[] = {
      {"Antivirus Parameters", "[AGENT] " + std::string(300, 'p'), ""},
      {"Exit Codes", std::string(256, '1'), "[AGENT]"},
      {"Antivirus Agent", starter + std::string(600, '/'), "[AGENT]"},
      {"Antivirus Agent", starter + std::string(400, '/'), "[AGENT] [AGENT] [AGENT]"},
  };
  for (const Refusal& r : refusals) {
    // The agent and the exit codes go back to usable values before each row, so that just the
    // row's own value is refused. The long parameters of the first row are replaced by those of
    // the second.
    setString("Antivirus Agent", starter);
    setString("Exit Codes", "");
    if (!r.parameters.empty()) setString("Antivirus Parameters", r.parameters);
    setString(r.name, r.value);
    reports.clear();
    EXPECT_EQ(scan(1), 0) << r.name;
    EXPECT_EQ(reports.size(), 1u) << r.name;
    EXPECT_FALSE(testsupport::Exists(marker)) << r.name;
  }
}

// Only a program in the program folder runs: every other road is refused with
// an error event naming the setting and the program, and the part counts as
// one whose scanner could not start.
TEST_F(Scanner, AProgramOutsideTheProgramFolderIsRefused) {
  part(1, "data");
  setString("Antivirus Parameters", "[AGENT] [FILENAME]");
  const std::string marker = home() + "/ran";
  const std::string body = "#!/bin/sh\ntouch '" + marker + "'\nexit 1\n";
  const std::string outside = home() + "/elsewhere/scanner";
  testsupport::WriteBytes(outside, body);
  // The program outside is executable, so a refusal can only be due to where it lies.
  chmod(outside.c_str(), 0700);
  const std::string folder = home() + "/scan tools";
  const std::string inside = script("inside", "touch '" + marker + "'\nexit 1");
  ASSERT_EQ(0, symlink(outside.c_str(), (folder + "/link").c_str()));
  ASSERT_EQ(0, symlink((home() + "/elsewhere").c_str(), (folder + "/linked folder").c_str()));
  struct Case {
    std::string agent;
    mode_t folderMode;
    bool runs;
  };
  const Case cases[] = {
      {outside, 0700, false},                           // a path elsewhere
      {folder + "/../elsewhere/scanner", 0700, false},  // out through ".."
      {folder + "/link", 0700, false},                  // a link in the folder leading out
      {folder + "/linked folder/scanner", 0700, false},
      {"/bin/sh", 0700, false},
      {inside, 0777, false},  // the folder may be written by anyone
      {inside, 0770, false},
      {inside, 0700, true},
      {"inside", 0700, true},  // a bare name is looked for in the folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent + " " + std::to_string(c.folderMode));
    // The mode is set anew for each row, because the last two rows need the folder closed again
    // after 0777 and 0770.
    chmod(folder.c_str(), c.folderMode);
    unlink(marker.c_str());
    setString("Antivirus Agent", c.agent);
    reports.clear();
    const size_t before = zv::eventlog::readEvents().size();
    scan(1);
    // The marker tells whether the program really ran. The return value would not, since a refused
    // scan and a clean one both give 0.
    EXPECT_EQ(testsupport::Exists(marker), c.runs);
    bool named = false;
    const auto events = zv::eventlog::readEvents();
    for (size_t i = before; i < events.size(); ++i)
      for (const std::string& text : events[i].strings)
        named = named || (text.find("Antivirus Agent") != std::string::npos &&
                          text.find("(" + c.agent + ")") != std::string::npos &&
                          text.find("Event Program Directory") != std::string::npos);
    // The event is expected in exactly the refused rows, so a program that is allowed to run must
    // not raise it.
    EXPECT_EQ(named, !c.runs);
    if (!c.runs) {
      ASSERT_FALSE(reports.empty());
      EXPECT_EQ(reports.back().rfind("Failed to execute antivirus program:5 (", 0), 0u) << reports.back();
    }
  }
  chmod(folder.c_str(), 0700);
  // Once the folder passed, a run still checks every folder above it.
  setString("Antivirus Agent", inside);
  unlink(marker.c_str());
  // This run passes with the folders in order. The next one must notice the changed mode of a
  // folder further up, so a verdict from here may not be reused.
  scan(1);
  ASSERT_TRUE(testsupport::Exists(marker));
  struct stat above {};
  ASSERT_EQ(0, stat(home().c_str(), &above));
  ASSERT_EQ(0, chmod(home().c_str(), 0777));
  unlink(marker.c_str());
  scan(1);
  EXPECT_FALSE(testsupport::Exists(marker));
  // The mode from stat also holds the file type, which the mask takes off before the old
  // permissions are put back.
  ASSERT_EQ(0, chmod(home().c_str(), above.st_mode & 07777));
  // A folder of another user is refused too.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
    setString("Antivirus Agent", inside);
    unlink(marker.c_str());
    scan(1);
    EXPECT_FALSE(testsupport::Exists(marker));
    // The folder goes back to root so that the installation is left as it was found.
    ASSERT_EQ(0, chown(folder.c_str(), 0, 0));
  }
}

// The real command-line scanner with a signature file of the test's own.
TEST_F(Scanner, ScanAttachmentsWithTheCommandLineScanner) {
  const char* scanner = "/usr/bin/clamscan";
  ZV_REQUIRE_DEPENDENCY(access(scanner, X_OK) == 0, "clamscan (package clamav)");
  const std::string signatures = home() + "/test signatures.ndb";
  // The fields are the name, the target type (0 is any file), the offset (a star is any place) and
  // the bytes in hexadecimal.
  testsupport::WriteBytes(signatures, "Zelvane.Test.Sig:0:*:5a56544553545349474e4154555245\n");  // ZVTESTSIGNATURE
  setString("Antivirus Agent", installedScanner());
  setString("Antivirus Parameters", "[AGENT] --no-summary -d \"" + signatures + "\" [FILENAME]");
  setDword("Exit Code Enabled", 1);
  setString("Exit Codes", "1");
  setDword("Exit Codes Error Inclusive", 1);
  setDword("Parse Result Status", 1);
  // clamscan prints the path, a colon, the name and FOUND, so this mask cuts out the name.
  setString("Parse Result Mask", ": || FOUND");
  queue("CLAM.MAI",
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain;\n\r\nZVTESTSIGNATURE in a text part is not scanned\r\n"
        "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "eHggWlZURVNUU0lHTkFUVVJFIHh4\r\n"  // "xx ZVTESTSIGNATURE xx"
        "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "harmless=20bytes\r\n"
        "--b1\r\nContent-Type: application/x-data\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "ZVTEST=\r\nSIGNATURE\r\n"
        "--b1--\r\n");
  const std::string scratchFolder = ScratchFolderPath(scratch(), "CLAM.MAI");
  // Two parts match: the base64 one, and the last one, whose signature is broken by a soft line
  // end. That one matches only if quoted-printable is decoded before the scan, which joins ZVTEST
  // and SIGNATURE.
  EXPECT_EQ(ScanAttachments(ReadExtractionSettings(), kFilter, kConnector, "CLAM.MAI", exitCode, virusName), 2);
  EXPECT_EQ(exitCode, 1);
  // clamscan itself adds .UNOFFICIAL to names from signature files that are not part of the
  // official database.
  EXPECT_EQ(virusName, "Zelvane.Test.Sig.UNOFFICIAL");
  EXPECT_TRUE(reports.empty()) << reportText();
  // The text part and the nothing after the closing delimiter get no part file.
  EXPECT_EQ(testsupport::ListBelow(scratchFolder), (std::vector<std::string>{"2.ATT", "3.ATT", "4.ATT"}));
  EXPECT_TRUE(RemoveScratchFolder(scratchFolder));
  EXPECT_FALSE(testsupport::Exists(scratchFolder));

  // The scanner's own error code (2: the file cannot be read) is not listed as infected.
  setString("Antivirus Parameters", "[AGENT] --no-summary -d \"" + signatures + "\" [FILENAME].missing");
  // Both values are kept from the scan above, so without the reset the 1 would hide the scanner's
  // 2.
  exitCode = 0;
  virusName.clear();
  EXPECT_EQ(ScanAttachments(ReadExtractionSettings(), kFilter, kConnector, "CLAM.MAI", exitCode, virusName), 0);
  EXPECT_EQ(exitCode, 2);
}

}  // namespace

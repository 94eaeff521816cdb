// zvdiag over an installation the setup made and started, the services run
// by their own user: a healthy one has no Fail row, and a table the
// services cannot read and a stopped service are the rows that fail.
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"

namespace {

using zv::reg::Hive;

// Builds one real installation in a temporary folder for the whole suite, runs zvdiag against it
// and judges the HTML report it leaves. The suite's set-up picks free ports and lets zvsetup
// install and start the services as nobody; both tests then share that installation through the
// static home_ and apps_. The second test disturbs it and hands the table and the service back
// once its report is taken. Without root the set-up returns early, home_ stays empty and the tests
// are skipped.
constexpr int kTimeoutMs = 300000;

// A missing account gives a zeroed entry, so uid 0 here means "no such user". The copy is shallow:
// its string pointers still lead into getpwnam's own storage, so only the numeric ids are fit for
// later use.
const passwd& nobody() {
  static const passwd entry = [] {
    const passwd* found = getpwnam("nobody");
    return found ? *found : passwd{};
  }();
  return entry;
}

// The text of every row whose status is Fail.
std::vector<std::string> failRows(const std::string& report) {
  std::vector<std::string> rows;
  // "[\s\S]" is used because "." stops at line ends, and rows span several lines. The lazy "*?"
  // ends each match at the nearest </TR>; a greedy one would take all rows as one.
  static const std::regex row(R"re(<TR[^>]*>([\s\S]*?)</TR>)re", std::regex::icase);
  static const std::regex tags(R"re(<[^>]+>)re");
  for (std::sregex_iterator it(report.begin(), report.end(), row), end; it != end; ++it) {
    const std::string text = (*it)[1].str();
    // The status is looked for before the tags are cut, since CellFail stands inside a tag. Each
    // tag becomes a blank so that the texts of neighbouring cells do not run together.
    if (text.find("CellFail") != std::string::npos) rows.push_back(std::regex_replace(text, tags, " "));
  }
  return rows;
}

class DiagInstallation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 || nobody().pw_uid == 0) return;
    char folder[] = "/tmp/zvdiag-installation-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    setenv("ZELVANE_HOME", home_.c_str(), 1);
    unsetenv("ZELVANE_REGISTRY");
    unsetenv("ZELVANE_RUN_DIR");
    unsetenv("ZELVANE_EVENT_LOG");
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    // FreePort may give the same number twice; the set drops the repeat and the loop goes on until
    // four different ports are held, two for each of the two services below.
    std::set<int> ports;
    while (ports.size() < 4) ports.insert(testsupport::FreePort());
    auto next = ports.begin();
    for (const char* key : {"Services\\IMAP", "Services\\POP"}) {
      const std::string path = std::string("SOFTWARE\\Zelvane\\Zelvane\\") + key;
      zv::reg::setDword(Hive::LocalMachine, path, "Listen Port", static_cast<uint32_t>(*next++));
      zv::reg::setDword(Hive::LocalMachine, path, "Alternate Port", static_cast<uint32_t>(*next++));
    }
    // The checkout may lie where the services' user cannot enter.
    apps_ = std::make_unique<testsupport::ReadableAppFolder>(ZV_APP_DIR);
    ASSERT_TRUE(apps_->complete()) << apps_->error();
    auto made = run({apps_->path() + "/zvsetup", "--home", home_, "--app-dir", apps_->path(), "--service-user",
                     "nobody", "--run"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  static void TearDownTestSuite() {
    // An empty home_ means the set-up never got its folder, and then apps_ is null and must not be
    // used.
    if (home_.empty()) return;
    // The services are stopped first, while the folder zvsetup runs from still exists. The .out
    // file goes last because this run still writes to it.
    run({apps_->path() + "/zvsetup", "--home", home_, "--stop"});
    apps_.reset();
    testsupport::RemoveTree(home_);
    testsupport::RemoveTree(home_ + "-tmp");
    std::remove((home_ + ".out").c_str());
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the services as their own user (the suite runs as root in CI)";
    ASSERT_NE(nobody().pw_uid, 0u) << "no user nobody";
    ASSERT_FALSE(home_.empty());
  }

  static testsupport::ProgramResult run(const std::vector<std::string>& argv) {
    return testsupport::RunProgram(argv, home_ + ".out", kTimeoutMs);
  }
  // The report of a run of zvdiag, its temporary folder the services' user's.
  static std::string diagnose() {
    const std::string tmp = home_ + "-tmp";
    testsupport::FreshFolder(tmp);
    // zvdiag gives up root for the installation's user at its start, so a folder left to root with
    // mode 0700 would shut it out of its own temporary files.
    chown(tmp.c_str(), nobody().pw_uid, nobody().pw_gid);
    chmod(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
    auto result = run({apps_->path() + "/zvdiag", "/noshow"});
    unsetenv("TMPDIR");
    // 1 is the result with which zvdiag goes on to show or send its report. EXPECT is used because
    // an ASSERT cannot return from a function that gives back a string.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    return testsupport::ReadBytes(tmp + "/ZVDIAG.HTM");
  }

  static inline std::string home_;
  static inline std::unique_ptr<testsupport::ReadableAppFolder> apps_;
};

TEST_F(DiagInstallation, AHealthyInstallationHasNoFailRow) {
  const std::string report = diagnose();
  // An empty or cut-off report has no Fail row either, so the next check means something only once
  // the end of the report is seen.
  ASSERT_NE(report.find("</HTML>"), std::string::npos);
  EXPECT_EQ(failRows(report), std::vector<std::string>{});
  EXPECT_NE(report.find("<TR><TD>IMAP Service</TD>\r\n<TD>(None)</TD><TD>Success</TD><TD CLASS=\"CellPass\""),
            std::string::npos);
}

TEST_F(DiagInstallation, ATableTheServicesCannotReadAndAStoppedServiceFail) {
  // AUTH.TAB written by root for itself, as a tool run as root without
  // becoming the services' user would leave it.
  const std::string table = home_ + "/config/AUTH.TAB";
  // Owner and mode work together: with 0600 only the owner, now root, may read the table, and
  // nobody is left out.
  ASSERT_EQ(chown(table.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(table.c_str(), 0600), 0);
  ASSERT_TRUE(zv::service::stop("ZVLCS"));
  const std::string report = diagnose();
  // Undone before the expectations, as the installation belongs to the whole suite.
  chown(table.c_str(), nobody().pw_uid, nobody().pw_gid);
  zv::service::start("ZVLCS");
  const std::vector<std::string> failed = failRows(report);
  std::string all;
  // The rows are joined so that the checks depend neither on their order nor on their number, and
  // a failed check prints them all.
  for (const std::string& row : failed) all += row + "\n";
  EXPECT_NE(all.find("Permissions: " + home_ + "/config"), std::string::npos) << all;
  EXPECT_NE(all.find("not granted access to " + table), std::string::npos) << all;
  EXPECT_NE(all.find("List Server Connector"), std::string::npos) << all;
  EXPECT_NE(all.find("Service Stopped or Paused"), std::string::npos) << all;
}

}  // namespace

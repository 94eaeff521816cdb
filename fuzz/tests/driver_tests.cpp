// The fuzz driver on a target with planted faults: it finds the fault from a
// seed that lacks it with the dictionary's help, keeps the input as an
// artifact that reproduces the fault, stops an input that never ends, and
// refuses a dictionary it cannot read.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace {

namespace fs = std::filesystem;

struct DriverRun {
  int exitCode;
  std::string output;
};

class FuzzDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = testsupport::FreshFolder(std::string(ZV_TEST_BIN_DIR) + "/fuzz-driver-tests");
    fs::create_directories(work_ + "/corpus");
    fs::create_directories(work_ + "/artifacts");
  }
  void TearDown() override { fs::remove_all(work_); }

  DriverRun drive(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), FUZZ_PLANTED_TARGET);
    testsupport::ProgramResult result = testsupport::RunProgram(arguments, work_ + "/output", 120000);
    return {result.exitCode, result.output};
  }
  std::vector<std::string> artifacts(const std::string& kind) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(work_ + "/artifacts"))
      if (entry.path().filename().string().rfind(kind + "-", 0) == 0) found.push_back(entry.path().string());
    return found;
  }
  std::string work_;
};

TEST_F(FuzzDriver, FindsAFaultTheSeedsLackAndKeepsTheInputThatReproducesIt) {
  testsupport::WriteBytes(work_ + "/corpus/seed", "a harmless PLAN");
  testsupport::WriteBytes(work_ + "/words.dict", "# the planted word\nword=\"PL\\x41NT\"\n");
  DriverRun found = drive({"-runs=200000", "-seed=7", "-dict=" + work_ + "/words.dict", "-artifact_prefix=" + work_ + "/artifacts/",
                   work_ + "/corpus"});
  EXPECT_NE(found.exitCode, 0) << found.output;
  const std::vector<std::string> kept = artifacts("crash");
  ASSERT_EQ(kept.size(), 1u) << found.output;
  EXPECT_NE(testsupport::ReadBytes(kept[0]).find("PLANT"), std::string::npos);
  EXPECT_NE(found.output.find("the input is kept in " + kept[0]), std::string::npos) << found.output;

  // The artifact alone brings the fault back; a harmless file runs through.
  fs::remove_all(work_ + "/artifacts");
  fs::create_directories(work_ + "/artifacts");
  EXPECT_NE(drive({"-artifact_prefix=" + work_ + "/artifacts/", kept[0]}).exitCode, 0);
  EXPECT_EQ(drive({work_ + "/corpus/seed"}).exitCode, 0);
  DriverRun bounded = drive({"-runs=300", "-seed=7", work_ + "/corpus"});
  EXPECT_EQ(bounded.exitCode, 0) << bounded.output;
  EXPECT_NE(bounded.output.find("done: 300 runs"), std::string::npos) << bounded.output;
}

TEST_F(FuzzDriver, AnInputThatNeverEndsStopsTheRunAndIsKept) {
  testsupport::WriteBytes(work_ + "/corpus/seed", "HANG");
  DriverRun hung = drive({"-timeout=1", "-artifact_prefix=" + work_ + "/artifacts/", work_ + "/corpus"});
  EXPECT_EQ(hung.exitCode, 3) << hung.output;
  ASSERT_EQ(artifacts("timeout").size(), 1u) << hung.output;
  EXPECT_EQ(testsupport::ReadBytes(artifacts("timeout")[0]), "HANG");
}

TEST_F(FuzzDriver, RefusesADictionaryItCannotRead) {
  testsupport::WriteBytes(work_ + "/corpus/seed", "x");
  testsupport::WriteBytes(work_ + "/bad.dict", "word=\"unclosed\\x4\"\n");
  DriverRun refused = drive({"-dict=" + work_ + "/bad.dict", "-runs=1", work_ + "/corpus"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("bad.dict:1"), std::string::npos) << refused.output;
}

}  // namespace

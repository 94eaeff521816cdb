// Annotation files as the list front keeps them: where they go, their bytes
// on disk, the piecewise read with its 8191-character limit, and the names
// that are refused before any file is touched.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "providers/interfaces/lists/annotation_files.h"

namespace {

namespace fs = std::filesystem;

class Annotations : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::string(getenv("ZELVANE_HOME")) + "/annotation-config";
    fs::remove_all(config_);
    fs::create_directories(config_ + "/POSTOFFICES/Main");
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", config_));
  }
  void TearDown() override { fs::remove_all(config_); }

  std::string file(const std::string& name) const { return config_ + "/POSTOFFICES/Main/ANNOTATIONS/" + name; }
  static std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void writeBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static AnnotationRecord record(const char* postoffice, const char* name, const std::string& text = "") {
    AnnotationRecord r{};
    snprintf(r.Postoffice, sizeof r.Postoffice, "%s", postoffice);
    snprintf(r.Name, sizeof r.Name, "%s", name);
    snprintf(r.Text, sizeof r.Text, "%s", text.c_str());
    return r;
  }

  std::string config_;
};

TEST_F(Annotations, AddCreatesTheAnnotationsFolderAndWritesLineEndsAsCrLf) {
  EXPECT_EQ(zv::lists::AnnotationAdd(record("Main", "news-HEADER", "Welcome\nto news\n\nbye")), 1);
  EXPECT_EQ(bytesOf(file("news-HEADER.TXT")), "Welcome\r\nto news\r\n\r\nbye");

  AnnotationRecord read = record("main", "NEWS-header", "old text");  // names found without regard to case
  EXPECT_EQ(zv::lists::AnnotationGet(read), 1);
  EXPECT_STREQ(read.Text, "Welcome\nto news\n\nbye");
}

TEST_F(Annotations, AddReplacesAnExistingFileWhole) {
  writeBytes(file("x-FOOTER.TXT"), std::string(5000, 'o'));
  EXPECT_EQ(zv::lists::AnnotationAdd(record("Main", "x-FOOTER", "short")), 1);
  EXPECT_EQ(bytesOf(file("x-FOOTER.TXT")), "short");
  // No temporary file stays beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(config_ + "/POSTOFFICES/Main/ANNOTATIONS")) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(Annotations, AddForAPostofficeWithoutFolderFailsAndCreatesNothing) {
  EXPECT_EQ(zv::lists::AnnotationAdd(record("Nowhere", "a-HEADER", "text")), 0);
  EXPECT_FALSE(fs::exists(config_ + "/POSTOFFICES/Nowhere"));
}

TEST_F(Annotations, GetTakesPiecesOfAtMost2047CharactersThatFitIn8191) {
  std::string line99(99, 'a');
  std::string hundredLines;
  for (int i = 0; i < 100; ++i) hundredLines += line99 + "\r\n";
  std::string first81;
  for (int i = 0; i < 81; ++i) first81 += line99 + "\n";

  std::string longLine(3000, 'b');
  // A piece that no longer fits is skipped, a later shorter one still joins.
  std::string big(2000, 'c'), small(10, 'd');
  std::string skipping;
  for (int i = 0; i < 4; ++i) skipping += big + "\r\n";
  skipping += big + "\r\n" + small + "\r\n";
  std::string skipped;
  for (int i = 0; i < 4; ++i) skipped += big + "\n";
  skipped += small + "\n";

  struct Case {
    const char* title;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"100 lines of 99 characters", hundredLines, first81},
      {"one line of 3000 characters", longLine, longLine},
      {"a piece skipped, a later one kept", skipping, skipped},
      {"a lone CR stays", "a\rb\r\n", "a\rb\n"},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    writeBytes(file("t-HEADER.TXT"), c.bytes);
    AnnotationRecord read = record("Main", "t-HEADER", "before");
    EXPECT_EQ(zv::lists::AnnotationGet(read), 1);
    EXPECT_EQ(std::string(read.Text), c.text);
  }
}

TEST_F(Annotations, MissingAnnotationsGetZeroOnReadAndOneOnRemoveWithTextEmptied) {
  AnnotationRecord read = record("Main", "none-HEADER", "leftover");
  EXPECT_EQ(zv::lists::AnnotationGet(read), 0);
  EXPECT_STREQ(read.Text, "");

  AnnotationRecord removed = record("Main", "none-HEADER", "leftover");
  EXPECT_EQ(zv::lists::AnnotationRemove(removed), 1);
  EXPECT_STREQ(removed.Text, "");

  ASSERT_EQ(zv::lists::AnnotationAdd(record("Main", "gone-FOOTER", "x")), 1);
  AnnotationRecord gone = record("Main", "gone-FOOTER", "x");
  EXPECT_EQ(zv::lists::AnnotationRemove(gone), 1);
  EXPECT_FALSE(fs::exists(file("gone-FOOTER.TXT")));
}

TEST_F(Annotations, NamesThatWouldLeaveTheFolderAreRefusedBeforeAnyFileIsTouched) {
  // A file outside the ANNOTATIONS folder that a bad name could reach.
  writeBytes(config_ + "/POSTOFFICES/Main/secret.TXT", "secret");
  writeBytes(config_ + "/POSTOFFICES/secret.TXT", "secret");
  struct Case {
    const char* postoffice;
    const char* name;
  } cases[] = {
      {"Main", "../secret"}, {"Main", "..\\secret"}, {"Main", ".."}, {"Main", ""},    {"Main", "a/b"},
      {"..", "secret"},      {"Main/..", "x"},       {"", "x"},     {"Ma\\in", "x"}, {"Main", "tab\there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.postoffice) + " | " + c.name);
    AnnotationRecord add = record(c.postoffice, c.name, "overwritten");
    EXPECT_EQ(zv::lists::AnnotationAdd(add), 0);
    AnnotationRecord get = record(c.postoffice, c.name, "kept");
    EXPECT_EQ(zv::lists::AnnotationGet(get), 0);
    EXPECT_STREQ(get.Text, "kept");
    AnnotationRecord remove = record(c.postoffice, c.name, "kept");
    EXPECT_EQ(zv::lists::AnnotationRemove(remove), 0);
    EXPECT_STREQ(remove.Text, "kept");
  }
  EXPECT_EQ(bytesOf(config_ + "/POSTOFFICES/Main/secret.TXT"), "secret");
  EXPECT_EQ(bytesOf(config_ + "/POSTOFFICES/secret.TXT"), "secret");
  EXPECT_FALSE(fs::exists(config_ + "/POSTOFFICES/Main/ANNOTATIONS"));
}

TEST_F(Annotations, ATextFillingTheWholeFieldIsCutTo8191Characters) {
  AnnotationRecord full{};
  strcpy(full.Postoffice, "Main");
  strcpy(full.Name, "full-HEADER");
  memset(full.Text, 'z', sizeof full.Text);  // no terminator inside the field
  EXPECT_EQ(zv::lists::AnnotationAdd(full), 1);
  EXPECT_EQ(bytesOf(file("full-HEADER.TXT")), std::string(8191, 'z'));
}

}  // namespace

// STORE, EXPUNGE and FETCH's seen marks in process over a socket pair, on a
// folder of two message files: an index that cannot be saved answers NO,
// leaves the files as they were and keeps nothing of the change for the
// session's next command.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "services/imap/command_handlers.h"
#include "services/imap/fetch_session.h"
#include "services/imap/session_context.h"
#include "services/imap/tests/imap_test_support.h"
#include "services/imap/tests/session_pair.h"
#include "store/api/file_replace.h"
#include "store/api/mail_folder.h"
#include "testsupport/files.h"

using namespace zv::imap;

namespace {

bool refuseIndex(const char* stage, const char* target) {
  const std::string name(target);
  return !(std::strcmp(stage, "create") == 0 && name.size() >= 10 && name.compare(name.size() - 10, 10, "_index.xml") == 0);
}

class StoreInProcess : public SessionPair {
 protected:
  void SetUp() override {
    SessionPair::SetUp();
    folder_ = testsupport::FreshFolder(imaptest::HomePath("store-in-process"));
    testsupport::WriteBytes(folder_ + "/1.MAI", "From: a\r\nSubject: one\r\n\r\nbody one\r\n");
    testsupport::WriteBytes(folder_ + "/2.MAI", "From: b\r\nSubject: two\r\n\r\nbody two\r\n");
    session_->login.AuthState = 1;
    session_->selection.SelectedFolder = "INBOX";
    session_->selection.FolderIndex.FolderPath = folder_;
  }
  void TearDown() override {
    zv::store::SetFileReplaceHook(nullptr);
    ReleaseFetchState(*session_);
    SessionPair::TearDown();
  }

  // Runs one command and returns what the session sent.
  std::string run(const char* name, const std::string& arguments, int (*handler)(Session&, Command&)) {
    std::strcpy(session_->command.Tag, "s");
    std::strcpy(session_->command.CommandName, name);
    std::snprintf(session_->command.CommandArguments, sizeof session_->command.CommandArguments, "%s %s\r\n", name,
                  arguments.c_str());
    handler(*session_, session_->command);
    return clientReceives();
  }
  std::string store(const std::string& arguments) { return run("STORE", arguments, StoreCommand); }

  std::string folder_;
};

TEST_F(StoreInProcess, AnIndexThatCannotBeSavedChangesNothing) {
  ASSERT_NE(store("2 +FLAGS (\\Flagged)").find("s OK STORE Command Completed\r\n"), std::string::npos);
  zv::store::SetFileReplaceHook(refuseIndex);
  EXPECT_EQ(store("1 +FLAGS (\\Seen)"), "s NO STORE command unable to save folder index.\r\n");
  EXPECT_EQ(testsupport::ReadBytes(folder_ + "/1.MAI"), "From: a\r\nSubject: one\r\n\r\nbody one\r\n");
  zv::store::SetFileReplaceHook(nullptr);
  // The session's index is the file's again: message 1 was never seen.
  const std::string reply = store("1:2 +FLAGS (\\Draft)");
  EXPECT_EQ(reply,
            "* 1 FETCH (FLAGS (\\Draft) UID 1)\r\n"
            "* 2 FETCH (FLAGS (\\Flagged \\Draft) UID 2)\r\n"
            "s OK STORE Command Completed\r\n");
  EXPECT_EQ(testsupport::ReadBytes(folder_ + "/1.MAI"), "From: a\r\nSubject: one\r\n\r\nbody one\r\n");
}

// The expunge is saved by the whole index, or (its parsed documents let go,
// as when the service went idle) appended to the file as a batch: either
// save can be refused.
class ExpungeSaves : public StoreInProcess, public testing::WithParamInterface<bool> {};

TEST_P(ExpungeSaves, AnExpungeWhoseIndexCannotBeSavedRemovesNoFile) {
  ASSERT_NE(store("1 +FLAGS.SILENT (\\Deleted)").find("s OK"), std::string::npos);
  if (GetParam()) zv::store::ReleaseParsedIndexes();
  zv::store::SetFileReplaceHook(refuseIndex);
  EXPECT_EQ(run("EXPUNGE", "", IMAPMsgEXPUNGE), "s NO EXPUNGE unable to save folder index.\r\n");
  EXPECT_TRUE(testsupport::Exists(folder_ + "/1.MAI"));
  zv::store::SetFileReplaceHook(nullptr);
  // Saved this time: the message and its file go, in that order.
  EXPECT_EQ(run("EXPUNGE", "", IMAPMsgEXPUNGE), "* 1 EXPUNGE\r\n* 1 EXISTS\r\ns OK EXPUNGE completed\r\n");
  EXPECT_FALSE(testsupport::Exists(folder_ + "/1.MAI"));
  EXPECT_TRUE(testsupport::Exists(folder_ + "/2.MAI"));
}

INSTANTIATE_TEST_SUITE_P(WholeAndAppended, ExpungeSaves, testing::Bool());

TEST_F(StoreInProcess, SeenMarksTheIndexCannotKeepAnswerNo) {
  ASSERT_EQ(run("FETCH", "1 FLAGS", FetchCommand), "* 1 FETCH (FLAGS ())\r\ns OK FETCH command completed\r\n");
  zv::store::SetFileReplaceHook(refuseIndex);
  const std::string reply = run("FETCH", "1 BODY[TEXT]", FetchCommand);
  EXPECT_NE(reply.find("* 1 FETCH (BODY[TEXT] {10}\r\nbody one\r\n FLAGS (\\Seen))\r\n"), std::string::npos)
      << reply;
  EXPECT_TRUE(reply.ends_with("s NO FETCH command unable to save folder index.\r\n")) << reply;
  zv::store::SetFileReplaceHook(nullptr);
  EXPECT_EQ(run("FETCH", "1 FLAGS", FetchCommand), "* 1 FETCH (FLAGS ())\r\ns OK FETCH command completed\r\n");
}

}  // namespace

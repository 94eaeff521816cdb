// Session records: a record handed out again after a session wrote all over
// it is all zero, as a fresh one is; the login part wipes its secret when it
// ends.
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/session_context.h"

using namespace zv::imap;

namespace {

bool allZero(const Session* session) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(session);
  for (size_t i = 0; i < sizeof *session; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

TEST(ImapSessionRecord, ComesBackZeroAfterUse) {
  // Records written in full, in part, and only read: each way must leave
  // nothing behind for the next session.
  std::vector<Session*> used;
  for (int i = 0; i < 8; ++i) {
    Session* session = SessionContext_Allocate();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(allZero(session));
    // Every plain byte: the command part and the connection's buffers.
    if (i % 3 == 0) {
      Command& command = session->command;
      std::memset(&command, 0x5a, sizeof command);
      std::memset(session->connection.Pending, 0x5a, sizeof session->connection.Pending);
      std::memset(session->selection.SelectedFolder, 0x5a, sizeof session->selection.SelectedFolder);
      std::memset(&session->login.Credentials, 0x5a, sizeof session->login.Credentials);
    }
    if (i % 3 == 1) {
      std::strcpy(session->login.Credentials.Password, "secret");
      std::memset(session->command.ResponseText, 'x', sizeof session->command.ResponseText);
      session->command.MaskReplyTag = 1;
    }
    used.push_back(session);
  }
  for (Session* session : used) SessionContext_Free(session);
  for (int i = 0; i < 8; ++i) {
    Session* session = SessionContext_Allocate();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(allZero(session)) << "record " << i;
    used[static_cast<size_t>(i)] = session;
  }
  for (Session* session : used) SessionContext_Free(session);
}

TEST(ImapSessionRecord, TheLoginPartWipesItsSecretWhenItEnds) {
  alignas(SessionLogin) unsigned char memory[sizeof(SessionLogin)] = {};
  auto* login = new (memory) SessionLogin;
  std::strcpy(login->Credentials.Password, "s3cr3t-Pa55");
  std::strcpy(login->Credentials.Mailbox, "alice");
  login->~SessionLogin();
  const auto* credentials = memory + offsetof(SessionLogin, Credentials);
  for (size_t i = 0; i < sizeof(SessionCredentials); ++i) ASSERT_EQ(credentials[i], 0) << "byte " << i;
}

}  // namespace

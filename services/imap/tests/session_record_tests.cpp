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

bool allZero(const SessionContext* session) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(session);
  for (size_t i = 0; i < sizeof *session; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

TEST(ImapSessionRecord, ComesBackZeroAfterUse) {
  // Records written in full, in part, and only read: each way must leave
  // nothing behind for the next session.
  std::vector<SessionContext*> used;
  for (int i = 0; i < 8; ++i) {
    SessionContext* session = SessionContext_Allocate();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(allZero(session));
    // Every plain byte: the command part and the connection's buffers.
    if (i % 3 == 0) {
      SessionCommandPart& command = *session;
      std::memset(&command, 0x5a, sizeof command);
      std::memset(session->Pending, 0x5a, sizeof session->Pending);
      std::memset(session->SelectedFolder, 0x5a, sizeof session->SelectedFolder);
      std::memset(&session->Credentials, 0x5a, sizeof session->Credentials);
    }
    if (i % 3 == 1) {
      std::strcpy(session->Credentials.Password, "secret");
      std::memset(session->ResponseText, 'x', sizeof session->ResponseText);
      session->MaskReplyTag = 1;
    }
    used.push_back(session);
  }
  for (SessionContext* session : used) SessionContext_Free(session);
  for (int i = 0; i < 8; ++i) {
    SessionContext* session = SessionContext_Allocate();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(allZero(session)) << "record " << i;
    used[static_cast<size_t>(i)] = session;
  }
  for (SessionContext* session : used) SessionContext_Free(session);
}

TEST(ImapSessionRecord, TheLoginPartWipesItsSecretWhenItEnds) {
  alignas(SessionLoginPart) unsigned char memory[sizeof(SessionLoginPart)] = {};
  auto* login = new (memory) SessionLoginPart;
  std::strcpy(login->Credentials.Password, "s3cr3t-Pa55");
  std::strcpy(login->Credentials.Mailbox, "alice");
  login->~SessionLoginPart();
  const auto* credentials = memory + offsetof(SessionLoginPart, Credentials);
  for (size_t i = 0; i < sizeof(SessionCredentials); ++i) ASSERT_EQ(credentials[i], 0) << "byte " << i;
}

}  // namespace

// Session records: a record handed out again after a session wrote all over
// it is all zero, as a fresh one is.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/session_context.h"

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
    if (i % 3 == 0) std::memset(session, 0x5a, sizeof *session);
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

}  // namespace

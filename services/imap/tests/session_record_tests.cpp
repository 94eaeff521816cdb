// Session records: a record handed out again after a session wrote all over
// it holds nothing of that session, as a fresh one: its plain bytes are all
// zero and its texts empty; the login part wipes its secret when it ends.
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/session_context.h"

using namespace zv::imap;

namespace {

bool allZero(const void* memory, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(memory);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Nothing of an earlier session: the command part, the pending input and
// the password all zero, every text empty.
bool fresh(const Session* session) {
  const ClientConnection& connection = session->connection;
  const SessionCredentials& credentials = session->login.Credentials;
  return allZero(&session->command, sizeof session->command) &&
         allZero(connection.Pending, sizeof connection.Pending) && connection.PendingLength == 0 &&
         allZero(connection.Received, sizeof connection.Received) && allZero(connection.Line, sizeof connection.Line) &&
         allZero(credentials.Password, sizeof credentials.Password) && credentials.Mailbox.empty() &&
         credentials.LoginName.empty() && credentials.Postoffice.empty() && credentials.Method.empty() &&
         session->login.Postoffice.empty() && session->login.AuthState == 0 && connection.ClientAddress.empty() &&
         connection.LocalAddress.empty() && connection.ComputerName.empty() && connection.ServiceTag.empty() &&
         session->selection.SelectedFolder.empty() && session->selection.FolderIndex.FolderPath.empty() &&
         session->selection.RegisteredRoot.empty() && session->selection.SelectedReadOnly == 0;
}

TEST(ImapSessionRecord, ComesBackZeroAfterUse) {
  // Records written in full, in part, and only read: each way must leave
  // nothing behind for the next session.
  std::vector<Session*> used;
  const std::string longText(300, 'n');  // past any text's inline room
  for (int i = 0; i < 8; ++i) {
    Session* session = SessionContext_Allocate();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(fresh(session));
    // Every plain byte: the command part and the connection's buffers.
    if (i % 3 == 0) {
      Command& command = session->command;
      std::memset(&command, 0x5a, sizeof command);
      std::memset(session->connection.Pending, 0x5a, sizeof session->connection.Pending);
      std::memset(session->connection.Received, 0x5a, sizeof session->connection.Received);
      std::memset(session->connection.Line, 0x5a, sizeof session->connection.Line);
      session->connection.PendingLength = 5;
      session->selection.SelectedFolder = longText;
      session->selection.FolderIndex.FolderPath = longText;
      session->selection.RegisteredRoot = "root";
      session->selection.SelectedReadOnly = 1;
      std::memset(session->login.Credentials.Password, 0x5a, sizeof session->login.Credentials.Password);
      session->login.Credentials.Mailbox = longText;
      session->login.Credentials.LoginName = "alice";
      session->login.Credentials.Postoffice = "example.test";
      session->login.Credentials.Method = "LOGIN";
      session->login.Postoffice = longText;
      session->login.AuthState = 1;
      session->connection.ClientAddress = "127.0.0.1";
      session->connection.LocalAddress = "127.0.0.1";
      session->connection.ComputerName = longText;
      session->connection.ServiceTag = "IMAP";
    }
    if (i % 3 == 1) {
      std::strcpy(session->login.Credentials.Password, "secret");
      // A LOGIN line as the connection thread received and handled it.
      std::strcpy(session->connection.Received, "a LOGIN alice secret\r\n");
      std::strcpy(session->connection.Line, "a LOGIN alice secret");
      std::memset(session->command.ResponseText, 'x', sizeof session->command.ResponseText);
      session->command.MaskReplyTag = 1;
    }
    used.push_back(session);
  }
  for (Session* session : used) SessionContext_Free(session);
  for (int i = 0; i < 8; ++i) {
    Session* session = SessionContext_Allocate();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(fresh(session)) << "record " << i;
    used[static_cast<size_t>(i)] = session;
  }
  for (Session* session : used) SessionContext_Free(session);
}

TEST(ImapSessionRecord, KeptRecordsAreUnmappedWhenReleased) {
  std::vector<Session*> used;
  for (int i = 0; i < 8; ++i) {
    Session* session = SessionContext_Allocate();
    ASSERT_NE(session, nullptr);
    session->login.Credentials.Mailbox = std::string(300, 'm');
    std::memset(&session->command, 0x5a, sizeof session->command);
    used.push_back(session);
  }
  for (Session* session : used) SessionContext_Free(session);
  EXPECT_GE(SessionContext_ReleaseSpares(), used.size());
  EXPECT_EQ(SessionContext_ReleaseSpares(), 0u);
  // The next session maps a record anew.
  Session* session = SessionContext_Allocate();
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(fresh(session));
  SessionContext_Free(session);
}

TEST(ImapSessionRecord, TheLoginPartWipesItsSecretWhenItEnds) {
  alignas(SessionLogin) unsigned char memory[sizeof(SessionLogin)] = {};
  auto* login = new (memory) SessionLogin;
  std::strcpy(login->Credentials.Password, "s3cr3t-Pa55");
  login->Credentials.Mailbox = "alice";
  const size_t at = static_cast<size_t>(reinterpret_cast<unsigned char*>(login->Credentials.Password) - memory);
  login->~SessionLogin();
  for (size_t i = 0; i < sizeof login->Credentials.Password; ++i) ASSERT_EQ(memory[at + i], 0) << "byte " << i;
}

}  // namespace

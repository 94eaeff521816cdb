// APOP: the login by digest of the greeting's timestamp and the password.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/buffers.h"
#include "services/runtime/md5.h"
#include "services/pop/pop_before_smtp.h"
#include "services/framework/sasl.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_login.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Checks an APOP login in one pass: the line is split into user and digest, the switch, state and
// name length are tested, and the MD5 of the greeting's timestamp followed by the stored password
// is compared with the client's digest. A match goes on to OpenMailbox, whose failure text, if
// there is one, becomes the reply. A mismatch puts the postoffice back, clears the mailbox fields
// and leaves the session in AUTHORIZATION.
constexpr size_t kLongestAPOPUser = 79;

}  // namespace

int POP3_APOP(POP3Session* session, const char* line, int length, char* reply) {
  BeginCommand(session, "APOP");
  // Skips the five bytes of "APOP "; a line no longer than that gives an empty rest. "APOP bob
  // 0a1b" followed by CR LF gives the user "bob" and the digest "0a1b", which later fails the
  // length test.
  std::string_view rest = length > 5 ? std::string_view(line + 5, static_cast<size_t>(length - 5)) : "";
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  const size_t blank = rest.find(' ');
  const std::string user(rest.substr(0, blank));
  const std::string digest(blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1));

  if (APOPSwitch() == 0)
    return Reply(session, reply, "-ERR Authentication method not available\r\n", POP3_REPLY_OK);
  if (session->State != POP3_AUTHORIZATION) return Reply(session, reply, "-ERR Invalid state\r\n", POP3_REPLY_ERROR);
  if (user.size() > kLongestAPOPUser) return Reply(session, reply, "-ERR Bad argument\r\n", POP3_REPLY_ERROR);
  SafeStrCopy(session->UserName, user.c_str(), sizeof session->UserName);

  // Kept because GetAPOPLogin is given the whole session and a failed login must not leave another
  // postoffice behind.
  char previousPostoffice[sizeof session->Postoffice];
  std::memcpy(previousPostoffice, session->Postoffice, sizeof previousPostoffice);
  char stored[128] = "";
  // An unknown name is checked against a password nobody knows: the same
  // steps as a wrong digest.
  const bool known = GetAPOPLogin(session->UserName, stored, session->MailboxFolder, session) != 0;
  if (!known) SafeStrCopy(stored, UnknownLoginStandIn().c_str(), sizeof stored);
  std::string text = std::string(session->APOPTimestamp) + stored;
  explicit_bzero(stored, sizeof stored);
  char expected[33] = "";
  MD5_HexDigest(text.c_str(), expected);
  std::fill(text.begin(), text.end(), '\0');
  const bool match = known && expected[0] && digest.size() == 32 && CRYPTO_memcmp(expected, digest.data(), 32) == 0;
  if (!match) {
    if (known) WriteDebugLog("MD5 results do not match.\n");
    std::memcpy(session->Postoffice, previousPostoffice, sizeof previousPostoffice);
    ReportFailedAPOPLogin(session->UserName, session);
    session->MailboxFolder[0] = '\0';
    session->LoginMailbox[0] = '\0';
    session->State = POP3_AUTHORIZATION;
    return Reply(session, reply, "-ERR Unable to log on\r\n", POP3_REPLY_ERROR);
  }
  RecordPOPBeforeSMTP(session->ClientAddress);
  if (const char* failure = OpenMailbox(session, true)) return Reply(session, reply, failure, POP3_REPLY_ERROR);
  return Reply(session, reply, "+OK\r\n", POP3_REPLY_OK);
}

}  // namespace zv::pop

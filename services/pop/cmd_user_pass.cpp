// USER and PASS: the plain login.
#include <cstring>
#include <string>

#include "common/buffers.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_login.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

constexpr size_t kLongestUserName = 127;
// Longer passwords are refused whole (no login record holds one).
constexpr size_t kLongestPassword = 259;

// The text from the sixth character up to CR, LF or the end.
std::string argumentToLineEnd(const char* line, int length) {
  if (length <= 5) return {};
  std::string_view rest(line + 5, static_cast<size_t>(length - 5));
  return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

}  // namespace

int POP3_USER(POP3Session* session, const char* line, int length, char* reply) {
  BeginCommand(session, "USER");
  if (static_cast<unsigned>(length - 5) > kLongestUserName)
    return Reply(session, reply, "-ERR Invalid username\r\n", POP3_REPLY_ERROR);
  const std::string user = argumentToLineEnd(line, length);
  if (user.empty()) return Reply(session, reply, "-ERR Invalid username\r\n", POP3_REPLY_ERROR);
  SafeStrCopy(session->UserName, user.c_str(), sizeof session->UserName);
  session->State = POP3_USER_GIVEN;
  return Reply(session, reply, "+OK\r\n", POP3_REPLY_OK);
}

int POP3_PASS(POP3Session* session, const char* line, int length, char* reply) {
  BeginCommand(session, "PASS");
  std::string password = argumentToLineEnd(line, length);
  if (password.empty()) {
    session->Service->service.debugFormat("User %s tried to log in, but no password supplied\n", LoggableUserName(session).c_str());
    session->State = POP3_AUTHORIZATION;
    return Reply(session, reply, "-ERR Unable to log on\r\n", POP3_REPLY_ERROR);
  }
  const bool fits = password.size() <= kLongestPassword;
  const int loggedIn = fits && CheckPOP3Login(session->UserName, password.c_str(), session->MailboxFolder, session);
  std::fill(password.begin(), password.end(), '\0');
  if (!loggedIn) {
    session->State = POP3_AUTHORIZATION;
    return Reply(session, reply, "-ERR Unable to log on\r\n", POP3_REPLY_ERROR);
  }
  if (const char* failure = OpenMailbox(session, false)) return Reply(session, reply, failure, POP3_REPLY_ERROR);
  return Reply(session, reply, "+OK\r\n", POP3_REPLY_OK);
}

}  // namespace zv::pop

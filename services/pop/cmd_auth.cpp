// AUTH: the list of mechanisms, and the NTLM and CRAM-MD5 exchanges. The
// client's exchange lines are read through the session's pending input and
// never logged; the login's password lives in the session only for the
// exchange.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/buffers.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "services/framework/provider_loading.h"
#include "services/framework/sasl.h"
#include "services/framework/service_access.h"
#include "services/pop/pop_before_smtp.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_login.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

using namespace zv::pop;
using namespace zv::tls;

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

constexpr size_t kLongestMechanism = 15;
constexpr size_t kLongestName = 127;
constexpr int kDecodedLimit = 1023;
constexpr char kCramFormat[] =
    "-ERR AUTHENTICATE CRAM-MD5 Failed - Username must be in the format of User@Postoffice.\r\n";
constexpr char kNtlmTerminated[] = "-ERR BAD NTLM authentication sequence terminated by remote client.\r\n";

// Clears the login's password from the session when the exchange is over.
struct PasswordWipe {
  POP3Session* session;
  ~PasswordWipe() { explicit_bzero(session->Password, sizeof session->Password); }
};

std::string decodeBase64(const std::string& text) { return SaslDecodeBase64(text, kDecodedLimit); }

// The exchange's lines go straight to the client and come from the pending input.
SaslChannel channelOf(POP3Session* session) {
  SaslChannel channel;
  channel.send = [session](const std::string& line) { SendToClient(session, line); };
  channel.receive = [session](std::string& line) { return ReceiveExchangeLine(session, line); };
  return channel;
}

// Reply text, a ResponseText of its own and the log entries.
int replyWithResponse(POP3Session* session, char* reply, const std::string& text, const std::string& response) {
  SafeStrCopy(reply, text.c_str(), kReplyBufferSize);
  SetResponseText(session, response);
  WriteLogEntries(session);
  return POP3_REPLY_OK;
}

// The end of a good AUTH exchange: the mailbox of AuthUser in the login's
// postoffice is opened. The success reply is already in the buffer and logged.
int finishLogin(POP3Session* session, char* reply, const char* loggedName) {
  session->State = POP3_TRANSACTION;
  SafeStrCopy(session->LoginMailbox, session->AuthUser, sizeof session->LoginMailbox);
  if (!FormMailboxFolder(session->Postoffice, session->AuthUser, session->MailboxFolder,
                         sizeof session->MailboxFolder)) {
    session->State = POP3_AUTHORIZATION;
    return Reply(session, reply, "-ERR User mail unavailable\r\n", POP3_REPLY_ERROR);
  }
  if (const char* failure = OpenMailbox(session, false)) return Reply(session, reply, failure, POP3_REPLY_ERROR);
  RecordPOPBeforeSMTP(session->ClientAddress);
  session->Service->service.debugFormat("User %s logged on\n", loggedName);
  return POP3_REPLY_OK;
}

// The user part before "@" and the postoffice after it (or, without one,
// none unless the address binding gave one).
bool takeLoginName(POP3Session* session, const std::string& name) {
  const size_t at = name.find('@');
  const std::string user = name.substr(0, at);
  if (user.size() > kLongestName) return false;
  SafeStrCopy(session->AuthUser, user.c_str(), sizeof session->AuthUser);
  if (at != std::string::npos) {
    const std::string postoffice = name.substr(at + 1, kLongestName);
    SafeStrCopy(session->Postoffice, postoffice.c_str(), sizeof session->Postoffice);
  } else if (session->Service->settings.AccountBindingMode == 0) {
    session->Postoffice[0] = '\0';
  }
  return true;
}

int authCramMD5(POP3Session* session, char* reply) {
  if (!std::strstr(session->Service->settings.ExtensionLines.c_str(), "CRAM-MD5"))
    return Reply(session, reply, "-ERR Authentication method not available\r\n", POP3_REPLY_OK);
  PasswordWipe wipe{session};
  const std::string challenge = MakeChallengeText(1024);
  SendToClient(session, "+ " + SaslEncodeBase64(challenge) + "\r\n");
  std::string response;
  if (!ReceiveExchangeLine(session, response)) response.clear();
  std::string decoded = decodeBase64(response);
  const size_t blank = decoded.find(' ');
  const std::string userPart = decoded.substr(0, blank);
  const std::string digest = blank == std::string::npos ? std::string() : decoded.substr(blank + 1);
  std::fill(decoded.begin(), decoded.end(), '\0');
  if (digest.empty() || !takeLoginName(session, userPart) || !zv::names::isValidComponent(session->AuthUser)) {
    WriteDebugLog("User tried to log in, but username in wrong format\n");
    return Reply(session, reply, kCramFormat, POP3_REPLY_OK);
  }
  SafeStrCopy(session->UserName, session->AuthUser, sizeof session->UserName);
  const std::string key = AuthLoginKey(session);
  // An unknown name is checked against a password nobody knows: the same
  // steps and the same reply as a wrong password.
  const bool known = LookupAuthLogin(session) == 1;
  if (!known) SafeStrCopy(session->Password, UnknownLoginStandIn().c_str(), sizeof session->Password);
  if (!CramMd5DigestMatches(session->Password, challenge, digest) || !known) {
    ReportFailedKey(key);
    session->Service->service.debugFormat("User %s tried to log in, but invalid username or password\n", session->UserName);
    return Reply(session, reply, "-ERR AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n",
                 POP3_REPLY_OK);
  }
  if (!CheckServiceAccess(session->Postoffice, session->AuthUser, "POP")) {
    WriteDebugLog("User tried to log in, but username in wrong format\n");
    return Reply(session, reply, kCramFormat, POP3_REPLY_OK);
  }
  Reply(session, reply, "+OK AUTHENTICATE CRAM-MD5.\r\n", POP3_REPLY_OK);
  return finishLogin(session, reply, session->UserName);
}

int authNTLM(POP3Session* session, char* reply) {
  if (!NTLMSupport.Module || !std::strstr(session->Service->settings.ExtensionLines.c_str(), "NTLM"))
    return Reply(session, reply, "-ERR Authentication method not available\r\n", POP3_REPLY_OK);
  PasswordWipe wipe{session};
  ReplyAndRecord(session->SSLConnection, session->Socket, session->BytesSent, ReplyRecordOf(session), "+ OK\r\n",
                 true);

  WipedNtlmExchange wiped;
  NTLMExchange& exchange = wiped.record();
  const NtlmStep step = RunNtlmExchange(NTLMSupport, channelOf(session), exchange);
  if (step == NtlmStep::Closed) return POP3_REPLY_SENT;
  if (step == NtlmStep::Terminated) {
    SendToClient(session, kNtlmTerminated);
    return POP3_REPLY_SENT;
  }
  const bool nameTaken = takeLoginName(session, exchange.User);
  const bool validName = nameTaken && zv::names::isValidComponent(session->AuthUser);
  const std::string key = AuthLoginKey(session);
  // An unknown name is checked against a password nobody knows: the same
  // steps and the same reply as a wrong password.
  const bool known = validName && LookupAuthLogin(session) == 1;
  if (!known) SafeStrCopy(session->Password, UnknownLoginStandIn().c_str(), sizeof session->Password);
  SafeStrCopy(exchange.Password, session->Password, sizeof exchange.Password);
  if (NTLMSupport.CheckNTLMPassword(1, &exchange) == 0 || !known) {
    if (validName) ReportFailedKey(key);
    session->Service->service.debugFormat("User %s tried to log in, but invalid username or password\n", session->AuthUser);
    const std::string response = std::string("-ERR Invalid username or password for ") + session->AuthUser;
    return replyWithResponse(session, reply, response + ".\r\n", response);
  }
  if (!CheckServiceAccess(session->Postoffice, session->AuthUser, "POP")) {
    session->Service->service.debugFormat("User %s tried to log in, but access this this service denied\n", session->AuthUser);
    return Reply(session, reply, "-ERR User not permitted to access this service.\r\n", POP3_REPLY_OK);
  }
  Reply(session, reply, "+OK AUTHENTICATE NTLM\r\n", POP3_REPLY_OK);
  return finishLogin(session, reply, session->AuthUser);
}

}  // namespace

int POP3_AUTH(POP3Session* session, const char* line, int length, char* reply) {
  BeginCommand(session, "AUTH");
  if (session->State != POP3_AUTHORIZATION && session->State != POP3_TRANSACTION)
    return Reply(session, reply, "-ERR Invalid state\r\n", POP3_REPLY_ERROR);
  if (length <= 5) {
    if (session->State != POP3_AUTHORIZATION) return Reply(session, reply, "-ERR Wrong state\r\n", POP3_REPLY_OK);
    return Reply(session, reply,
                 std::string("+OK Authentication list follows\r\n") + session->Service->settings.ExtensionLines + "\r\n.\r\n",
                 POP3_REPLY_OK);
  }
  if (session->State == POP3_TRANSACTION) return Reply(session, reply, "-ERR Wrong state\r\n", POP3_REPLY_OK);
  const std::string mechanism = std::string(line + 5, static_cast<size_t>(length - 5)).substr(0, kLongestMechanism);
  const bool ntlm = zv::path::equalNoCase(mechanism, "NTLM");
  if (ntlm || zv::path::equalNoCase(mechanism, "CRAM-MD5")) {
    // A failed exchange leaves the postoffice of the address binding as it was.
    char postoffice[sizeof session->Postoffice];
    std::memcpy(postoffice, session->Postoffice, sizeof postoffice);
    const int result = ntlm ? authNTLM(session, reply) : authCramMD5(session, reply);
    if (session->State != POP3_TRANSACTION) std::memcpy(session->Postoffice, postoffice, sizeof postoffice);
    return result;
  }
  WriteDebugLog("User tried to authenticate with an unsupported method\n");
  return Reply(session, reply, "-ERR Authentication method not supported\r\n", POP3_REPLY_OK);
}

}  // namespace zv::pop

// AUTHENTICATE with the mechanisms NTLM (through the NTLM library, when it
// is loaded), LOGIN (base64 prompts for name and password) and CRAM-MD5 (a
// challenge answered with an HMAC-MD5 of the stored password). The exchange
// starts unauthenticated, so a failed one leaves the session logged out.
// Nothing the client sends during the exchange reaches a log.
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <openssl/crypto.h>

#include "common/base64.h"
#include "common/buffers.h"
#include "common/tokens.h"
#include "services/runtime/md5.h"
#include "services/framework/provider_loading.h"
#include "services/framework/sasl.h"
#include "services/framework/service_access.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/conceal_input.h"
#include "services/imap/imap_providers.h"
#include "services/imap/login_check.h"
#include "services/imap/login_names.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

constexpr int kAnswerLineSize = 8192;  // at most 8191 bytes and the terminator
constexpr int kDecodedLimit = 1023;

// Holds a client answer or a decoded secret and wipes it afterwards.
struct SecretText {
  char text[kAnswerLineSize] = "";
  ~SecretText() { OPENSSL_cleanse(text, sizeof text); }
};

void stripLineEnd(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
}

// A decoding error leaves the text empty.
void decodeBase64(const char* encoded, char* out) {
  const int n = Base64Decode(encoded, reinterpret_cast<unsigned char*>(out), kDecodedLimit);
  out[n > 0 ? n : 0] = '\0';
}

void sendContinuation(Session& session, const char* data) {
  std::string line = "+ " + std::string(data) + "\r\n";
  SendResponse(session, line.c_str(), static_cast<int>(line.size()), 0, 1);
}

void forgetCredentials(Session& session) {
  OPENSSL_cleanse(session.login.Credentials.Password, sizeof session.login.Credentials.Password);
}

// The exchange's lines go through the reply path and the session's pending input.
SaslChannel channelOf(Session& session) {
  SaslChannel channel;
  channel.send = [&session](const std::string& line) {
    SendResponse(session, line.c_str(), static_cast<int>(line.size()), 0, 1);
  };
  channel.receive = [&session](std::string& line) {
    SecretText answer;
    if (ReceiveLine(session, answer.text, kAnswerLineSize) <= 0) return false;
    line = answer.text;
    return true;
  };
  return channel;
}

int authenticateNTLM(Session& session) {
  SessionCredentials& credentials = session.login.Credentials;
  SendResponse(session, "+\r\n", -1, 0, 1);
  WipedNtlmExchange wiped;
  NTLMExchange* exchange = &wiped.record();
  const NtlmStep step = RunNtlmExchange(NTLMSupport, channelOf(session), *exchange);
  if (step == NtlmStep::Closed) return 1;
  if (step == NtlmStep::Terminated) {
    credentials.Method.clear();
    SendTaggedReply(session, "%s BAD NTLM authentication sequence terminated by remote client.\r\n", session.command.Tag);
    return 1;
  }
  ApplyLoginName(session, exchange->User);
  credentials.Password[0] = '\0';
  const std::string key = SessionLoginKey(session);
  // An unknown name is checked against a password nobody knows: it gets the
  // reply of a wrong password by the same steps.
  const bool known = LookupLogin(session) == LOGIN_ACCEPTED && credentials.Password[0];
  if (!known) SafeStrCopy(credentials.Password, UnknownLoginStandIn().c_str(), sizeof credentials.Password);
  SafeStrCopy(exchange->Password, credentials.Password, sizeof exchange->Password);
  if (!NTLMSupport.CheckNTLMPassword(1, exchange) || !known) {
    forgetCredentials(session);
    ReportFailedLogin(key);
    BrakeFailedLogin(session, key);
    SendTaggedReply(session, "%s NO Invalid username or password for %s.\r\n", session.command.Tag, credentials.Mailbox.c_str());
    credentials.Method.clear();
    return 1;
  }
  if (!CheckServiceAccess(session.login.Postoffice.c_str(), credentials.Mailbox.c_str(), "IMAP")) {
    SendTaggedReply(session, "%s NO User not permitted to access this service.\r\n", session.command.Tag);
    credentials.Method.clear();
    return 1;
  }
  session.login.AuthState = AUTH_STATE_AUTHENTICATED;
  SendTaggedReply(session, "%s OK AUTHENTICATE NTLM.\r\n", session.command.Tag);
  return 1;
}

int authenticateLogin(Session& session) {
  SessionCredentials& credentials = session.login.Credentials;
  std::string userName;
  std::string password;
  RunLoginExchange(channelOf(session), userName, password);
  ApplyLoginName(session, userName.c_str());
  SafeStrCopy(credentials.Password, password.c_str(), sizeof credentials.Password);
  WipeText(userName);
  WipeText(password);
  SetBounded(credentials.Postoffice, session.login.Postoffice, kNameWidth);
  if (CheckLogin(&IMAPAuthenticationProvider(), &credentials) != LOGIN_ACCEPTED) {
    BrakeFailedLogin(session, credentials.Mailbox);
    forgetCredentials(session);
    SendTaggedReply(session, "%s NO AUTHENTICATE LOGIN failed - Invalid username or password.\r\n", session.command.Tag);
    return 1;
  }
  SetBounded(session.login.Postoffice, credentials.Postoffice, kNameWidth);
  if (!CheckServiceAccess(session.login.Postoffice.c_str(), credentials.Mailbox.c_str(), "IMAP")) {
    SendTaggedReply(session, "%s NO LOGIN- User Account does not have access to this service.\r\n", session.command.Tag);
    return 1;
  }
  session.login.AuthState = AUTH_STATE_AUTHENTICATED;
  SendTaggedReply(session, "%s OK AUTHENTICATE LOGIN validated.\r\n", session.command.Tag);
  return 1;
}

// "<digits.digits@host>", the digits unpredictable so that an answer seen
// once is worth nothing later.
std::string cramChallenge() {
  uint32_t first = 0;
  uint64_t second = 0;
  if (getrandom(&first, sizeof first, 0) != sizeof first || getrandom(&second, sizeof second, 0) != sizeof second) {
    // getrandom does not fail for a few bytes once the pool is ready; stay unique at least.
    first = static_cast<uint32_t>(::getpid());
    second = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&first)) ^ static_cast<uint64_t>(::time(nullptr));
  }
  char host[256] = "";
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  char challenge[400];
  std::snprintf(challenge, sizeof challenge, "<%u.%llu@%s>", first, static_cast<unsigned long long>(second), host);
  return challenge;
}

int authenticateCramMD5(Session& session) {
  static const char kFormatReply[] =
      "%s NO AUTHENTICATE CRAM-MD5 Failed - Username must be in the format of User@Postoffice.\r\n";
  SessionCredentials& credentials = session.login.Credentials;
  const std::string challenge = cramChallenge();
  char encoded[1025] = "";
  if (Base64Encode(reinterpret_cast<const unsigned char*>(challenge.data()), static_cast<int>(challenge.size()),
                   encoded, sizeof encoded) < 0)
    encoded[0] = '\0';
  sendContinuation(session, encoded);

  SecretText answer;
  SecretText decoded;
  ReceiveLine(session, answer.text, kAnswerLineSize);
  stripLineEnd(answer.text);
  decodeBase64(answer.text, decoded.text);
  char name[kDecodedLimit + 1] = "";
  char digest[kDecodedLimit + 1] = "";
  GetTokenBounded(decoded.text, " ", 1, name, sizeof name);
  if (CountTokens(decoded.text, " ") < 2 || !GetTokenBounded(decoded.text, " ", 2, digest, sizeof digest)) digest[0] = '\0';
  const char* at = std::strchr(name, '@');
  const size_t mailboxLength = at ? static_cast<size_t>(at - name) : std::strlen(name);
  if (!digest[0] || mailboxLength >= kNameWidth) {
    SendTaggedReply(session, kFormatReply, session.command.Tag);
    return 1;
  }
  ApplyLoginName(session, name);
  credentials.Password[0] = '\0';
  const std::string key = SessionLoginKey(session);
  // An unknown name is checked against a password nobody knows, so that it
  // looks and takes as long as a wrong password.
  const bool known = LookupLogin(session) == LOGIN_ACCEPTED;
  if (!known) SafeStrCopy(credentials.Password, UnknownLoginStandIn().c_str(), sizeof credentials.Password);
  if (!CramMd5DigestMatches(credentials.Password, challenge, digest) || !known) {
    forgetCredentials(session);
    ReportFailedLogin(key);
    BrakeFailedLogin(session, key);
    SendTaggedReply(session, "%s NO AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n", session.command.Tag);
    return 1;
  }
  if (!CheckServiceAccess(session.login.Postoffice.c_str(), credentials.Mailbox.c_str(), "IMAP")) {
    forgetCredentials(session);
    SendTaggedReply(session, kFormatReply, session.command.Tag);
    return 1;
  }
  session.login.AuthState = AUTH_STATE_AUTHENTICATED;
  SendTaggedReply(session, "%s OK AUTHENTICATE CRAM-MD5.\r\n", session.command.Tag);
  return 1;
}

// The logs keep "AUTHENTICATE <mechanism>"; an initial response may hold a secret.
void keepMechanismOnly(Session& session) {
  char* space = std::strchr(session.command.CommandArguments, ' ');
  if (space) space = std::strchr(space + 1, ' ');
  if (space) *space = '\0';
}

}  // namespace

int AuthenticateCommand(Session& session, Command& command) {
  ConcealInput conceal(session);
  keepMechanismOnly(session);
  if (!IsCommandAllowed(session)) return ReplyNotAllowedInState(session);
  session.login.AuthState = AUTH_STATE_NOT_AUTHENTICATED;
  SessionCredentials& credentials = session.login.Credentials;
  char mechanism[1024] = "";
  if (!GetTokenBounded(command.CommandArguments, " ", 2, mechanism, sizeof mechanism) ||
      CountTokens(command.CommandArguments, " ") < 2)
    mechanism[0] = '\0';
  SetBounded(credentials.Method, mechanism, kMethodWidth);

  if (strcasecmp(credentials.Method.c_str(), "NTLM") == 0 && NTLMSupport.Module) return authenticateNTLM(session);
  if (strcasecmp(credentials.Method.c_str(), "LOGIN") == 0) return authenticateLogin(session);
  if (strcasecmp(credentials.Method.c_str(), "BASIC") == 0) {
    SendTaggedReply(session, "%s BAD Basic Authentication only partially implemented.\r\n", command.Tag);
    return 1;
  }
  if (strcasecmp(credentials.Method.c_str(), "CRAM-MD5") == 0) return authenticateCramMD5(session);
  if (strcasecmp(credentials.Method.c_str(), "KERBEROS_V4") == 0) {
    SendTaggedReply(session, "%s BAD Unsupported Authentication Type.\r\n", command.Tag);
    return 1;
  }
  SendTaggedReply(session, "%s BAD Unsupported command.\r\n", command.Tag);
  return 1;
}

}  // namespace zv::imap

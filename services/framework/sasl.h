// The SASL mechanisms the protocol services share: the NTLM exchange through
// the NTLM library, the LOGIN prompts, the CRAM-MD5 digest check, and the
// scrubbing of a user name a client sent, which goes into log lines and
// replies. The service keeps its prompts' framing and its reply texts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/runtime/ntlm_exchange.h"

namespace zv::svc {

struct NTLMLibrary;

// How an exchange talks to the client.
struct SaslChannel {
  // Sends one whole line (with its CRLF).
  std::function<void(const std::string& line)> send;
  // One client line as received (its line end may still be on it); false
  // when the connection ended before a line came.
  std::function<bool(std::string& line)> receive;
};

// Control characters (a CR or LF would forge protocol lines) become "?".
void ScrubUserName(char* name);
std::string ScrubbedUserName(std::string_view name);

// The line without its CR and LF ends.
std::string WithoutLineEnd(std::string line);
// Overwrites the text before it is let go.
void WipeText(std::string& text);

// Decoded bytes of a base64 text (line ends ignored), at most limit of them;
// "" when the text does not decode.
std::string SaslDecodeBase64(const std::string& text, int limit = 1023);
std::string SaslEncodeBase64(const std::string& bytes);

// The record of one session's NTLM exchange, zeroed at the start and wiped
// when it goes: the service copies the clear-text password into it.
class WipedNtlmExchange {
 public:
  WipedNtlmExchange();
  ~WipedNtlmExchange();
  WipedNtlmExchange(const WipedNtlmExchange&) = delete;
  WipedNtlmExchange& operator=(const WipedNtlmExchange&) = delete;
  zv::runtime::NTLMExchange& record() { return *record_; }

 private:
  std::unique_ptr<zv::runtime::NTLMExchange> record_;
};

enum class NtlmStep {
  Closed,      // the connection ended: nothing more to send
  Terminated,  // the client's message was no NTLM message
  Unpacked,    // the exchange holds the client's scrubbed user name
};
// After the service's own first prompt: the negotiate message, the
// challenge sent as "+ <challenge>", and the authenticate message.
NtlmStep RunNtlmExchange(NTLMLibrary& ntlm, const SaslChannel& channel, zv::runtime::NTLMExchange& exchange);

// LOGIN: "+ VXNlciBOYW1lAA==" and "+ UGFzc3dvcmQA", and the decoded answers.
void RunLoginExchange(const SaslChannel& channel, std::string& userName, std::string& password);

// True when digest is the hex HMAC-MD5 of challenge under the stored
// password; an empty password matches nothing, as anybody could compute it.
bool CramMd5DigestMatches(const char* storedPassword, const std::string& challenge, std::string_view digest);

// A password nobody knows, checked in place of the stored one when a name has
// no login: an unknown name then takes the same steps as a wrong password.
std::string UnknownLoginStandIn();

}  // namespace zv::svc

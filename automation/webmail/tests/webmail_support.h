// Helpers of the web-page mail tests: one installation for the test
// program with ZVMail.Message registered by ZVASP's own DllRegisterServer,
// objects made by ProgID, and the SMTP peers of testsupport/smtp_peer.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/json_text.h"
#include "testsupport/smtp_peer.h"

namespace webmailtest {

using zv::automation::ObjectRef;
using zv::automation::Variant;

const std::string& installation();
ObjectRef newMessage();

void put(const ObjectRef& object, const char* name, const Variant& value);
inline void put(const ObjectRef& object, const char* name, const char* text) {
  put(object, name, Variant::text(text));
}
inline void put(const ObjectRef& object, const char* name, const std::string& text) {
  put(object, name, Variant::text(text));
}
Variant get(const ObjectRef& object, const char* name);
Variant call(const ObjectRef& object, const char* name, std::vector<Variant> args = {});

// The outcome of SendMessage: its result, or the error it raised.
struct Outcome {
  std::optional<int32_t> result;
  int32_t number = 0;
  std::string source;
  std::string description;
};
Outcome send(const ObjectRef& message);

// base + offset of the COM interface error range.
constexpr int32_t errorNumber(int offset) { return static_cast<int32_t>(0x80040000u + static_cast<unsigned>(offset)); }

class Peer {
 public:
  // "store" (aiosmtpd) or a scripted mode of smtp_peers.py.
  explicit Peer(const std::string& mode);

  int port() const { return peer_->port(); }
  const std::string& folder() const { return peer_->folder(); }
  // Lines received so far, "<closed>" for each connection that ended.
  std::vector<std::string> transcript() const;
  // Waits until count connections have ended; their lines.
  std::vector<std::string> closedTranscript(int count = 1) const;
  // The stored message n (from 1): its bytes and what the peer read of it.
  std::string messageBytes(int n) const;
  zv::automation::Json messageInfo(int n) const;

 private:
  std::unique_ptr<testsupport::SmtpPeer> peer_;
};

// A message object aimed at the peer with sender and one recipient.
ObjectRef messageFor(const Peer& peer);

// Event texts written by the object since the mark (the count of events
// before).
size_t eventMark();
std::vector<std::pair<int, std::string>> eventsSince(size_t mark);

}  // namespace webmailtest

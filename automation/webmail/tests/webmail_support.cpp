/*
 * Keeps one installation per test process, registers the mail class in it and drives that class by
 * member name. newMessage and eventMark both go through installation first, so registration
 * precedes any object or event count made here. A test can start a Peer, get a message aimed at
 * its port from messageFor, pass that to send, then compare the peer's transcript with the events
 * logged after a mark.
 */
#include "automation/webmail/tests/webmail_support.h"

#include <atomic>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/automation/object_factory.h"
#include "platform/eventlog.h"
#include "platform/loader.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace webmailtest {
namespace {

testsupport::TempHome& home() {
  static testsupport::TempHome folder("webmail-tests", {"registry", "run", "logs", "peers"});
  return folder;
}

// Keeps peer folders apart when modes repeat: two "store" peers started first get store-1 and
// store-2.
std::atomic<int> peerCounter{0};

}  // namespace

const std::string& installation() {
  // Runs once, on the first call; later calls return the stored root. A failed load or
  // registration aborts the whole program, since no test could create its object.
  static const std::string root = [] {
    const std::string& r = home().root();
    zv::loader::LibraryHandle library = zv::loader::load(std::string(ZV_APP_DIR) + "/ZVASP.so");
    if (library == nullptr) std::abort();
    auto registerServer = reinterpret_cast<int32_t (*)()>(zv::loader::symbol(library, "DllRegisterServer"));
    if (registerServer == nullptr || registerServer() != 0) std::abort();
    return r;
  }();
  return root;
}

ObjectRef newMessage() {
  installation();
  return zv::automation::createObject("ZVMail.Message");
}

void put(const ObjectRef& object, const char* name, const Variant& value) {
  zv::automation::putProperty(object, name, value);
}

Variant get(const ObjectRef& object, const char* name) { return zv::automation::getProperty(object, name); }

Variant call(const ObjectRef& object, const char* name, std::vector<Variant> args) {
  return zv::automation::callMethod(object, name, args);
}

Outcome send(const ObjectRef& message) {
  Outcome outcome;
  try {
    // result is set only if the call returns; an AutomationError leaves it empty and fills the
    // other fields instead. Other exceptions pass through to the test.
    outcome.result = call(message, "SendMessage").toLong();
  } catch (const zv::automation::AutomationError& e) {
    outcome.number = e.info().number;
    outcome.source = e.info().source;
    outcome.description = e.info().description;
  }
  return outcome;
}

Peer::Peer(const std::string& mode) {
  std::string folder =
      testsupport::FreshFolder(installation() + "/peers/" + mode.substr(0, 20) + "-" + std::to_string(++peerCounter));
  peer_ = std::make_unique<testsupport::SmtpPeer>(folder, mode);
  if (!peer_->startError().empty()) ADD_FAILURE() << peer_->startError();
}

std::vector<std::string> Peer::transcript() const { return peer_->transcript(); }

std::vector<std::string> Peer::closedTranscript(int count) const {
  std::vector<std::string> lines;
  // A timeout is recorded as a failure but does not end the test; the lines gathered are still
  // returned.
  EXPECT_TRUE(peer_->waitClosed(count, lines)) << "the peer saw fewer than " << count << " connections end";
  return lines;
}

std::string Peer::messageBytes(int n) const { return peer_->messageBytes(n); }

zv::automation::Json Peer::messageInfo(int n) const {
  std::string text;
  EXPECT_TRUE(peer_->waitMessageInfo(n, text)) << "message " << n;
  auto parsed = zv::automation::parseJson(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(zv::automation::Json{});
}

ObjectRef messageFor(const Peer& peer) {
  ObjectRef message = newMessage();
  put(message, "Server", "127.0.0.1");
  put(message, "ServerPort", Variant::longValue(peer.port()));
  put(message, "MailFrom", "web@example.test");
  put(message, "MailTo", "ann@example.test");
  put(message, "Subject", "Hello");
  put(message, "MessageBody", "Body text");
  put(message, "LocalDomainName", "web.example.test");
  return message;
}

size_t eventMark() {
  installation();
  return zv::eventlog::readEvents().size();
}

std::vector<std::pair<int, std::string>> eventsSince(size_t mark) {
  std::vector<std::pair<int, std::string>> result;
  std::vector<zv::eventlog::Event> events = zv::eventlog::readEvents();
  // The mark is an index into the full log: with 3 events before, reading starts at events[3], the
  // fourth.
  for (size_t i = mark; i < events.size(); ++i) {
    if (events[i].source != "ZVMail") continue;
    std::string text = events[i].strings.empty() ? "" : events[i].strings[0];
    // The text after the local date and time.
    size_t dash = text.find(" - ");
    // Cuts at the first " - " only, so a later one stays in the text; without any, the whole
    // string is kept.
    result.emplace_back(events[i].type, dash == std::string::npos ? text : text.substr(dash + 3));
  }
  return result;
}

}  // namespace webmailtest

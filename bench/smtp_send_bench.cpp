// Mail sending benchmark: the Message sender's composer and zvsend.
//   - base64 of a body-sized buffer (MB/s of input),
//   - dot-stuffing of a body with many "." lines (MB/s of input),
//   - the whole text of a plain message with that body (MB/s),
//   - zvsend with an attachment to a loopback sink that reads and drops the
//     data (MB/s of attachment, from start to exit, best of three runs).
//
//   smtp_send_bench [--body-mb N] [--attachment-mb N]     default: 50 20
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/mail_message.h"
#include "common/mail_text_routines.h"
#include "common/mime_composer.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clock is steady_clock, so an adjustment of the system time during a run can't distort a figure.
double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A body of about mb megabytes whose every fifth line is a lone "." or
// begins with one.
std::string dottedBody(size_t mb) {
  std::string body;
  body.reserve(mb << 20);
  for (int line = 0; body.size() < (mb << 20); ++line) {
    if (line % 5 == 0)
      body += line % 10 == 0 ? ".\r\n" : ".leading dot on this line of the body\r\n";
    else
      body += "The quick brown fox jumps over the lazy dog, line " + std::to_string(line) + "\r\n";
  }
  return body;
}

// An SMTP server that takes every message and drops its data.
class Sink {
 public:
  // Binds to port 0, so the system picks a free port and getsockname reads it back for port(). The
  // socket listens before the thread starts: a client that connects before the first accept waits
  // in the backlog.
  Sink() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      perror("sink");
      std::exit(1);
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // stop_ is set before the shutdown that wakes a blocked accept, so serve() ends either way. The
  // join waits for a conversation still in progress, and must come before thread_ is destroyed,
  // since destroying a joinable std::thread terminates the process.
  ~Sink() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  size_t dataBytes() const { return dataBytes_; }

 private:
  // Serves one connection at a time; the next client waits in the backlog until talk() returns.
  void serve() {
    while (!stop_) {
      int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      talk(connection);
      ::close(connection);
    }
  }
  // A failed write is ignored here; talk() notices a lost connection at its next read.
  static void say(int connection, const char* line) { (void)!::write(connection, line, strlen(line)); }
  void talk(int connection) {
    say(connection, "220 sink ready\r\n");
    // TCP keeps no line boundaries, so input gathers here across reads, and the inner loop uses up
    // all that is complete before reading again.
    std::string pending;
    bool inData = false;
    char buffer[1 << 16];
    for (;;) {
      ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) return;
      pending.append(buffer, static_cast<size_t>(n));
      for (;;) {
        if (inData) {
          size_t end = pending.find("\r\n.\r\n");
          if (end == std::string::npos) {
            // Keep only what may begin the end line.
            size_t keep = std::min<size_t>(pending.size(), 4);
            dataBytes_ += pending.size() - keep;
            pending.erase(0, pending.size() - keep);
            break;
          }
          // The first CRLF of the mark ends the last text line and counts as data; the ".\r\n"
          // after it doesn't.
          dataBytes_ += end + 2;
          pending.erase(0, end + 5);
          inData = false;
          say(connection, "250 dropped\r\n");
          continue;
        }
        size_t end = pending.find("\r\n");
        if (end == std::string::npos) break;
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        if (line == "DATA") {
          inData = true;
          say(connection, "354 go ahead\r\n");
        } else if (line == "QUIT") {
          say(connection, "221 bye\r\n");
          return;
        } else {
          // EHLO gets this single line too, so the client sees no extensions offered.
          say(connection, "250 OK\r\n");
        }
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // Atomic because the sink's thread adds to it while main() reads it. It sums over all
  // connections.
  std::atomic<size_t> dataBytes_{0};
};

}  // namespace

int main(int argc, char** argv) {
  size_t bodyMb = 50, attachmentMb = 20;
  // Options are read as name and value pairs; a last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--body-mb") == 0) bodyMb = std::strtoul(argv[i + 1], nullptr, 10);
    if (strcmp(argv[i], "--attachment-mb") == 0) attachmentMb = std::strtoul(argv[i + 1], nullptr, 10);
  }
  testsupport::TempHome home("smtp-send-bench", {"registry", "run", "logs", "files"});

  // The fixed seed gives the same bytes on each start with the same sizes.
  std::mt19937 random(7);
  std::string bytes(bodyMb << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  auto start = Clock::now();
  std::string encoded = zv::mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const double base64Seconds = seconds(start);

  const std::string body = dottedBody(bodyMb);
  start = Clock::now();
  std::string stuffed = zv::mailtext::smtpTransparent(body);
  const double stuffSeconds = seconds(start);

  zv::mail::MessageContent content;
  content.mailFrom = "bench@example.test";
  content.mailTo = "sink@example.test";
  content.subject = "Benchmark";
  content.messageBody = body;
  content.heloDomain = "bench.example.test";
  start = Clock::now();
  std::string boundary;
  const zv::mail::ComposerRules& rules = zv::mail::masterProfile().composer;
  std::string text = zv::mail::buildHeader(rules, content, boundary, zv::mail::formatRfc822Date(time(nullptr)),
                                           zv::mail::newMessageIdName()) +
                     zv::mail::buildBody(rules, content, boundary, "", {});
  // The end mark is added after the stuffing, which would otherwise double its dot as well.
  text = zv::mailtext::smtpTransparent(text) + ".\r\n";
  const double composeSeconds = seconds(start);

  // All three rates are measured against the body size, not the longer output.
  const double mb = static_cast<double>(bodyMb);
  printf("composer, %zu MB body (every fifth line begins with \".\"):\n", bodyMb);
  printf("  base64 (76-character lines)   %8.1f MB/s\n", mb / base64Seconds);
  printf("  dot-stuffing                  %8.1f MB/s\n", mb / stuffSeconds);
  printf("  whole plain message text      %8.1f MB/s\n", mb / composeSeconds);
  if (encoded.empty() || stuffed.size() <= body.size()) return 1;

  const std::string file = home.path("files/attachment.bin");
  std::string attachment(attachmentMb << 20, '\0');
  for (char& c : attachment) c = static_cast<char>(random());
  testsupport::WriteBytes(file, attachment);
  // Declared in main(), so the early return below also stops and joins its thread.
  Sink sink;
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    start = Clock::now();
    testsupport::ProgramResult result =
        testsupport::RunProgram({std::string(ZV_APP_DIR) + "/zvsend", "/F:bench@example.test", "/T:sink@example.test",
                                 "/S:Benchmark", "/B:Attached.", "/A:" + file, "/N:attachment.bin",
                                 "/H:127.0.0.1:" + std::to_string(sink.port())},
                                home.path("run/zvsend.txt"), 600000);
    const double took = seconds(start);
    if (result.exitCode != 0) {
      fprintf(stderr, "zvsend failed (%d): %s\n", result.exitCode, result.output.c_str());
      return 1;
    }
    // The first run sets best outright, as a minimum against the initial 0 would stay 0. Times of
    // 0.9, 0.7 and 0.8 s leave 0.7.
    best = run == 0 ? took : std::min(best, took);
  }
  printf("zvsend, %zu MB attachment to a loopback sink (best of 3, start to exit):\n", attachmentMb);
  // dataBytes() holds the sum of the three runs, hence the division by 3. It includes message
  // headers and stuffed dots, but not the SMTP commands.
  printf("  %.2f s, %8.1f MB/s of attachment, %.1f MB on the wire per message\n", best,
         static_cast<double>(attachmentMb) / best, static_cast<double>(sink.dataBytes()) / 3 / (1 << 20));
  return 0;
}

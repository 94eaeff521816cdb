// Gathering and streaming FETCH responses.
#include "services/imap/fetch_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "services/framework/session_io.h"
#include "services/imap/imap_logs.h"
#include "services/imap/message_view.h"
#include "services/imap/session_context.h"

using namespace zv::tls;

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

constexpr size_t kGatherLimit = 65536;
constexpr size_t kFileChunk = 32768;
constexpr uint64_t kSmallLiteral = 65536;

}  // namespace

void FetchOutput::sendLocked(const char* data, size_t length) {
  while (!failed_ && length > 0) {
    const int piece = static_cast<int>(std::min<size_t>(length, 1 << 20));
    const int sent = Session_Send(session_->connection.SSLConnection, session_->connection.Socket, data, piece, 0);
    session_->connection.LastSendResult = sent;
    if (sent <= 0) {
      WriteDebugLogFormat("Failed to send socket data to remote server (error %d).\n", errno);
      failed_ = true;
      return;
    }
    session_->connection.BytesSent += sent;
    data += sent;
    length -= static_cast<size_t>(sent);
  }
}

void FetchOutput::sendPending() {
  if (pending_.empty()) return;
  std::unique_lock<std::mutex> brief;
  if (!held_.owns_lock() && session_->connection.SendLock) brief = std::unique_lock<std::mutex>(*session_->connection.SendLock);
  sendLocked(pending_.data(), pending_.size());
  pending_.clear();
}

void FetchOutput::text(std::string_view text) {
  if (failed_) return;
  pending_.append(text);
  // Only whole responses go out unlocked; a response with a held lock may
  // send any time.
  if (pending_.size() >= kGatherLimit && held_.owns_lock()) sendPending();
}

void FetchOutput::endResponse() {
  if (held_.owns_lock()) {
    sendPending();
    held_.unlock();
    held_ = std::unique_lock<std::mutex>();
    return;
  }
  if (pending_.size() >= kGatherLimit) sendPending();
}

void FetchOutput::flush() {
  sendPending();
  if (held_.owns_lock()) {
    held_.unlock();
    held_ = std::unique_lock<std::mutex>();
  }
}

void FetchOutput::fileLiteral(const zv::imap::MessageView& message, uint64_t offset, uint64_t count) {
  text("{" + std::to_string(count) + "}\r\n");
  if (failed_) return;
  if (count > 0 && !message.isOpen())
    WriteDebugLogFormat("Could not find Message contents file for %s.\n", session_->command.CurrentMessageFile);
  // A small literal joins the gathered responses (fewer, larger sends);
  // a larger one is streamed under the lock.
  if (count <= kSmallLiteral && !held_.owns_lock()) {
    const size_t start = pending_.size();
    pending_.resize(start + static_cast<size_t>(count));
    size_t got = 0;
    while (message.isOpen() && got < count) {
      const ssize_t n = message.read(offset + got, pending_.data() + start + got, static_cast<size_t>(count) - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < count) std::memset(pending_.data() + start + got, ' ', static_cast<size_t>(count) - got);
    return;
  }
  if (!held_.owns_lock() && session_->connection.SendLock) held_ = std::unique_lock<std::mutex>(*session_->connection.SendLock);
  sendPending();
  if (failed_) return;
  uint64_t left = count;
  uint64_t at = offset;
  // Through a small buffer, plain or TLS alike: the bytes reach the socket
  // from a cache-warm buffer, so a local client copies them from the cache
  // instead of from the file's cold pages (as sendfile leaves it to do).
  // Made only now (a zeroed 64 KiB is 16 pages of the process's memory).
  auto chunk = std::make_unique_for_overwrite<char[]>(kFileChunk);
  while (left > 0 && !failed_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kFileChunk));
    ssize_t got = message.isOpen() ? message.read(at, chunk.get(), want) : 0;
    if (got <= 0) {
      std::memset(chunk.get(), ' ', want);
      got = static_cast<ssize_t>(want);
    }
    sendLocked(chunk.get(), static_cast<size_t>(got));
    left -= static_cast<uint64_t>(got);
    at += static_cast<uint64_t>(got);
  }
}

}  // namespace zv::imap

// Receiving a message into a queue.
#include "connectors/router/message_intake.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/file_modes.h"
#include "platform/paths.h"

namespace zv::router {

void AppendCrLf(const char* data, size_t size, std::string& out, bool& lastWasCR) {
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == '\n') {
      if (!lastWasCR) out += '\r';
      out += '\n';
      lastWasCR = false;
    } else {
      if (lastWasCR) out += '\n';
      if (c == '\r') {
        out += '\r';
        lastWasCR = true;
        continue;
      }
      out += c;
      lastWasCR = false;
    }
  }
}

namespace {

// Passes the received text on piece by piece, without the header fields
// leaveOut names: the header is held until its lines are whole.
class HeaderSieve {
 public:
  explicit HeaderSieve(HeaderFieldTest leaveOut) : leaveOut_(leaveOut), inHeader_(leaveOut != nullptr) {}

  // Replaces piece by what of it is to be written (last: the text ends).
  void pass(std::string& piece, bool last) {
    if (!inHeader_) return;
    held_ += piece;
    piece.clear();
    size_t at = 0;
    while (at < held_.size()) {
      size_t end = held_.find('\n', at);
      if (end == std::string::npos && !last) break;
      end = end == std::string::npos ? held_.size() : end + 1;
      const std::string_view line(held_.data() + at, end - at);
      if (line == "\r\n" || line == "\n") {
        inHeader_ = false;
        break;
      }
      if (line[0] != ' ' && line[0] != '\t') leaving_ = leaveOut_(line);
      if (!leaving_) piece.append(line);
      at = end;
    }
    if (!inHeader_) {
      piece.append(held_, at, std::string::npos);
      held_.clear();
    } else {
      held_.erase(0, at);
    }
  }

 private:
  HeaderFieldTest leaveOut_;
  bool inHeader_;
  bool leaving_ = false;
  std::string held_;
};

}  // namespace

bool ReceiveMessage(int fd, const std::string& target, uint64_t& bytes, ReceiveSync sync, HeaderFieldTest leaveOut,
                    ReceiveNaming naming) {
  bytes = 0;
  std::string temporary;
  int out = naming == ReceiveNaming::Nameless ? zv::path::openNamelessFile(zv::path::parent(target)) : -1;
  const bool nameless = out >= 0;
  if (!nameless && naming == ReceiveNaming::Nameless && !zv::path::namelessUnsupported(errno)) return false;
  // Else under a temporary name that carries this process: the queue's
  // sweep removes what a writer killed halfway left.
  if (!nameless)
    out = zv::path::createTemporaryFile(zv::path::parent(target), ".", zv::path::fileName(target),
                                        zv::path::kOwnerFileMode, temporary);
  if (out < 0) return false;
  auto fail = [&] {
    const int error = errno;
    ::close(out);
    if (!nameless) ::unlink(temporary.c_str());
    errno = error;
    return false;
  };
  char buffer[65536];
  std::string converted;
  HeaderSieve sieve(leaveOut);
  bool lastWasCR = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail();
    converted.clear();
    if (got == 0) {
      if (lastWasCR) converted += '\n';
    } else {
      AppendCrLf(buffer, static_cast<size_t>(got), converted, lastWasCR);
    }
    sieve.pass(converted, got == 0);
    if (!converted.empty() && !zv::path::writeAll(out, converted)) return fail();
    bytes += converted.size();
    if (got == 0) break;
  }
  if (sync != ReceiveSync::Nothing && ::fsync(out) != 0) return fail();
  if (nameless) {
    // Linked, never over another file: the name is new.
    if (zv::path::nameFile(out, target) != 0) return fail();
    if (::close(out) != 0) {
      ::unlink(target.c_str());
      return false;
    }
  } else {
    if (::close(out) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
  }
  if (sync != ReceiveSync::FileAndFolder || zv::path::syncFolder(zv::path::parent(target))) return true;
  // Its name is not known to be on disk: nothing is left named.
  const uint32_t error = zv::path::lastError();
  ::unlink(target.c_str());
  zv::path::setLastError(error);
  return false;
}

}  // namespace zv::router

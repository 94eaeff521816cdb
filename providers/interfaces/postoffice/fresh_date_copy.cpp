// A message template copied with a fresh Date: header.
#include "providers/interfaces/postoffice/fresh_date_copy.h"

#include <cstdlib>
#include <memory>

#include "common/clock.h"
#include "platform/paths.h"

namespace zv::pofront {
namespace {

// The reader of the header took lines of at most this many bytes; a longer
// line goes on as a further line.
constexpr size_t kLineLimit = 4095;

bool startsWithDate(std::string_view line) {
  static constexpr std::string_view kDate = "date: ";
  if (line.size() < kDate.size()) return false;
  for (size_t i = 0; i < kDate.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDate[i]) return false;
  }
  return true;
}

// The next line of the header: through its "\n", at most kLineLimit bytes.
std::string_view nextLine(std::string_view text, size_t at) {
  size_t end = text.find('\n', at);
  size_t length = end == std::string_view::npos ? text.size() - at : end - at + 1;
  if (length > kLineLimit) length = kLineLimit;
  return text.substr(at, length);
}

}  // namespace

std::string WithFreshDate(std::string_view message, std::string_view date) {
  std::string dateLine = "Date: " + std::string(date) + "\r\n";
  std::string out;
  out.reserve(message.size() + dateLine.size() + 2);
  bool dated = false;
  size_t at = 0;
  while (at < message.size()) {
    std::string_view line = nextLine(message, at);
    at += line.size();
    if (line[0] == '\r' || line[0] == '\n') {
      // The empty line that ends the header; the body follows unchanged.
      out += dated ? std::string(line) : dateLine + "\r\n";
      out.append(message.substr(at));
      return out;
    }
    if (startsWithDate(line)) {
      out += dateLine;
      dated = true;
    } else {
      out.append(line);
    }
  }
  if (!dated) out += dateLine + "\r\n";
  return out;
}

int CopyWithFreshDate(const std::string& sourcePath, const std::string& destinationPath) {
  std::string message;
  if (!zv::path::readFile(sourcePath, message)) return 0;
  std::unique_ptr<char, decltype(&free)> date(GetRFC822Date(), &free);
  std::string copy = WithFreshDate(message, date ? date.get() : "");
  return zv::path::writeFileAtomic(destinationPath, copy) ? 1 : 0;
}

}  // namespace zv::pofront

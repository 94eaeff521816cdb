#include "store/index/index_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/paths.h"
#include "store/xml/xml_batches.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

constexpr std::string_view kEndOpen = "<?zvend ";
constexpr std::string_view kPiClose = "?>";
constexpr size_t kLongestEndMark = 64;

bool readAt(int fd, std::string& out, size_t length, uint64_t offset) {
  out.assign(length, '\0');
  return ::pread(fd, out.data(), length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

// The bytes of the batches before end (each closed by its end mark, one
// before another), counted from their marks; more than limit once past it.
uint64_t batchBytesBefore(int fd, uint64_t end, uint64_t limit) {
  uint64_t bytes = 0;
  std::string piece;
  while (bytes <= limit && end >= kPiClose.size()) {
    const uint64_t from = end > kLongestEndMark ? end - kLongestEndMark : 0;
    if (!readAt(fd, piece, static_cast<size_t>(end - from), from) || !std::string_view(piece).ends_with(kPiClose))
      break;
    const size_t mark = piece.rfind(kEndOpen);
    if (mark == std::string::npos) break;
    uint64_t length = 0;
    const char* digits = piece.data() + mark + kEndOpen.size();
    const auto [after, error] = std::from_chars(digits, piece.data() + piece.size(), length);
    if (error != std::errc() || *after != ' ' || length == 0 || length > from + mark) break;
    bytes += length;
    end = from + mark - length;
  }
  return bytes;
}

}  // namespace

std::string PlainIndexRootTail(int fd, uint64_t size) {
  char head[128];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got <= 0) return {};
  std::string_view text(head, static_cast<size_t>(got));
  constexpr std::string_view kRoot = "<BASEELEMENT";
  if (!text.starts_with(kRoot)) return {};
  text.remove_prefix(kRoot.size());
  const size_t close = text.find('>');
  if (close == std::string_view::npos) return {};
  std::string_view attributes = text.substr(0, close);
  if (!attributes.empty() && attributes.back() == '/') return {};  // no end tag: an empty index
  while (!attributes.empty() && attributes.front() == ' ') attributes.remove_prefix(1);
  if (!attributes.empty()) {
    constexpr std::string_view kLastUid = "LASTUID=\"";
    if (!attributes.starts_with(kLastUid) || attributes.back() != '"') return {};
    const std::string_view value = attributes.substr(kLastUid.size(), attributes.size() - kLastUid.size() - 1);
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
  }
  for (std::string_view tail : {std::string_view("</BASEELEMENT>\r\n"), std::string_view("</BASEELEMENT>\n")}) {
    std::string found;
    if (size >= tail.size() && readAt(fd, found, tail.size(), size - tail.size()) && found == tail) return found;
  }
  return {};
}

void PutIndexIdRecord(std::string& out, const char* name, const std::string_view* id) {
  out += '<';
  out += name;
  if (id) {
    out += " ID=\"";
    xml::AppendAttributeText(out, *id);
    out += '"';
  }
  out += "/>";
}

IndexAppend AppendIndexBatch(const std::string& path, const FileStamp& known, std::string_view records,
                             const std::function<bool()>& ready, FileStamp* written) {
  std::string batch(xml::batches::kStart);
  batch += records;
  batch += xml::batches::EndMark(batch);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return IndexAppend::NotDone;
  const FileStamp stamp = StampOfDescriptor(fd);
  const std::string tail = stamp == known ? PlainIndexRootTail(fd, stamp.size) : std::string();
  const uint64_t end = stamp.size - tail.size();
  if (tail.empty()) {
    ::close(fd);
    return IndexAppend::NotDone;
  }
  const uint64_t inAll = batchBytesBefore(fd, end, xml::batches::kLargestBatches) + batch.size();
  if (inAll > xml::batches::kLargestBatches || inAll * 2 > stamp.size) {
    ::close(fd);
    return IndexAppend::NotDone;
  }
  if ((ready && !ready()) || !FileReplaceAllowed("written", path)) {
    ::close(fd);
    return IndexAppend::Failed;
  }
  batch += tail;
  if (!zv::path::writeAllAt(fd, batch, end) || ::fdatasync(fd) != 0) {
    // The end tag back where it was: the file holds what it held.
    if (zv::path::writeAllAt(fd, tail, end) && ::ftruncate(fd, static_cast<off_t>(stamp.size)) == 0) ::fdatasync(fd);
    ::close(fd);
    return IndexAppend::Failed;
  }
  *written = StampOfDescriptor(fd);
  ::close(fd);
  return written->valid ? IndexAppend::Appended : IndexAppend::Failed;
}

}  // namespace zv::store

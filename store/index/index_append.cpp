#include "store/index/index_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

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

constexpr size_t kWalkPiece = 64 << 10;

// The batches before end (each closed by its end mark, one before another),
// walked from their marks, the file read a piece at a time from the end:
// where the first of them starts, and the bytes of their records (the walk
// stops once past limit).
uint64_t batchesBefore(int fd, uint64_t end, uint64_t limit, uint64_t& bytes) {
  bytes = 0;
  std::string held;  // the file from heldFrom on, up to the first mark walked
  uint64_t heldFrom = end;
  while (bytes <= limit && end >= kPiClose.size()) {
    const uint64_t from = end > kLongestEndMark ? end - kLongestEndMark : 0;
    if (from < heldFrom || end > heldFrom + held.size()) {
      heldFrom = end > kWalkPiece ? end - kWalkPiece : 0;
      if (!readAt(fd, held, static_cast<size_t>(end - heldFrom), heldFrom)) break;
    }
    const std::string_view piece = std::string_view(held).substr(from - heldFrom, end - from);
    if (!piece.ends_with(kPiClose)) break;
    const size_t mark = piece.rfind(kEndOpen);
    if (mark == std::string::npos) break;
    uint64_t length = 0;
    const char* digits = piece.data() + mark + kEndOpen.size();
    const auto [after, error] = std::from_chars(digits, piece.data() + piece.size(), length);
    if (error != std::errc() || *after != ' ' || length == 0 || length > from + mark) break;
    bytes += length;
    end = from + mark - length;
  }
  return end;
}

// What is known of the batches of the file of stamp: from known when it is
// that file's, else walked (and kept there).
bool batchesOf(int fd, const FileStamp& stamp, uint64_t end, IndexBatches* known, IndexBatches& found) {
  if (known && known->stamp.valid && known->stamp == stamp) {
    found = *known;
    return true;
  }
  found = IndexBatches{};
  found.stamp = stamp;
  found.from = batchesBefore(fd, end, xml::batches::kLargestBatches, found.bytes);
  if (known) *known = found;
  return true;
}

constexpr std::string_view kElementOpen = "<ELEMENT ID=\"";
constexpr std::string_view kElementClose = "</ELEMENT>";
constexpr size_t kReadPiece = 4096;
constexpr size_t kLongestElement = 1 << 20;

// The first element at or after from that starts before to (the file read
// up to limit at most), its ID first.
struct FoundElement {
  uint64_t at = 0;
  std::string id;
};
bool elementFrom(int fd, uint64_t from, uint64_t to, uint64_t limit, FoundElement& found) {
  std::string piece;
  while (from < to) {
    const uint64_t length = std::min<uint64_t>(kReadPiece, limit - from);
    if (length < kElementOpen.size() || !readAt(fd, piece, static_cast<size_t>(length), from)) return false;
    const size_t open = piece.find(kElementOpen);
    if (open == std::string::npos) {
      from += piece.size() - kElementOpen.size() + 1;
      continue;
    }
    if (from + open >= to) return false;
    const size_t quote = piece.find('"', open + kElementOpen.size());
    if (quote == std::string::npos) {
      // The ID runs past the piece: read again from the element's start.
      if (open == 0) return false;
      from += open;
      continue;
    }
    found.at = from + open;
    found.id.assign(piece, open + kElementOpen.size(), quote - open - kElementOpen.size());
    return true;
  }
  return false;
}

// The element's text from at: up to its end tag.
std::string elementTextAt(int fd, uint64_t at, uint64_t to) {
  std::string text, piece;
  while (at + text.size() < to && text.size() < kLongestElement) {
    const uint64_t from = at + text.size();
    const uint64_t length = std::min<uint64_t>(kReadPiece, to - from);
    if (!readAt(fd, piece, static_cast<size_t>(length), from)) return {};
    const size_t searchFrom = text.size() >= kElementClose.size() ? text.size() - kElementClose.size() + 1 : 0;
    text += piece;
    const size_t close = text.find(kElementClose, searchFrom);
    if (close != std::string::npos) {
      text.resize(close + kElementClose.size());
      return text;
    }
  }
  return {};
}

// The element of id as the latest record of the batches that names it
// holds it: found is false when none names it; "" with found when one
// removed it or names the ID in a way not told plainly.
std::string elementInBatches(std::string_view batches, std::string_view id, bool& found) {
  found = false;
  const std::string named = "ID=\"" + std::string(id) + "\"";
  for (size_t at = batches.rfind(named); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : batches.rfind(named, at - 1)) {
    const std::string_view before = batches.substr(0, at);
    if (before.ends_with("<ZVBEFORE ")) continue;  // names the element after it
    found = true;
    if (!before.ends_with("<ELEMENT ")) return {};  // removed, or not plain
    const size_t start = at - std::string_view("<ELEMENT ").size();
    const size_t close = batches.find(kElementClose, start);
    const size_t mark = batches.find("<?", start);
    if (close == std::string_view::npos || (mark != std::string_view::npos && mark < close)) return {};
    return std::string(batches.substr(start, close + kElementClose.size() - start));
  }
  return {};
}

// Every ID the batches name, with its latest record, as elementInBatches
// tells them one at a time.
void tableBatchElements(BatchElements& elements) {
  elements.latest.clear();
  const std::string_view text(elements.text);
  constexpr std::string_view kNamed = "ID=\"", kOpen = "<ELEMENT ", kBefore = "<ZVBEFORE ";
  size_t mark = 0;  // the first "<?" at or after the last element's start
  for (size_t at = text.find(kNamed); at != std::string_view::npos; at = text.find(kNamed, at + 1)) {
    const size_t from = at + kNamed.size();
    const size_t quote = text.find('"', from);
    if (quote == std::string_view::npos) break;
    const std::string_view before = text.substr(0, at);
    if (before.ends_with(kBefore)) continue;  // names the element after it
    BatchElements::Place place;
    if (before.ends_with(kOpen)) {
      const size_t start = at - kOpen.size();
      const size_t close = text.find(kElementClose, start);
      if (mark != std::string_view::npos && mark < start) mark = text.find("<?", start);
      if (close != std::string_view::npos && (mark == std::string_view::npos || mark >= close))
        place = {start, close + kElementClose.size() - start};
    }
    elements.latest[text.substr(from, quote - from)] = place;
  }
}

}  // namespace

std::string ReadIndexElement(int fd, const FileStamp& stamp, std::string_view id, size_t place, size_t count,
                             IndexBatches* known, BatchElements* elements) {
  if (id.empty() || id.find_first_of("\"<>&") != std::string_view::npos) return {};
  const std::string tail = PlainIndexRootTail(fd, stamp.size);
  if (tail.empty()) return {};
  const uint64_t end = stamp.size - tail.size();
  IndexBatches batches;
  if (!batchesOf(fd, stamp, end, known, batches) || batches.bytes > xml::batches::kLargestBatches) return {};
  const uint64_t baseEnd = batches.from;
  if (baseEnd < end && elements) {
    if (!elements->read || !(elements->stamp == stamp) || elements->from != baseEnd) {
      elements->read = false;
      elements->latest.clear();
      if (!readAt(fd, elements->text, static_cast<size_t>(end - baseEnd), baseEnd)) return {};
      elements->stamp = stamp;
      elements->from = baseEnd;
      elements->read = true;
      tableBatchElements(*elements);
    }
    const auto named = elements->latest.find(id);
    if (named != elements->latest.end())
      return elements->text.substr(named->second.at, named->second.length);
  } else if (baseEnd < end) {
    std::string text;
    if (!readAt(fd, text, static_cast<size_t>(end - baseEnd), baseEnd)) return {};
    bool found = false;
    std::string element = elementInBatches(text, id, found);
    if (found) return element;
  }
  // The children before the batches, searched by their ascending IDs.
  char head[128];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  const void* close = got > 0 ? std::memchr(head, '>', static_cast<size_t>(got)) : nullptr;
  if (!close) return {};
  uint64_t low = static_cast<uint64_t>(static_cast<const char*>(close) - head) + 1, high = baseEnd;
  if (low > high || count == 0) return {};
  // The first look where the element would lie if all were the same size.
  uint64_t probe = low + (high - low) / count * std::min(place, count - 1);
  probe = probe > low + kReadPiece / 2 ? probe - kReadPiece / 2 : low;
  FoundElement found;
  while (high - low > 4 * kReadPiece) {
    if (!elementFrom(fd, probe, high, baseEnd, found)) {
      high = probe;
    } else if (found.id == id) {
      return elementTextAt(fd, found.at, baseEnd);
    } else if (found.id < id) {
      low = found.at + 1;
    } else {
      high = probe;
    }
    probe = low + (high - low) / 2;
  }
  for (uint64_t at = low; elementFrom(fd, at, high, baseEnd, found); at = found.at + 1) {
    if (found.id == id) return elementTextAt(fd, found.at, baseEnd);
    if (found.id > id) break;
  }
  return {};
}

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
                             const std::function<bool()>& ready, FileStamp* written, int given,
                             IndexBatches* batches) {
  std::string batch(xml::batches::kStart);
  batch += records;
  const uint64_t counted = batch.size();  // what the batch's end mark counts
  batch += xml::batches::EndMark(batch);
  const int fd = given >= 0 ? given : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return IndexAppend::NotDone;
  // The caller's descriptor stays open.
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) ::close(fd);
    }
  } closer{fd, given < 0};
  const FileStamp stamp = StampOfDescriptor(fd);
  const std::string tail = stamp == known ? PlainIndexRootTail(fd, stamp.size) : std::string();
  const uint64_t end = stamp.size - tail.size();
  if (tail.empty()) return IndexAppend::NotDone;
  IndexBatches before;
  batchesOf(fd, stamp, end, batches, before);
  const uint64_t inAll = before.bytes + batch.size();
  if (inAll > xml::batches::kLargestBatches || inAll * 2 > stamp.size) return IndexAppend::NotDone;
  // Refusable as a whole save is: a batch appended is the index's new text.
  if ((ready && !ready()) || !FileReplaceAllowed("create", path) || !FileReplaceAllowed("written", path))
    return IndexAppend::Failed;
  batch += tail;
  if (!zv::path::writeAllAt(fd, batch, end) || ::fdatasync(fd) != 0) {
    // The end tag back where it was: the file holds what it held.
    if (zv::path::writeAllAt(fd, tail, end) && ::ftruncate(fd, static_cast<off_t>(stamp.size)) == 0) ::fdatasync(fd);
    if (batches) *batches = IndexBatches{};
    return IndexAppend::Failed;
  }
  *written = StampOfDescriptor(fd);
  if (batches) {
    // The elements end where they did; one batch more after them.
    *batches = before;
    batches->stamp = *written;
    batches->bytes += counted;
    if (!written->valid) *batches = IndexBatches{};
  }
  return written->valid ? IndexAppend::Appended : IndexAppend::Failed;
}

}  // namespace zv::store

// The MIME walk shared by the extraction and the cleaning of attachments.
#include "filters/antivirus/message_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "common/ascii.h"
#include "filters/antivirus/part_decoders.h"
#include "platform/file_modes.h"
#include "platform/paths.h"

namespace zv::antivirus {

namespace {

using zv::ascii::equalNoCase;
using zv::ascii::startsWithNoCase;

// Reads a message line by line, recognises its headers and boundary markers, and decodes part
// bodies into files. A caller opens MessageLines, has ReadMessageHeader fill a WalkState, then for
// a multipart message skips to the first marker and alternates between ReadPartHeader and either
// SkipTextPart or WritePart. Each step consumes the line that ends it, so the next one starts on
// the line after. Decoded bytes collect in a PartFile buffer and are written out once it holds
// kFlushSize bytes or the file is closed.
constexpr size_t kFlushSize = 65536;

// A part file written in blocks.
class PartFile {
 public:
  bool Create(const std::string& path) {
    fd_ = zv::path::openFile(zv::path::resolve(path), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    return fd_ >= 0;
  }
  ~PartFile() { Close(); }
  // Decoders append straight to this buffer; FlushIfFull has to follow each line, or the whole
  // part stays in memory until Close.
  std::string& Buffer() { return pending_; }
  void FlushIfFull() {
    if (pending_.size() >= kFlushSize) Flush();
  }
  void Close() {
    // Lets the destructor run after an explicit Close without closing the descriptor twice.
    if (fd_ < 0) return;
    Flush();
    ::close(fd_);
    fd_ = -1;
  }

 private:
  void Flush() {
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from the count already written.
    while (done < pending_.size()) {
      ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    pending_.clear();
  }
  int fd_ = -1;
  std::string pending_;
};

// The value after a header name given with and without its blank.
bool TakeHeader(std::string_view line, std::string_view withBlank, std::string_view rest, std::string_view& value) {
  // The longer form has to be tried first. The shorter one also matches
  // "Content-Transfer-Encoding: base64" but would give " base64" with its blank, which WriterFor
  // does not recognise and would copy undecoded.
  if (startsWithNoCase(line, withBlank)) {
    value = line.substr(withBlank.size());
    return true;
  }
  if (startsWithNoCase(line, rest)) {
    value = line.substr(rest.size());
    return true;
  }
  return false;
}

void TakeEncoding(std::string_view line, WalkState& state) {
  std::string_view value;
  if (TakeHeader(line, "Content-Transfer-Encoding: ", "Content-Transfer-Encoding:", value))
    state.encoding = std::string(WithoutLineEnd(value));
}

bool TakeContentType(std::string_view line, WalkState& state) {
  std::string_view value;
  if (!TakeHeader(line, "Content-Type: ", "Content-Type:", value)) return false;
  // Never the line's CR: a "text/plain;" line ending in CR LF is a text part.
  state.contentType = std::string(WithoutLineEnd(value));
  return true;
}

}  // namespace

bool IsHeaderEnd(std::string_view line) { return !line.empty() && (line[0] == '\r' || line[0] == '\n'); }

void TakePartHeaderLine(std::string_view line, WalkState& state) {
  TakeContentType(line, state);
  TakeEncoding(line, state);
}

bool MessageLines::Open(const std::string& path) { return reader_.Open(path); }

bool MessageLines::Next(std::string_view& line) {
  if (atEnd_) return false;
  // The largest limit keeps each line whole; the tail of a split line could otherwise pass for a
  // marker.
  if (!reader_.Next(line, std::numeric_limits<size_t>::max())) {
    atEnd_ = true;
    return false;
  }
  // A last line without a line feed reaches the end as it is read.
  if (line.back() != '\n') atEnd_ = true;
  return true;
}

std::string_view WithoutLineEnd(std::string_view line) { return zv::store::WithoutLineEnd(line); }

PartMarkers MarkersFor(std::string_view boundary) {
  PartMarkers markers;
  markers.start = "--" + std::string(boundary);
  // Boundary "b1" gives "--b1" and "--b1--". Start is a prefix of end, so a closing line matches
  // both markers.
  markers.end = markers.start + "--";
  return markers;
}

bool BeginsWithMarker(std::string_view line, std::string_view marker) {
  // An empty marker is a prefix of any line, so without this test a part that runs to the end of
  // the message would stop at once.
  return !marker.empty() && startsWithNoCase(line, marker);
}

void ReadMessageHeader(MessageLines& lines, WalkState& state, const std::string& messageFileName,
                       const LineSink& sink) {
  bool haveBoundary = false;
  std::string_view line;
  while (lines.Next(line)) {
    if (sink) sink(line);
    if (IsHeaderEnd(line)) break;
    if (startsWithNoCase(line, "Content-Type: multipart") || startsWithNoCase(line, "Content-Type:multipart"))
      state.type = MessageType::Multipart;
    else if (startsWithNoCase(line, "Content-Type: application") ||
             startsWithNoCase(line, "Content-Type:application"))
      state.type = MessageType::Application;
    TakeContentType(line, state);
    TakeEncoding(line, state);
    // Tried on each header line and not just on Content-Type, so a boundary on a continuation line
    // can be found; the first one found stays.
    if (!haveBoundary) haveBoundary = GetBoundary(line, state.boundary);
  }
  // A file name never stands in a message as a marker line.
  if (!haveBoundary) state.boundary = messageFileName;
  state.markers = MarkersFor(state.boundary);
}

void SkipToFirstPart(MessageLines& lines, const WalkState& state) {
  std::string_view line;
  // When no line carries the marker this runs to the end of the message, and the caller's loop
  // then finds no parts.
  while (lines.Next(line))
    if (BeginsWithMarker(line, state.markers.start)) return;
}

void ReadPartHeader(MessageLines& lines, WalkState& state) {
  std::string_view line;
  while (lines.Next(line)) {
    if (IsHeaderEnd(line)) return;
    TakePartHeaderLine(line, state);
  }
}

bool IsTextPart(const WalkState& state) {
  auto is = [&](std::string_view type) {
    // The whole value has to match: "Text/Plain;" is a text part, while "text/plain;
    // charset=utf-8" is not and is written out like an attachment. Sizes are compared first
    // because equalNoCase is given one length for both.
    return state.contentType.size() == type.size() && equalNoCase(state.contentType.data(), type.data(), type.size());
  };
  return is("text/plain;") || is("text/html;");
}

void SkipTextPart(MessageLines& lines, WalkState& state) {
  std::string_view line;
  while (lines.Next(line)) {
    // End is tested first because start matches the closing line as well, and endReached would
    // then stay unset.
    if (BeginsWithMarker(line, state.markers.end)) {
      state.endReached = true;
      return;
    }
    if (BeginsWithMarker(line, state.markers.start)) return;
  }
}

PartWriter WriterFor(std::string_view encoding) {
  if (startsWithNoCase(encoding, "base64")) return PartWriter::Base64;
  if (startsWithNoCase(encoding, "x-uuencode")) return PartWriter::Uuencode;
  if (startsWithNoCase(encoding, "8bit") || startsWithNoCase(encoding, "binary")) return PartWriter::Copy;
  if (startsWithNoCase(encoding, "quoted-printable")) return PartWriter::QuotedPrintable;
  // An unknown or missing encoding leaves the lines as they are.
  return PartWriter::Copy;
}

bool WritePart(MessageLines& lines, const PartMarkers& markers, PartWriter writer, bool& endReached,
               const std::string& outputPath) {
  // Reset before the file is created, so a failure does not leave the previous part's value
  // behind.
  endReached = false;
  PartFile file;
  if (outputPath.empty() || !file.Create(outputPath)) return false;
  bool inBlock = false;
  std::string_view line;
  while (lines.Next(line)) {
    if (BeginsWithMarker(line, markers.end)) {
      endReached = true;
      break;
    }
    if (BeginsWithMarker(line, markers.start)) break;
    std::string& out = file.Buffer();
    switch (writer) {
      case PartWriter::Base64:
        DecodeBase64Line(line, out);
        break;
      case PartWriter::QuotedPrintable:
        DecodeQuotedPrintableLine(line, out);
        break;
      case PartWriter::Copy:
        out.append(line);
        break;
      case PartWriter::Uuencode: {
        std::string_view text = WithoutLineEnd(line);
        // Tested before inBlock so that the closing line is not decoded as data. Lines outside a
        // block are dropped, and a second block in the same part is added to the same file.
        if (text == "end")
          inBlock = false;
        else if (inBlock)
          UudecodeLine(text, out);
        else if (text.starts_with("begin "))
          inBlock = true;
        break;
      }
    }
    file.FlushIfFull();
  }
  file.Close();
  return true;
}

bool IsInlineUuencodeBegin(std::string_view line) {
  if (!startsWithNoCase(line, "begin ")) return false;
  // The six characters just matched hold no line end, so they survive its removal and substr stays
  // in range.
  std::string_view rest = WithoutLineEnd(line).substr(6);
  size_t blank = rest.find(' ');
  std::string mode(rest.substr(0, blank));
  // "begin 644 a.doc" gives mode "644" and name "a.doc". "begin the day" fails because atoi gives
  // 0 for "the", and "begin 644" fails because no blank follows the mode.
  if (std::atoi(mode.c_str()) < 1 || blank == std::string_view::npos) return false;
  std::string_view name = rest.substr(blank + 1);
  return !name.empty() && name.front() != ' ';
}

namespace {

// Decoding and skipping share this loop, so both leave the reader just past the same closing line.
template <typename Decode>
void ReadUuencodedBlock(MessageLines& lines, Decode&& decode) {
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view text = WithoutLineEnd(line);
    if (text.empty() || text.starts_with("end")) return;
    decode(text);
  }
}

}  // namespace

bool DecodeInlineUuencode(MessageLines& lines, const std::string& outputPath) {
  PartFile file;
  if (outputPath.empty() || !file.Create(outputPath)) return false;
  ReadUuencodedBlock(lines, [&](std::string_view text) {
    UudecodeLine(text, file.Buffer());
    file.FlushIfFull();
  });
  file.Close();
  return true;
}

void SkipUuencodedBlock(MessageLines& lines) {
  ReadUuencodedBlock(lines, [](std::string_view) {});
}

}  // namespace zv::antivirus

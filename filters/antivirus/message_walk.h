// The line-oriented MIME walk over a queued message that both the
// extraction and the cleaning of attachments follow, so that part n is the
// same part in both: the message header's type, encoding and boundary, the
// part headers, the markers, and the part writers that decode one part's
// lines into its part file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/api/message_lines.h"

namespace zv::antivirus {

// A message file read line by line, each line whole with its line end. The
// end is known, as with a stream, only once a read reached it: after a
// last line that ends in LF one more read is needed to see it.
class MessageLines {
 public:
  bool Open(const std::string& path);
  // The next line with its line end; false at the end of the file.
  bool Next(std::string_view& line);
  bool AtEnd() const { return atEnd_; }

 private:
  zv::store::MessageLineReader reader_;
  bool atEnd_ = false;
};

// The line without its LF or CR LF.
std::string_view WithoutLineEnd(std::string_view line);

// "--<boundary>" and "--<boundary>--"; both empty for a part that runs to
// the end of the message.
struct PartMarkers {
  std::string start;
  std::string end;
};
PartMarkers MarkersFor(std::string_view boundary);
// The line begins with the marker, letters without case; an empty marker
// never matches.
bool BeginsWithMarker(std::string_view line, std::string_view marker);

enum class MessageType { Plain = 0, Multipart = 1, Application = 2 };

struct WalkState {
  MessageType type = MessageType::Plain;
  std::string boundary;     // the message file name when the header names none
  PartMarkers markers;
  std::string contentType;  // the current part's, line end removed
  std::string encoding;     // the current part's, line end removed
  int partCount = 0;
  bool endReached = false;  // the closing delimiter was read
};

// Each line a walk reads, as it is read (the cleaning walk copies them).
using LineSink = std::function<void(std::string_view line)>;

// Reads the message header up to the line that begins with CR or LF (or the
// end) and takes the type, the encoding and the boundary from it. The sink,
// when given, gets every line read, the one that ends the header included.
void ReadMessageHeader(MessageLines& lines, WalkState& state, const std::string& messageFileName,
                       const LineSink& sink = nullptr);
// A line that begins with CR or LF: the end of a header.
bool IsHeaderEnd(std::string_view line);
// Takes the content type and the encoding of one part header line.
void TakePartHeaderLine(std::string_view line, WalkState& state);
// Skips lines up to and including the first that begins with the start marker.
void SkipToFirstPart(MessageLines& lines, const WalkState& state);
// Reads one part's header lines, taking its content type and encoding; a
// part without its own keeps the values last taken.
void ReadPartHeader(MessageLines& lines, WalkState& state);
// "text/plain;" or "text/html;", letters without case.
bool IsTextPart(const WalkState& state);
// Skips a text part up to and including the next start or end marker.
void SkipTextPart(MessageLines& lines, WalkState& state);

enum class PartWriter { Base64, Uuencode, Copy, QuotedPrintable };
// The writer for an encoding, by its first letters without case.
PartWriter WriterFor(std::string_view encoding);

// Creates the part file (owner-only, never through a link) and decodes
// lines into it until the end of the file or a marker. False, with no line
// read, when the part file cannot be created.
bool WritePart(MessageLines& lines, const PartMarkers& markers, PartWriter writer, bool& endReached,
               const std::string& outputPath);

// A plain message's "begin <mode> <name>" line with a mode of at least 1
// and a name.
bool IsInlineUuencodeBegin(std::string_view line);
// After such a line: decodes lines into the part file up to a line that
// begins with "end" or an empty line. False when the file cannot be created
// (no line read).
bool DecodeInlineUuencode(MessageLines& lines, const std::string& outputPath);
// Reads past an inline uuencoded block as DecodeInlineUuencode does.
void SkipUuencodedBlock(MessageLines& lines);

}  // namespace zv::antivirus

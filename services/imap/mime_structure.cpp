// Reading the MIME structure of a message file in one pass.
#include "services/imap/mime_structure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "services/imap/message_view.h"

namespace zv::imap {
namespace {

// Limits that keep a hostile message from costing more than its reading.
constexpr int kDepthLimit = 40;
constexpr size_t kEntityLimit = 10000;
// Applies to each field's collected value, continuation lines included; append drops what goes
// beyond it.
constexpr size_t kFieldValueLimit = 65536;
// Longer lines come in several pieces, so code that needs a line's beginning has to ask
// startsLine().
constexpr size_t kPieceLimit = 8192;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

size_t terminatorLength(std::string_view piece) {
  // A piece cut by the limit in the middle of a line has no terminator and gives 0.
  if (piece.empty() || piece.back() != '\n') return 0;
  return piece.size() >= 2 && piece[piece.size() - 2] == '\r' ? 2 : 1;
}

std::string_view withoutLineEnd(std::string_view piece) { return piece.substr(0, piece.size() - terminatorLength(piece)); }

// A message view read in pieces of at most a limit, each ending after its first LF,
// with the offset of every piece.
class FileLines {
  static constexpr size_t kBufferSize = 65536;

 public:
  // firstRead: the size of the first reads; a header is usually all that
  // is wanted of a message, and it is small.
  explicit FileLines(size_t firstRead = 16384) : readSize_(firstRead) {}
  // The view must outlive the reading.
  void open(const MessageView& view) {
    // Offsets are those of the view, so hidden header lines are not counted in any position the
    // parser records.
    view_ = &view;
    size_ = view.size();
  }
  void seek(uint64_t offset) {
    // Drops what is buffered, so the next fill reads from offset. The offset is taken to be the
    // start of a line.
    bufferOffset_ = offset;
    position_ = length_ = 0;
    nextStartsLine_ = true;
  }
  uint64_t size() const { return size_; }
  uint64_t offset() const { return bufferOffset_ + position_; }
  bool startsLine() const { return startsLine_; }
  uint64_t pieceOffset() const { return pieceOffset_; }

  bool next(std::string_view& piece, size_t limit = kPieceLimit) {
    for (;;) {
      // The piece points into buffer_, and a later fill moves that text, so a piece is good until
      // the following call. A 10000-byte line comes as 8192 bytes and then 1808, with startsLine()
      // false for the second.
      const char* start = buffer_ + position_;
      const size_t available = length_ - position_;
      const size_t window = std::min(available, limit);
      const void* lf = std::memchr(start, '\n', window);
      // Without an LF, text is handed out when a full limit is buffered or the input has ended.
      // Otherwise the line may go on in bytes not yet read, and more are fetched first.
      if (lf || available >= limit || (atEnd_ && available > 0)) {
        const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : window;
        piece = std::string_view(start, take);
        pieceOffset_ = offset();
        position_ += take;
        // startsLine_ describes the piece being returned, nextStartsLine_ the one after it, so the
        // first must be taken before the second is updated.
        startsLine_ = nextStartsLine_;
        nextStartsLine_ = piece.back() == '\n';
        return true;
      }
      if (atEnd_) return false;
      fill();
    }
  }

 private:
  void fill() {
    // Moves the unread tail to the front, so that a line crossing two reads stays in one stretch
    // of memory. bufferOffset_ grows by as much as position_ shrinks, which leaves offset()
    // unchanged.
    if (position_ > 0) {
      std::memmove(buffer_, buffer_ + position_, length_ - position_);
      bufferOffset_ += position_;
      length_ -= position_;
      position_ = 0;
    }
    // Small reads first: a header is usually all that is wanted.
    const size_t want = std::min(kBufferSize - length_, length_ < readSize_ ? readSize_ : kBufferSize - length_);
    // A read error ends the input just as the end of the file does. The limit given to next() must
    // not exceed kBufferSize: with a full buffer want would be 0, and the empty read would be
    // taken for the end.
    const ssize_t n = view_->read(bufferOffset_ + length_, buffer_ + length_, want);
    if (n <= 0)
      atEnd_ = true;
    else
      length_ += static_cast<size_t>(n);
  }
  // While fewer bytes than this are buffered a fill asks for this many, afterwards for the rest of
  // the buffer: with 4096 and nothing consumed, the first read asks for 4096 and the second for
  // 61440.
  size_t readSize_;
  const MessageView* view_ = nullptr;
  uint64_t size_ = 0;
  // Left uninitialised: most messages are read only in part.
  std::unique_ptr<char[]> block_{new char[kBufferSize]};
  // Members are initialised in the order they are declared, so block_ has to stay above this one.
  char* buffer_ = block_.get();
  uint64_t bufferOffset_ = 0;  // file offset of buffer_[0]
  size_t position_ = 0;
  size_t length_ = 0;
  bool atEnd_ = false;
  bool startsLine_ = true;
  bool nextStartsLine_ = true;
  uint64_t pieceOffset_ = 0;
};

// The first word of a value (an encoding, an ID), comments left out.
std::string firstWord(std::string_view text) {
  // Trimming comes first, since a leading blank would otherwise end the word at once. "base64
  // (note)" gives "base64"; a value that begins with a comment gives an empty string.
  std::string trimmed = TrimBlanks(text);
  const size_t end = trimmed.find_first_of(" \t(");
  if (end != std::string::npos) trimmed.resize(end);
  return trimmed;
}

// What ended a stretch of reading: the end of the input, or a boundary line. level is the index in
// boundaries_ of the multipart that owns the line, and lineOffset is where the line begins.
struct Hit {
  enum Kind { End, Delimiter, Close } kind = End;
  size_t level = 0;
  uint64_t lineOffset = 0;
};

// A recursive reader over one forward pass. Each parseEntity call returns the Hit that ended its
// entity, and a delimiter of an outer multipart is passed up through the inner entities until the
// call whose level matches takes it. No text is read twice.
class Parser {
 public:
  Parser(FileLines& in, bool headerOnly) : in_(in), headerOnly_(headerOnly) {}

  // inDigest: a part of a multipart/digest, a message/rfc822 unless its
  // header says otherwise.
  Hit parseEntity(MimeEntity& entity, int depth, bool isMessage, bool inDigest = false) {
    Hit hit;
    // A delimiter inside the header ends the entity with an empty body, and the hit goes up to the
    // multipart it belongs to.
    if (readHeader(entity, isMessage, hit)) return hit;
    if (inDigest && !entity.HasContentType) {
      entity.Type = "message";
      entity.Subtype = "rfc822";
      // Has to be set along with the type, since IsText() takes an entity without a content type
      // for text.
      entity.HasContentType = true;
    }
    // The body is left unread, so BodyEnd and Lines are not worked out here.
    if (headerOnly_) return Hit{};
    // Taken after the header's empty line, so that Lines counts the body's lines alone.
    const uint64_t startLines = lineStarts_;
    const std::string boundary = entity.Parameter("boundary");
    // At either limit a multipart or an embedded message is read as an opaque body: it gets no
    // parts, but its end and line count still come out right.
    const bool descend = depth < kDepthLimit && entities_ < kEntityLimit;
    if (entity.IsType("multipart") && !boundary.empty() && descend) {
      boundaries_.push_back(boundary);
      const size_t level = boundaries_.size() - 1;
      // Passes over the preamble up to the first boundary line, which may also belong to an
      // enclosing multipart or not come at all.
      hit = skipBody();
      // A delimiter of this level opens the next part. A closing line, an outer multipart's line
      // or the end of the input leaves the loop.
      while (hit.kind == Hit::Delimiter && hit.level == level) {
        ++entities_;
        entity.Children.emplace_back();
        // The reference stays valid during the recursion, because deeper calls add to the child's
        // own Children and not to this vector.
        MimeEntity& child = entity.Children.back();
        child.HeaderStart = in_.offset();
        hit = parseEntity(child, depth + 1, false, equalNoCase(entity.Subtype, "digest"));
      }
      // Removed before the epilogue is read, so this boundary's lines count as plain text there.
      boundaries_.pop_back();
      // The epilogue's end replaces the hit, so the multipart's body reaches over its closing line
      // and epilogue to the next outer delimiter or the end of the input.
      if (hit.kind == Hit::Close && hit.level == level) hit = skipBody();  // the epilogue
      // A multipart in which no delimiter was found has no parts and is not marked as one.
      entity.Multipart = !entity.Children.empty();
    } else if (entity.IsMessageRfc822() && descend) {
      ++entities_;
      entity.Message = std::make_unique<MimeEntity>();
      entity.Message->HeaderStart = in_.offset();
      // The embedded message has no boundary of its own, so the hit that ends it ends this part
      // too and is used again in finishBody below.
      hit = parseEntity(*entity.Message, depth + 1, true);
    } else {
      hit = skipBody();
    }
    // Has to run before another line is read: it relies on the state readLine kept about the line
    // before the delimiter. Nested entities ending at one delimiter all finish on that same state.
    finishBody(entity, hit, startLines);
    return hit;
  }

 private:
  bool readLine(std::string_view& piece) {
    if (!in_.next(piece)) return false;
    // Lines are counted by their first pieces, so a long line read in parts counts once. The
    // previous line's state must be moved to the "before" members before it is overwritten.
    if (in_.startsLine()) {
      lineBeforeEmpty_ = lastLineEmpty_;
      terminatorBefore_ = lastTerminator_;
      ++lineStarts_;
      lastLineEmpty_ = piece == "\r\n" || piece == "\n";
    } else {
      lastLineEmpty_ = false;
    }
    // Set for every piece, so after a long line it describes the line's real end.
    lastTerminator_ = terminatorLength(piece);
    return true;
  }

  // A delimiter or closing delimiter of any open multipart, innermost first.
  bool boundaryHit(std::string_view piece, Hit& hit) const {
    // "--" in the middle of a long line is no delimiter, hence the test that the piece begins a
    // line.
    if (boundaries_.empty() || !in_.startsLine() || piece.size() < 3 || piece[0] != '-' || piece[1] != '-')
      return false;
    const std::string_view text = withoutLineEnd(piece).substr(2);
    for (size_t level = boundaries_.size(); level-- > 0;) {
      const std::string& boundary = boundaries_[level];
      if (text.size() < boundary.size() || text.compare(0, boundary.size(), boundary) != 0) continue;
      std::string_view rest = text.substr(boundary.size());
      Hit::Kind kind = Hit::Delimiter;
      if (rest.size() >= 2 && rest[0] == '-' && rest[1] == '-') {
        kind = Hit::Close;
        rest.remove_prefix(2);
      }
      // Only blanks may follow the boundary. With boundary "ab", "--ab " is a delimiter and
      // "--ab--" a closing one, while "--abc" leaves "c" and is tried against the outer
      // boundaries.
      if (rest.find_first_not_of(" \t") != std::string_view::npos) continue;
      hit.kind = kind;
      hit.level = level;
      hit.lineOffset = in_.pieceOffset();
      return true;
    }
    return false;
  }

  // Serves for preambles, plain bodies and epilogues alike: it reads on to the next boundary line
  // of any open multipart, or to the end of the input.
  Hit skipBody() {
    std::string_view piece;
    Hit hit;
    while (readLine(piece))
      if (boundaryHit(piece, hit)) return hit;
    return Hit{};
  }

  void finishBody(MimeEntity& entity, const Hit& hit, uint64_t startLines) {
    // No delimiter follows, so there is no line end to take off and no delimiter line to leave out
    // of the count.
    if (hit.kind == Hit::End) {
      entity.BodyEnd = std::max(entity.BodyStart, in_.size());
      entity.Lines = lineStarts_ - startLines;
      return;
    }
    // The delimiter line has been counted already, hence the 1. For a body of "a", an empty line
    // and then the delimiter, this gives 2, and the step below makes it 1.
    uint64_t lines = lineStarts_ - 1 - startLines;
    // The line end before a delimiter is the delimiter's: a last empty line
    // is no line of the body.
    if (lineBeforeEmpty_ && lines > 0) --lines;
    entity.Lines = lines;
    // With the body at 100, the delimiter at 110 and a CRLF before it, the body ends at 108. When
    // the delimiter comes right after the header, that line end is the header's, and the body is
    // empty rather than ending before its start.
    entity.BodyEnd = hit.lineOffset >= entity.BodyStart + terminatorBefore_ ? hit.lineOffset - terminatorBefore_
                                                                              : entity.BodyStart;
  }

  std::string* fieldSlot(MimeEntity& entity, bool isMessage, std::string_view name) {
    struct Slot {
      const char* name;
      std::string MimeEntity::*member;
    };
    // A null member stands for contentType_: that value is split into type, subtype and parameters
    // once the header is complete.
    static const Slot kMime[] = {{"content-type", nullptr},
                                 {"content-transfer-encoding", &MimeEntity::Encoding},
                                 {"content-id", &MimeEntity::ContentID},
                                 {"content-description", &MimeEntity::Description},
                                 {"content-disposition", &MimeEntity::Disposition},
                                 {"content-language", &MimeEntity::Language},
                                 {"content-md5", &MimeEntity::Md5}};
    for (const Slot& slot : kMime)
      if (equalNoCase(name, slot.name)) return slot.member ? &(entity.*slot.member) : &contentType_;
    // Envelope fields are collected for messages; in the header of an ordinary part they are
    // ignored.
    if (!isMessage) return nullptr;
    struct EnvelopeSlot {
      const char* name;
      std::string EnvelopeFields::*member;
    };
    static const EnvelopeSlot kEnvelope[] = {
        {"date", &EnvelopeFields::Date},     {"subject", &EnvelopeFields::Subject},
        {"from", &EnvelopeFields::From},     {"sender", &EnvelopeFields::Sender},
        {"reply-to", &EnvelopeFields::ReplyTo}, {"to", &EnvelopeFields::To},
        {"cc", &EnvelopeFields::Cc},         {"bcc", &EnvelopeFields::Bcc},
        {"in-reply-to", &EnvelopeFields::InReplyTo}, {"message-id", &EnvelopeFields::MessageID}};
    for (const EnvelopeSlot& slot : kEnvelope)
      if (equalNoCase(name, slot.name)) {
        // Presence is noted apart from the value, so an empty Sender or Reply-To can be told from
        // a missing one.
        if (equalNoCase(name, "sender")) entity.Envelope.HasSender = true;
        if (equalNoCase(name, "reply-to")) entity.Envelope.HasReplyTo = true;
        return &(entity.Envelope.*slot.member);
      }
    return nullptr;
  }

  static void append(std::string* slot, std::string_view text) {
    // Continuations of a field that is not collected arrive with a null slot and are dropped.
    if (!slot) return;
    const size_t room = kFieldValueLimit > slot->size() ? kFieldValueLimit - slot->size() : 0;
    slot->append(text.substr(0, std::min(room, text.size())));
  }

  // Reads the header up to and including its empty line. True when a
  // delimiter of an enclosing multipart came first (hit says which).
  bool readHeader(MimeEntity& entity, bool isMessage, Hit& hit) {
    // One buffer serves all entities. A parent's value has been split up by the time its children
    // are read, so clearing it loses nothing.
    contentType_.clear();
    std::string* slot = nullptr;
    std::vector<const std::string*> taken;  // fields already filled
    std::string_view piece;
    bool hitFirst = false;
    for (;;) {
      if (!readLine(piece)) {
        // The input ended without an empty line: all of it was header, and the body is empty at
        // the very end.
        entity.BodyStart = entity.BodyEnd = in_.size();
        break;
      }
      // Must come before the tests below. The rest of a long line may happen to begin with a
      // blank, a CR or "--" and would be mistaken for a new line of that kind.
      if (!in_.startsLine()) {
        append(slot, withoutLineEnd(piece));
        continue;
      }
      if (piece[0] == '\r' || piece[0] == '\n') {
        entity.BodyStart = in_.offset();
        break;
      }
      // Tested in the header too, so a part without its empty line does not swallow the parts
      // after it.
      if (boundaryHit(piece, hit)) {
        entity.BodyStart = entity.BodyEnd = hit.lineOffset;
        hitFirst = true;
        break;
      }
      if (piece[0] == ' ' || piece[0] == '\t') {
        // The leading blank is kept, so the words on both sides of the fold stay apart.
        append(slot, withoutLineEnd(piece));
        continue;
      }
      // Reset before the field is looked up, so that continuations of an unknown or repeated field
      // do not end up in the field before it.
      slot = nullptr;
      const size_t colon = piece.find(':');
      // A line without a colon is skipped and does not end the header.
      if (colon == std::string_view::npos) continue;
      std::string_view name = piece.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
      std::string* found = fieldSlot(entity, isMessage, name);
      // The first line of a field counts.
      if (!found || std::find(taken.begin(), taken.end(), found) != taken.end()) continue;
      slot = found;
      // The slot's address identifies the field. It is recorded even if the value is empty, so a
      // second line of the same field cannot fill it later.
      taken.push_back(found);
      append(slot, withoutLineEnd(piece.substr(colon + 1)));
    }
    // An empty Content-Type counts as none, which leaves the defaults for text and digest parts in
    // force.
    entity.HasContentType = !TrimBlanks(contentType_).empty();
    if (entity.HasContentType) {
      std::string type;
      zv::mime::ParseValueWithParameters(contentType_, type, entity.Parameters);
      const size_t slash = type.find('/');
      // Without a slash the whole value becomes the type: "text" gives type "text" and an empty
      // subtype.
      entity.Type = TrimBlanks(std::string_view(type).substr(0, slash));
      entity.Subtype = slash == std::string::npos ? "" : TrimBlanks(std::string_view(type).substr(slash + 1));
    }
    entity.Encoding = firstWord(entity.Encoding);
    entity.ContentID = TrimBlanks(entity.ContentID);
    entity.Description = TrimBlanks(entity.Description);
    entity.Language = firstWord(entity.Language);
    entity.Md5 = firstWord(entity.Md5);
    if (!TrimBlanks(entity.Disposition).empty()) {
      // Parsed into a local string, since the input is the very member that receives the result.
      std::string disposition;
      zv::mime::ParseValueWithParameters(entity.Disposition, disposition, entity.DispositionParameters);
      entity.Disposition = disposition;
    } else {
      entity.Disposition.clear();
    }
    return hitFirst;
  }

  FileLines& in_;
  bool headerOnly_;
  // Boundaries of the multiparts being read, outermost first; an index here is a Hit's level.
  std::vector<std::string> boundaries_;
  std::string contentType_;
  // Lines begun since the start of the pass. It is not reset per entity, so counts are differences
  // of two readings.
  uint64_t lineStarts_ = 0;
  // The last... members describe the newest line, the ...Before members the one ahead of it. Once
  // a delimiter has been read, the latter tell about the body's final line.
  bool lastLineEmpty_ = false;
  bool lineBeforeEmpty_ = false;
  size_t lastTerminator_ = 0;
  size_t terminatorBefore_ = 0;
  // Parts and embedded messages entered so far; the root is not counted.
  size_t entities_ = 0;
};

// Part n of an entity, or null. isMessage: the entity is a message (the
// file's, or one in a message/rfc822 part); such a message that is not
// multipart is its own part 1.
const MimeEntity* partOf(const MimeEntity& entity, bool isMessage, unsigned n, bool& partIsMessage) {
  // Part 1 of a plain message is its body and no longer counts as a message, so "1.1" finds
  // nothing there instead of giving the same body again.
  partIsMessage = false;
  // Part numbers start at 1, so 0 and numbers past the last part give null.
  if (entity.Multipart) return n >= 1 && n <= entity.Children.size() ? &entity.Children[n - 1] : nullptr;
  if (isMessage) {
    // Part 1 of a message that is not multipart is its body, a part of the
    // message's own type: a message/rfc822 body has parts of its own below.
    if (n != 1) return nullptr;
    return &entity;
  }
  // An embedded message takes no number of its own: if part 2 is a message/rfc822 holding a
  // multipart, "2.1" is the first part of that multipart.
  if (entity.IsMessageRfc822() && entity.Message) return partOf(*entity.Message, true, n, partIsMessage);
  return nullptr;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The names of "(FROM "TO" Subject)".
std::vector<std::string> fieldNameList(std::string_view text) {
  std::vector<std::string> names;
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  // Without a pair of parentheses the list is empty, which ResolveSection treats as an unknown
  // section.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return names;
  const std::string_view list = text.substr(open + 1, close - open - 1);
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (list[at] == ' ' || list[at] == '\t')) ++at;
    if (at >= list.size()) break;
    size_t end = at;
    // A quoted name may contain blanks; without a closing quote it takes the rest of the list.
    if (list[at] == '"') {
      end = list.find('"', at + 1);
      if (end == std::string_view::npos) end = list.size();
      names.emplace_back(list.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    while (end < list.size() && list[end] != ' ' && list[end] != '\t') ++end;
    names.emplace_back(list.substr(at, end - at));
    at = end;
  }
  return names;
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
    ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
    --end;
  return std::string(text.substr(start, end - start));
}

bool MimeEntity::IsType(std::string_view type) const { return equalNoCase(Type, type); }
bool MimeEntity::IsText() const { return !HasContentType || IsType("text"); }
bool MimeEntity::IsMessageRfc822() const { return IsType("message") && equalNoCase(Subtype, "rfc822"); }

std::string MimeEntity::Parameter(std::string_view name) const {
  // The first parameter of that name counts. A missing one and an empty one both give an empty
  // string, so parseEntity treats either as no boundary.
  for (const auto& [key, value] : Parameters)
    if (equalNoCase(key, name)) return value;
  return {};
}

bool ParseMimeMessage(const std::string& path, bool headerOnly, MimeMessage& message) {
  MessageView view;
  if (!view.open(path)) {
    // Cleared on failure too, so no result of an earlier parse is left in it.
    message = MimeMessage{};
    return false;
  }
  ParseMimeMessage(view, headerOnly, message);
  return true;
}

void ParseMimeMessage(const MessageView& view, bool headerOnly, MimeMessage& message) {
  message = MimeMessage{};
  auto in = std::make_unique<FileLines>(headerOnly ? 4096 : 16384);
  in->open(view);
  message.FileSize = in->size();
  Parser parser(*in, headerOnly);
  parser.parseEntity(message.Root, 0, true);
}

SectionRange ResolveSection(const MimeMessage& message, std::string_view sectionText) {
  SectionRange range;
  const std::string section = TrimBlanks(sectionText);
  // Keywords are compared in upper case, while field names are later cut from the original text.
  // Both strings have the same length, so one position serves for both.
  const std::string upper = upperCase(section);
  const MimeEntity* entity = &message.Root;
  bool isMessage = true;
  bool numbered = false;
  size_t at = 0;
  while (at < section.size() && section[at] >= '0' && section[at] <= '9') {
    unsigned n = 0;
    while (at < section.size() && section[at] >= '0' && section[at] <= '9') {
      // Checked before each further digit, so n stays at or below 1000009 and cannot overflow.
      if (n > 100000) return range;
      n = n * 10 + static_cast<unsigned>(section[at++] - '0');
    }
    bool partIsMessage = false;
    // Each number is looked up within the entity the number before it gave, starting from the
    // root.
    entity = partOf(*entity, isMessage, n, partIsMessage);
    if (!entity) return range;
    isMessage = partIsMessage;
    numbered = true;
    if (at < section.size()) {
      if (section[at] != '.') return range;
      ++at;
    }
  }
  const std::string keyword = upper.substr(at);
  if (keyword.empty()) {
    range.Found = true;
    // An empty section is the whole file, header included; a bare part number is that part's body
    // without its header.
    if (!numbered) {
      range.End = message.FileSize;
      return range;
    }
    range.Start = entity->BodyStart;
    range.End = entity->BodyEnd;
    return range;
  }
  if (keyword == "MIME") {
    // The file's own message has no MIME header to ask for, so the keyword needs a part number
    // before it.
    if (!numbered) return range;
    range.Found = true;
    range.Start = entity->HeaderStart;
    range.End = entity->BodyStart;
    return range;
  }
  // HEADER, HEADER.FIELDS and TEXT name parts of a message.
  const MimeEntity* target = entity;
  if (numbered) {
    if (isMessage) {
      // the numbered part was the message itself: no header of its own
      return range;
    }
    // After a part number these keywords mean the message inside that part. Message is also null
    // if the entity limits kept the parser from descending.
    if (!entity->IsMessageRfc822() || !entity->Message) return range;
    target = entity->Message.get();
  }
  if (keyword == "TEXT") {
    range.Found = true;
    range.Start = target->BodyStart;
    // The root's text ends with the file, which holds after a header-only parse as well, where
    // BodyEnd was not worked out.
    range.End = target == &message.Root ? message.FileSize : target->BodyEnd;
    return range;
  }
  range.Start = target->HeaderStart;
  // BodyStart lies past the empty line, so the header range includes it.
  range.End = target->BodyStart;
  if (keyword == "HEADER") {
    range.Found = true;
    return range;
  }
  // The longer keyword is tested first, since it begins with the shorter one too.
  const bool notFields = keyword.rfind("HEADER.FIELDS.NOT", 0) == 0;
  if (!notFields && keyword.rfind("HEADER.FIELDS", 0) != 0) return range;
  const size_t listStart = notFields ? std::strlen("HEADER.FIELDS.NOT") : std::strlen("HEADER.FIELDS");
  range.FieldNames = fieldNameList(std::string_view(section).substr(at + listStart));
  if (range.FieldNames.empty()) return range;
  range.Found = true;
  // Start and End still span the whole header; picking out the lines is left to
  // FilterHeaderFields.
  range.FilterFields = true;
  range.NotFields = notFields;
  return range;
}

std::string FilterHeaderFields(const std::string& path, uint64_t start, uint64_t end,
                               const std::vector<std::string>& names, bool notFields, size_t limit) {
  MessageView view;
  // The same answer as for a header in which no field was chosen.
  if (!view.open(path)) return "\r\n";
  return FilterHeaderFields(view, start, end, names, notFields, limit);
}

std::string FilterHeaderFields(const MessageView& view, uint64_t start, uint64_t end,
                               const std::vector<std::string>& names, bool notFields, size_t limit) {
  std::string out;
  auto in = std::make_unique<FileLines>();
  in->open(view);
  {
    in->seek(start);
    std::string_view piece;
    bool selected = false;
    while (in->next(piece)) {
      if (in->pieceOffset() >= end) break;
      // Later pieces of a long line and folded lines leave selected as it is, so a field is taken
      // or left out as a whole.
      if (in->startsLine()) {
        if (piece[0] == '\r' || piece[0] == '\n') break;
        if (piece[0] != ' ' && piece[0] != '\t') {
          const size_t colon = piece.find(':');
          const std::string name = colon == std::string_view::npos ? std::string() : TrimBlanks(piece.substr(0, colon));
          bool listed = false;
          for (const std::string& wanted : names)
            if (!name.empty() && equalNoCase(name, wanted)) listed = true;
          // For the name Subject with notFields, a "Subject:" line gives true != true and is left
          // out, while "To:" is taken. A line without a colon is left out in both modes.
          selected = colon != std::string_view::npos && listed != notFields;
        }
      }
      // The limit covers the collected text; the line ends added below come on top of it.
      if (selected && out.size() + piece.size() <= limit) out.append(piece);
    }
  }
  // A last line without its LF is closed first, or the line end below would merely finish it and
  // the empty line would be missing.
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  out += "\r\n";
  return out;
}

}  // namespace zv::imap

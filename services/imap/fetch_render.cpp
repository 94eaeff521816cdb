// FETCH item parsing and the texts of ENVELOPE and the body structure.
#include "services/imap/fetch_render.h"

#include <cstdio>

namespace zv::imap {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

bool parseNumber(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool itemFromName(const std::string& name, std::vector<FetchItem>& items) {
  struct Simple {
    const char* name;
    FetchItem::Kind kind;
  };
  static const Simple kSimple[] = {
      {"FLAGS", FetchItem::Flags},         {"UID", FetchItem::Uid},
      {"INTERNALDATE", FetchItem::InternalDate}, {"RFC822.SIZE", FetchItem::Rfc822Size},
      {"ENVELOPE", FetchItem::Envelope},   {"BODY", FetchItem::Body},
      {"BODYSTRUCTURE", FetchItem::BodyStructure}, {"RFC822", FetchItem::Rfc822},
      {"RFC822.HEADER", FetchItem::Rfc822Header}, {"RFC822.TEXT", FetchItem::Rfc822Text},
  };
  for (const Simple& simple : kSimple)
    if (name == simple.name) {
      FetchItem item;
      item.kind = simple.kind;
      items.push_back(item);
      return true;
    }
  return false;
}

void addKinds(std::vector<FetchItem>& items, std::initializer_list<FetchItem::Kind> kinds) {
  for (FetchItem::Kind kind : kinds) {
    FetchItem item;
    item.kind = kind;
    items.push_back(item);
  }
}

bool needsLiteral(std::string_view text) {
  if (text.size() > 1000) return true;
  for (unsigned char c : text)
    if (c == '\r' || c == '\n' || c == 0 || c >= 0x80) return true;
  return false;
}

// Removes (comments) outside quoted strings.
std::string withoutComments(std::string_view text) {
  std::string out;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      out += c;
      if (c == '\\' && i + 1 < text.size())
        out += text[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (depth > 0) {
      if (c == '\\' && i + 1 < text.size())
        ++i;
      else if (c == '(')
        ++depth;
      else if (c == ')')
        --depth;
      continue;
    }
    if (c == '(') {
      ++depth;
      continue;
    }
    if (c == '"') quoted = true;
    out += c;
  }
  return out;
}

// A display name without its quotes and escapes.
std::string displayName(std::string_view text) {
  const std::string trimmed = TrimBlanks(text);
  std::string out;
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == '\\' && i + 1 < trimmed.size()) {
      out += trimmed[++i];
      continue;
    }
    if (c == '"') continue;
    out += c;
  }
  return TrimBlanks(out);
}

void splitAddress(std::string_view addressText, EnvelopeAddress& address) {
  std::string text = TrimBlanks(addressText);
  // A source route "@a,@b:user@host" keeps its route apart.
  if (!text.empty() && text[0] == '@') {
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
      address.route = text.substr(0, colon);
      text = text.substr(colon + 1);
    }
  }
  const size_t at = text.rfind('@');
  if (at == std::string::npos) {
    address.mailbox = text;
    return;
  }
  address.mailbox = text.substr(0, at);
  address.host = text.substr(at + 1);
}

// One mailbox: "Name <a@b>", "a@b", "a@b (Name)".
bool parseMailbox(std::string_view text, EnvelopeAddress& address) {
  const std::string trimmed = TrimBlanks(text);
  if (trimmed.empty()) return false;
  // The angle bracket outside quotes, if any.
  bool quoted = false;
  size_t open = std::string::npos;
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == '\\' && quoted) {
      ++i;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == '<' && !quoted) {
      open = i;
      break;
    }
  }
  if (open != std::string::npos) {
    const size_t close = trimmed.find('>', open);
    splitAddress(std::string_view(trimmed).substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1),
                 address);
    address.name = displayName(withoutComments(std::string_view(trimmed).substr(0, open)));
    return true;
  }
  // A comment after a bare address is its name.
  const size_t comment = trimmed.find('(');
  if (comment != std::string::npos) {
    const size_t end = trimmed.rfind(')');
    if (end != std::string::npos && end > comment) address.name = displayName(trimmed.substr(comment + 1, end - comment - 1));
  }
  const std::string bare = TrimBlanks(withoutComments(trimmed));
  if (bare.empty()) return false;
  splitAddress(bare, address);
  return true;
}

std::string parameterList(const MimeParameters& parameters) {
  if (parameters.empty()) return "NIL";
  std::string out = "(";
  bool first = true;
  for (const auto& [name, value] : parameters) {
    if (!first) out += ' ';
    first = false;
    out += ImapString(name) + " " + ImapString(value);
  }
  return out + ")";
}

std::string dispositionText(const MimeEntity& entity) {
  if (entity.Disposition.empty()) return "NIL";
  return "(" + ImapString(entity.Disposition) + " " + parameterList(entity.DispositionParameters) + ")";
}

}  // namespace

bool ParseFetchItems(std::string_view text, std::vector<FetchItem>& items) {
  items.clear();
  std::string_view list = text;
  while (!list.empty() && (list.back() == ' ' || list.back() == '\r' || list.back() == '\n')) list.remove_suffix(1);
  while (!list.empty() && list.front() == ' ') list.remove_prefix(1);
  const std::string whole = upperCase(list);
  if (whole == "ALL") {
    addKinds(items, {FetchItem::Flags, FetchItem::InternalDate, FetchItem::Rfc822Size, FetchItem::Envelope});
    return true;
  }
  if (whole == "FAST") {
    addKinds(items, {FetchItem::Flags, FetchItem::InternalDate, FetchItem::Rfc822Size});
    return true;
  }
  if (whole == "FULL") {
    addKinds(items, {FetchItem::Flags, FetchItem::InternalDate, FetchItem::Rfc822Size, FetchItem::Envelope,
                     FetchItem::Body});
    return true;
  }
  bool parenthesised = false;
  if (!list.empty() && list.front() == '(') {
    if (list.back() != ')') return false;
    list = list.substr(1, list.size() - 2);
    parenthesised = true;
  }
  size_t at = 0;
  while (at < list.size()) {
    if (list[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < list.size() && list[end] != ' ' && list[end] != '[' && list[end] != ')' && list[end] != '(') ++end;
    const std::string name = upperCase(list.substr(at, end - at));
    if (name.empty()) return false;
    if (end < list.size() && list[end] == '[') {
      if (name != "BODY" && name != "BODY.PEEK") return false;
      const size_t close = list.find(']', end);
      if (close == std::string_view::npos) return false;
      FetchItem item;
      item.kind = FetchItem::BodySection;
      item.peek = name == "BODY.PEEK";
      item.section = std::string(list.substr(end + 1, close - end - 1));
      end = close + 1;
      if (end < list.size() && list[end] == '<') {
        const size_t greater = list.find('>', end);
        if (greater == std::string_view::npos) return false;
        const std::string_view range = list.substr(end + 1, greater - end - 1);
        const size_t dot = range.find('.');
        if (dot == std::string_view::npos || !parseNumber(range.substr(0, dot), item.partialStart) ||
            !parseNumber(range.substr(dot + 1), item.partialLength) || item.partialLength == 0)
          return false;
        item.partial = true;
        end = greater + 1;
      }
      items.push_back(item);
    } else {
      if (!itemFromName(name, items)) return false;
    }
    if (end < list.size() && list[end] != ' ') return false;
    at = end;
  }
  if (items.empty()) return false;
  return parenthesised || items.size() == 1;
}

std::string ImapString(std::string_view text) {
  if (needsLiteral(text)) return "{" + std::to_string(text.size()) + "}\r\n" + std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  if (text.find_first_of("\"\\") == std::string_view::npos) {
    out.append(text);
  } else {
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string ImapNString(std::string_view text) { return text.empty() ? "NIL" : ImapString(text); }

std::string FormatInternalDate(std::string_view iso) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (iso.size() < 19 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' || iso[13] != ':' || iso[16] != ':') return {};
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (iso[i] < '0' || iso[i] > '9') return {};
  const int month = (iso[5] - '0') * 10 + (iso[6] - '0');
  if (month < 1 || month > 12) return {};
  char out[64];
  std::snprintf(out, sizeof out, "%.2s-%s-%.4s %.2s:%.2s:%.2s +0000", iso.data() + 8, kMonths[month - 1], iso.data(),
                iso.data() + 11, iso.data() + 14, iso.data() + 17);
  return out;
}

std::vector<EnvelopeAddress> ParseAddressList(std::string_view value) {
  std::vector<EnvelopeAddress> addresses;
  std::string current;
  bool quoted = false;
  bool inGroup = false;
  int angle = 0;
  int comment = 0;
  auto flush = [&]() {
    EnvelopeAddress address;
    if (parseMailbox(current, address)) addresses.push_back(address);
    current.clear();
  };
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted || comment > 0) {
      current += c;
      if (c == '\\' && i + 1 < value.size()) {
        current += value[++i];
        continue;
      }
      if (quoted && c == '"') quoted = false;
      if (comment > 0 && c == '(') ++comment;
      if (comment > 0 && c == ')') --comment;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '(') ++comment;
    if (c == '<') ++angle;
    if (c == '>' && angle > 0) --angle;
    if (angle == 0 && c == ':' && !inGroup) {
      EnvelopeAddress group;
      group.groupStart = true;
      group.mailbox = displayName(withoutComments(current));
      addresses.push_back(group);
      current.clear();
      inGroup = true;
      continue;
    }
    if (angle == 0 && (c == ',' || c == ';')) {
      flush();
      if (c == ';' && inGroup) {
        EnvelopeAddress end;
        end.groupEnd = true;
        addresses.push_back(end);
        inGroup = false;
      }
      continue;
    }
    current += c;
  }
  flush();
  if (inGroup) {
    EnvelopeAddress end;
    end.groupEnd = true;
    addresses.push_back(end);
  }
  return addresses;
}

std::string RenderAddressList(std::string_view value) {
  const std::vector<EnvelopeAddress> addresses = ParseAddressList(value);
  if (addresses.empty()) return "NIL";
  std::string out = "(";
  for (const EnvelopeAddress& address : addresses) {
    if (address.groupStart) {
      out += "(NIL NIL " + ImapNString(address.mailbox) + " NIL)";
      continue;
    }
    if (address.groupEnd) {
      out += "(NIL NIL NIL NIL)";
      continue;
    }
    out += "(" + ImapNString(address.name) + " " + ImapNString(address.route) + " " + ImapString(address.mailbox) + " " +
           ImapString(address.host) + ")";
  }
  return out + ")";
}

std::string RenderEnvelope(const EnvelopeFields& f) {
  const std::string from = RenderAddressList(f.From);
  std::string out = "(";
  out += ImapNString(TrimBlanks(f.Date)) + " ";
  out += ImapNString(TrimBlanks(f.Subject)) + " ";
  out += from + " ";
  // Sender and reply-to are the sender's when the message names none.
  out += (f.HasSender && !TrimBlanks(f.Sender).empty() ? RenderAddressList(f.Sender) : from) + " ";
  out += (f.HasReplyTo && !TrimBlanks(f.ReplyTo).empty() ? RenderAddressList(f.ReplyTo) : from) + " ";
  out += RenderAddressList(f.To) + " ";
  out += RenderAddressList(f.Cc) + " ";
  out += RenderAddressList(f.Bcc) + " ";
  out += ImapNString(TrimBlanks(f.InReplyTo)) + " ";
  out += ImapNString(TrimBlanks(f.MessageID));
  return out + ")";
}

std::string RenderBodyStructure(const MimeEntity& e, bool extensible) {
  if (e.Multipart) {
    std::string out = "(";
    for (const MimeEntity& child : e.Children) out += RenderBodyStructure(child, extensible);
    out += " " + ImapString(e.Subtype);
    if (extensible) out += " " + parameterList(e.Parameters) + " " + dispositionText(e) + " " + ImapNString(e.Language);
    return out + ")";
  }
  std::string out = "(";
  if (e.HasContentType) {
    out += ImapString(e.Type) + " " + ImapString(e.Subtype) + " " + parameterList(e.Parameters);
  } else {
    out += "\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\")";
  }
  out += " " + ImapNString(e.ContentID) + " " + ImapNString(e.Description) + " ";
  out += ImapString(e.Encoding.empty() ? std::string("7BIT") : e.Encoding);
  out += " " + std::to_string(e.BodyEnd - e.BodyStart);
  if (e.IsMessageRfc822() && e.Message) {
    out += " " + RenderEnvelope(e.Message->Envelope) + " " + RenderBodyStructure(*e.Message, extensible) + " " +
           std::to_string(e.Lines);
  } else if (e.IsText()) {
    out += " " + std::to_string(e.Lines);
  }
  if (extensible) out += " " + ImapNString(e.Md5) + " " + dispositionText(e) + " " + ImapNString(e.Language);
  return out + ")";
}

}  // namespace zv::imap

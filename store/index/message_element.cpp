// Message index elements: building, the UID and FLAGSTATUS rules, refresh
// and the \RECENT removal.
#include "store/index/message_element.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/search.h"
#include "store/api/flag_set.h"
#include "store/api/message_lines.h"
#include "store/common/exception.h"
#include "store/files/dos_time.h"
#include "store/index/uid_headers.h"
#include "store/xml/node_text.h"
#include "store/xml/xml_text.h"

namespace zv::store {
namespace {

const char* kSource = "MessageElement";

xml::XmlNode* need(xml::XmlNode* node) {
  if (!node) ZV_STORE_RAISE("Not enough memory to build the index element", kSource);
  return node;
}

xml::XmlNode* addChild(xml::XmlDocument* document, xml::XmlNode* element, const char* name, std::string text) {
  xml::XmlNode* child = need(document->AppendChild(element, need(document->CreateElement(name))));
  SetNodeText(child, text.data());
  return child;
}

std::string decimal(long long value) { return std::to_string(value); }

std::string modifiedText(uint32_t modified) { return decimal(static_cast<int32_t>(modified)); }

// The children of a message's element, in their order, as name and text.
// An inserted element has always given the two dates, and the class and
// size, the other way round.
template <typename Add>
void addFields(const MessageSummary& s, bool inserted, Add&& add) {
  if (inserted) add("MODIFIEDDATE", modifiedText(s.Modified));
  add("MESSAGEDATE", s.MessageDate);
  if (!inserted) add("MODIFIEDDATE", modifiedText(s.Modified));
  add("IMPORTANCE", decimal(s.Importance));
  add("FLAGSTATUS", FlagStatusOf(s));
  add("ATTACHMENTS", s.HasAttachments == 1 ? "1" : "0");
  add("FROM", s.From);
  add("TO", s.To);
  add("CC", s.Cc);
  add("SUBJECT", s.Subject);
  add("RECEIVED", s.Received);
  add("READ", decimal(s.Read));
  add("STATE", "0");
  if (inserted) add("SIZE", decimal(s.Size));
  add("CLASS", s.Class);
  if (!inserted) add("SIZE", decimal(s.Size));
}

template <typename Add>
void addMessageFields(const MessageSummary& s, Add&& add) {
  addFields(s, false, add);
}

template <typename Add>
void addInsertedFields(const MessageSummary& s, Add&& add) {
  addFields(s, true, add);
}

// The file's summary for an element: parsed when it can be read. One read
// ahead fills a summary kept by the thread, its texts ended where they end.
struct Parsed {
  std::unique_ptr<MessageSummary> own;
  MessageSummary* summary = nullptr;
  ParseDetails details;
  bool read = false;
};

template <size_t N>
void copyText(char (&field)[N], const std::string& text) {
  size_t length = text.size() < N - 1 ? text.size() : N - 1;
  memcpy(field, text.data(), length);
  field[length] = '\0';
}

// A text field ended within its array, as a copy through textOf and
// copyText leaves it.
template <size_t N>
void endText(char (&field)[N]) {
  field[N - 1] = '\0';
}

template <size_t N>
std::string textOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

MessageSummary* threadSummary() {
  thread_local std::unique_ptr<MessageSummary> summary;
  if (!summary) {
    summary = std::make_unique<MessageSummary>();
    ClearMessageSummary(summary.get());
  }
  return summary.get();
}

// Every text empty, every number as ClearMessageSummary leaves it; the
// bytes after a text's end are not looked at by the parse.
void emptyTexts(MessageSummary* s) {
  s->To[0] = s->Cc[0] = s->From[0] = s->ItemId[0] = s->Received[0] = s->MessageDate[0] = '\0';
  s->Subject[0] = s->Class[0] = s->Flags[0] = '\0';
  s->HasAttachments = s->Read = 0;
  s->Size = s->FolderKey = s->Uid = s->Modified = 0;
  s->Importance = 3;
}

Parsed parseFile(const std::string& folder, const zv::path::DirEntry& file, uint32_t folderKey, int clearFlags,
                 const HeaderAhead* ahead = nullptr) {
  Parsed parsed;
  if (ahead) {
    MessageSummary* s = parsed.summary = threadSummary();
    emptyTexts(s);
    copyText(s->To, ahead->to);
    copyText(s->Cc, ahead->cc);
    copyText(s->From, ahead->from);
    copyText(s->Received, ahead->received);
    copyText(s->MessageDate, ahead->messageDate);
    copyText(s->Subject, ahead->subject);
    copyText(s->Class, ahead->className);
    copyText(s->Flags, ahead->flags);
    snprintf(s->ItemId, sizeof s->ItemId, "%s", file.name.c_str());
    s->FolderKey = folderKey;
    if (ahead->read) {
      s->HasAttachments = ahead->hasAttachments;
      s->Read = ahead->readLine;
      s->Importance = ahead->importance;
      s->Uid = ahead->uid;
      s->Modified = ahead->modified;
    }
    s->Size = static_cast<uint32_t>(file.size);
    parsed.details = ahead->details;
    parsed.read = ahead->read;
    return parsed;
  }
  parsed.own = std::make_unique<MessageSummary>();
  parsed.summary = parsed.own.get();
  ClearMessageSummary(parsed.summary);
  snprintf(parsed.summary->ItemId, sizeof parsed.summary->ItemId, "%s", file.name.c_str());
  parsed.summary->FolderKey = folderKey;
  parsed.read = ParseMessageHeader(zv::path::join(folder, file.name), parsed.summary, clearFlags,
                                   &parsed.details) == 1;
  parsed.summary->Size = static_cast<uint32_t>(file.size);
  return parsed;
}

}  // namespace

void ReadHeaderAhead(const std::string& folder, const zv::path::DirEntry& file, uint32_t folderKey,
                     HeaderAhead* out, int folderFd, bool insertOrder, int openFd) {
  MessageSummary* s = threadSummary();
  emptyTexts(s);
  s->FolderKey = folderKey;
  ParseDetails details;
  const uint32_t modified = DosDateTimeOf(file.modified);
  *out = HeaderAhead{};
  out->read = ParseMessageHeaderStamped(zv::path::join(folder, file.name), modified, s, 0, &details, folderFd,
                                        file.name, openFd) == 1;
  if (!out->read) return;
  out->details = details;
  out->to = textOf(s->To);
  out->cc = textOf(s->Cc);
  out->from = textOf(s->From);
  out->received = textOf(s->Received);
  out->messageDate = textOf(s->MessageDate);
  out->subject = textOf(s->Subject);
  out->className = textOf(s->Class);
  out->flags = textOf(s->Flags);
  out->hasAttachments = s->HasAttachments;
  out->readLine = s->Read;
  out->importance = s->Importance;
  out->uid = s->Uid;
  out->modified = s->Modified;
  // The element's children as the scan would make them from this header,
  // made here, outside the index: the scan only takes them in. The summary
  // read is the one parseFile would fill from this header again; only its
  // size is the listing's.
  s->Size = static_cast<uint32_t>(file.size);
  endText(s->To);
  endText(s->Cc);
  endText(s->From);
  endText(s->Received);
  endText(s->MessageDate);
  endText(s->Subject);
  endText(s->Class);
  endText(s->Flags);
  xml::XmlNode* element = xml::NewFreeElement("ELEMENT");
  out->element.reset(element);
  out->insertOrder = insertOrder;
  if (!element) return;
  // Each text as SetNodeText takes it: to its first NUL, control
  // characters made blanks (copied only when it has any).
  const auto add = [&](const char* name, std::string_view text) {
    if (!element) return;
    text = text.substr(0, text.find('\0'));
    std::string replaced;
    if (std::any_of(text.begin(), text.end(), [](char c) {
          const auto b = static_cast<unsigned char>(c);
          return b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D;
        })) {
      replaced.assign(text);
      ReplaceControlCharacters(replaced.data());
      text = replaced;
    }
    if (!xml::AddFreeTextChild(element, name, text)) element = nullptr;
  };
  if (insertOrder)
    addInsertedFields(*s, add);
  else
    addMessageFields(*s, add);
  if (!element) out->element.reset();
}

std::string FlagStatusOf(const MessageSummary& summary) {
  std::string flags = summary.Flags;
  if (flags.empty()) return "\\RECENT";
  if (summary.Read == 1) {
    if (!StrStrNoCase(flags.c_str(), "\\SEEN")) flags += " \\SEEN";
  } else if (!StrStrNoCase(flags.c_str(), "\\RECENT")) {
    flags += " \\RECENT";
  }
  return flags;
}

bool AssignUid(uint32_t& uid, uint32_t& lastUid, bool keepFromFile) {
  if (keepFromFile) {
    if (uid == 0) {
      uid = ++lastUid;
      return false;
    }
    if (uid > lastUid) {
      uid = ++lastUid;
      return true;
    }
    return false;
  }
  bool hadUid = uid != 0;
  uid = ++lastUid;
  return hadUid;
}

std::string ChildText(const xml::XmlNode* element, const char* name) {
  return xml::NodeText(xml::FirstChildElement(element, name));
}

xml::XmlNode* SetChildText(xml::XmlDocument* document, xml::XmlNode* element, const char* name,
                           const std::string& text, bool appendWhenMissing) {
  xml::XmlNode* child = xml::FirstChildElement(element, name);
  if (!child) {
    if (!appendWhenMissing) return nullptr;
    return addChild(document, element, name, text);
  }
  std::string copy = text;
  SetNodeText(child, copy.data());
  return child;
}

int FillMessageElement(xml::XmlDocument* document, xml::XmlNode* element, const MessageSummary& s) {
  xml::SetAttribute(element, "ID", s.ItemId);
  xml::SetAttribute(element, "UID", decimal(s.Uid));
  addMessageFields(s, [&](const char* name, std::string text) { addChild(document, element, name, std::move(text)); });
  return 1;
}

int AppendMessageElement(xml::XmlDocument* document, xml::XmlNode* root, const std::string& folder,
                         const zv::path::DirEntry& file, bool fresh, uint32_t folderKey, uint32_t& lastUid,
                         AddedElement* added) {
  if (!fresh && document->ElementById(file.name)) return 1;
  return AppendNewMessageElement(document, root, folder, file, fresh, folderKey, lastUid, added);
}

int AppendNewMessageElement(xml::XmlDocument* document, xml::XmlNode* root, const std::string& folder,
                            const zv::path::DirEntry& file, bool fresh, uint32_t folderKey, uint32_t& lastUid,
                            AddedElement* added, const HeaderAhead* ahead) {
  Parsed parsed = parseFile(folder, file, folderKey, 0, ahead);
  if (!parsed.read) return 0;
  MessageSummary& s = *parsed.summary;
  bool rewrite = AssignUid(s.Uid, lastUid, folderKey != 0 && !fresh);
  // Its children made while the header was read ahead, or made now.
  xml::XmlNode* element =
      ahead && !ahead->insertOrder ? document->AdoptFreeElement(ahead->element.release()) : nullptr;
  if (element) {
    xml::SetAttribute(element, "ID", s.ItemId);
    xml::SetAttribute(element, "UID", decimal(s.Uid));
  } else {
    element = need(document->CreateElement("ELEMENT"));
    FillMessageElement(document, element, s);
  }
  need(document->AppendChild(root, element));
  // A fresh index has the private lines stripped right after, so the new
  // UID need not be written first.
  bool written = rewrite && !fresh;
  if (written) WriteUidHeaders(folder, file.name, folderKey, s.Uid, nullptr);
  if (added) {
    added->element = element;
    added->details = parsed.details;
    added->details.uidHeader = parsed.details.uidHeader || written;
    added->fileChanged = written;
  }
  return 1;
}

xml::XmlNode* InsertMessageElement(xml::XmlDocument* document, xml::XmlNode* reference, const std::string& folder,
                                   const zv::path::DirEntry& file, uint32_t folderKey, uint32_t& lastUid,
                                   AddedElement* added, const HeaderAhead* ahead) {
  try {
    Parsed parsed = parseFile(folder, file, folderKey, 0, ahead);
    MessageSummary& s = *parsed.summary;
    bool rewrite = AssignUid(s.Uid, lastUid, folderKey != 0);
    // Its children made while the header was read ahead, or made now.
    const bool made = ahead && ahead->read && ahead->insertOrder && ahead->element;
    xml::XmlNode* element =
        need(made ? document->AdoptFreeElement(ahead->element.release()) : document->CreateElement("ELEMENT"));
    xml::SetAttribute(element, "ID", file.name);
    xml::SetAttribute(element, "UID", decimal(s.Uid));
    xml::InsertBefore(reference, element);
    if (!made)
      addInsertedFields(s, [&](const char* name, std::string text) { addChild(document, element, name, std::move(text)); });
    if (rewrite) WriteUidHeaders(folder, file.name, folderKey, s.Uid, nullptr);
    if (added) {
      added->element = element;
      added->details = parsed.details;
      added->details.uidHeader = parsed.details.uidHeader || rewrite;
      added->fileChanged = rewrite;
    }
    return element;
  } catch (const Exception& error) {
    printf("Error:\nCode = %08lx\nCode meaning = %s\nSource = %s\nError Description = %s\n", 0x8007000EUL,
           "Not enough memory", error.SourceFile().c_str(), error.Message().c_str());
  } catch (...) {
    printf("Unknown error!\n");
  }
  return nullptr;
}

void UpdateElementStamp(xml::XmlDocument* document, xml::XmlNode* element, const std::string& path) {
  zv::path::DirEntry entry;
  if (!zv::path::stat(path, entry)) return;
  SetChildText(document, element, "MODIFIEDDATE", modifiedText(DosDateTimeOf(entry.modified)), true);
  SetChildText(document, element, "SIZE", decimal(static_cast<int64_t>(static_cast<uint32_t>(entry.size))), true);
}

int RefreshMessageElement(xml::XmlDocument* document, xml::XmlNode* element, const std::string& folder,
                          const zv::path::DirEntry& file, uint32_t folderKey, const HeaderAhead* ahead) {
  Parsed parsed = parseFile(folder, file, folderKey, 1, ahead);
  if (!parsed.read) return 0;
  const MessageSummary& s = *parsed.summary;
  SetChildText(document, element, "MESSAGEDATE", s.MessageDate, false);
  SetChildText(document, element, "SUBJECT", s.Subject, false);
  SetChildText(document, element, "RECEIVED", s.Received, false);
  SetChildText(document, element, "MODIFIEDDATE", modifiedText(s.Modified), true);
  SetChildText(document, element, "ATTACHMENTS", s.HasAttachments == 1 ? "1" : "0", true);
  SetChildText(document, element, "READ", decimal(s.Read), true);
  SetChildText(document, element, "SIZE", decimal(s.Size), true);
  return 0;
}

bool RemoveRecentFlagChanged(xml::XmlNode* element) {
  xml::XmlNode* status = xml::FirstChildElement(element, "FLAGSTATUS");
  if (!status) return false;
  std::string flags = xml::NodeText(status);
  if (flags.size() > 1023) flags.resize(1023);
  if (!FlagSet::holds(flags, "\\RECENT")) return false;
  std::string upper = zv::path::upperCase(flags);
  std::string kept;
  for (size_t at = 0; at < flags.size();) {
    if (upper.compare(at, 7, "\\RECENT") == 0) {
      at += 7;
      continue;
    }
    kept += flags[at++];
  }
  SetNodeText(status, kept.data());
  return true;
}

std::string FlagWordsWithoutRecent(std::string_view flags) {
  std::string kept;
  for (size_t at = 0; at < flags.size();) {
    const size_t end = std::min(flags.find(' ', at), flags.size());
    const std::string_view word = flags.substr(at, end - at);
    if (!word.empty() && !(word.size() == 7 && StartsWithNoCase(word, "\\RECENT"))) {
      if (!kept.empty()) kept += ' ';
      kept += word;
    }
    at = end + 1;
  }
  return kept;
}

int RemoveRecentFlag(xml::XmlNode* element) {
  RemoveRecentFlagChanged(element);
  return 1;
}

}  // namespace zv::store

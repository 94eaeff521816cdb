// The sink side of the directory entry operations: opening and selecting
// entries, reading their properties, enumerating a sink and asking it for
// locators.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "providers/interfaces/directory/directory_context.h"
#include "providers/interfaces/directory/directory_entries.h"
#include "providers/interfaces/directory/property_string.h"
#include "providers/interfaces/directory/sink_choice.h"
#include "providers/interfaces/directory/record_text.h"

namespace zv::directory {


namespace {

// A new current locator names another entry, which this thread has not opened.
void makeCurrent(DirectoryThreadContext& context, std::string_view locator) {
  if (locator != context.currentLocator) context.entryOpen = false;
  context.setCurrentLocator(locator);
}

// Select and Open: a locator argument becomes the current one; without one
// and without a current locator, a PROTOCOL element of the properties names
// the sink.
using EntryCall = int (*SinkEntryPoints::*)(const char*, const char*);
int callWithLocator(std::string_view locator, std::string_view properties, EntryCall entryPoint) {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  if (!locator.empty()) makeCurrent(*context, locator);
  std::string protocol = ReadProperty(properties, "PROTOCOL").value_or("");
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context, protocol);
  if (sink == nullptr || sink->*entryPoint == nullptr) return 0;
  std::string locatorText(locator), propertiesText(properties);
  return (sink->*entryPoint)(locatorText.c_str(), propertiesText.c_str());
}

// The text between the first "start" and the next "end" of text (or its end).
std::string_view between(std::string_view text, char start, char end) {
  size_t from = text.find(start);
  if (from == std::string_view::npos) return text;
  std::string_view rest = text.substr(from + 1);
  return rest.substr(0, rest.find(end));
}

// The answer to a built-in property name from the working record; nothing
// for a name the sink must answer.
std::optional<std::string> builtInProperty(const DirectoryRecord& working, std::string_view name) {
  std::string_view mail = FieldText(working.MailAddress);
  if (SameName(name, "POSTOFFICE")) return std::string(FieldText(working.Account));
  if (SameName(name, "DIRECTORYID") || SameName(name, "ZV_ITEM_ID"))
    return std::string(FieldText(working.DirectoryEntryID));
  if (SameName(name, "DLID")) return std::string(FieldText(working.DirectoryLocatorID));
  if (SameName(name, "DISPLAYNAME")) return std::string(FieldText(working.DisplayName));
  if (SameName(name, "EMAIL") || SameName(name, "PR_BNP_Email1Address") || SameName(name, "PR_EMAIL_ADDRESS")) {
    if (mail.empty()) return std::nullopt;
    // The plain address inside the bracketed connector address.
    return std::string(mail.find(':') == std::string_view::npos ? mail : between(mail, ':', ']'));
  }
  if (SameName(name, "PR_ADDRTYPE")) {
    if (!mail.starts_with("[")) return std::string("SMTP");
    return std::string(between(mail, '[', ':'));
  }
  return std::nullopt;
}

int enumerate(int (*SinkEntryPoints::*step)()) {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  if (sink == nullptr || sink->*step == nullptr || (sink->*step)() == 0) return 0;
  if (sink->DirectoryEntry_GetProperty != nullptr) {
    void* value = nullptr;
    int32_t length = 0;
    if (sink->DirectoryEntry_GetProperty(nullptr, "PRS_DLID", &value, &length) > 0 && value != nullptr) {
      const char* text = static_cast<const char*>(value);
      makeCurrent(*context, std::string_view(text, length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0));
      if (sink->DirectoryEntry_FreeProperty != nullptr) sink->DirectoryEntry_FreeProperty(value);
    }
  }
  return 1;
}

}  // namespace

int SelectEntry(std::string_view locator, std::string_view properties) {
  return callWithLocator(locator, properties, &SinkEntryPoints::Directory_SelectEntry);
}

int OpenEntry(std::string_view locator, std::string_view properties) {
  return callWithLocator(locator, properties, &SinkEntryPoints::Directory_OpenEntry);
}

int CloseEntry() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  if (sink == nullptr || sink->Directory_CloseEntry == nullptr) return 0;
  int result = sink->Directory_CloseEntry();
  // A closed entry has to be opened again before the sink reads from it.
  if (result != 0) context->entryOpen = false;
  return result;
}

int GetEntryProperty(std::string_view locator, std::string_view name, void** value, int32_t* length) {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr || value == nullptr || length == nullptr) return 0;

  if (std::optional<std::string> text = builtInProperty(context->working, name)) {
    const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
    if (sink == nullptr || sink->Memory_Allocate == nullptr) return -1;
    int32_t size = static_cast<int32_t>(text->size() + 1);
    void* buffer = sink->Memory_Allocate(size);
    if (buffer == nullptr) return -1;
    std::memcpy(buffer, text->c_str(), text->size() + 1);
    *value = buffer;
    *length = size;
    return 2;
  }

  if (!locator.empty()) {
    makeCurrent(*context, locator);
  } else if (context->currentLocator.empty()) {
    return 0;
  }
  std::string current = context->currentLocator;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  if (sink == nullptr || sink->DirectoryEntry_GetProperty == nullptr) return 0;
  if (!context->entryOpen) {
    if (sink->Directory_OpenEntry == nullptr || sink->Directory_OpenEntry(current.c_str(), "") == 0) return 0;
    context->entryOpen = true;
  }
  std::string nameText(name);
  return sink->DirectoryEntry_GetProperty(current.c_str(), nameText.c_str(), value, length);
}

int FreeEntryProperty(void* value) {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  if (sink == nullptr || sink->DirectoryEntry_FreeProperty == nullptr) return 0;
  return sink->DirectoryEntry_FreeProperty(value);
}

int SinkFindFirstEntry() { return enumerate(&SinkEntryPoints::Directory_FindFirstEntry); }
int SinkFindNextEntry() { return enumerate(&SinkEntryPoints::Directory_FindNextEntry); }

int SinkFindClose() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 1;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  if (sink == nullptr || sink->Directory_FindClose == nullptr) return 1;
  return sink->Directory_FindClose();
}

int GenerateLocatorID(std::span<char> locator, std::string_view properties) {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr || locator.data() == nullptr || locator.empty()) return 0;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  if (sink == nullptr || sink->Generate_DirectoryLocatorID == nullptr) return 0;
  std::string propertiesText(properties);
  // The sink writes a locator field of its own width; the caller gets it
  // only when it fits: a cut locator would name another entry.
  static_assert(sizeof(DirectoryRecord::DirectoryLocatorID) == kLocatorFieldSize);
  char generated[kLocatorFieldSize] = "";
  std::memcpy(generated, locator.data(), std::min(locator.size(), kLocatorFieldSize));
  generated[kLocatorFieldSize - 1] = '\0';
  int result = sink->Generate_DirectoryLocatorID(generated, propertiesText.c_str());
  size_t length = strnlen(generated, kLocatorFieldSize - 1);
  if (length >= locator.size()) {
    locator[0] = '\0';
    return 0;
  }
  std::memcpy(locator.data(), generated, length + 1);
  if (length > 0) makeCurrent(*context, std::string_view(generated, std::min(length, kLocatorWidth - 1)));
  return result;
}

int PropertyType(std::string_view name) {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  if (sink == nullptr || sink->GetPropertyType == nullptr) return 0;
  std::string nameText(name);
  return sink->GetPropertyType(nameText.c_str());
}

}  // namespace zv::directory

// The table side of the directory entry operations: the filter, the working
// record and the property map, and the record operations under them.
#include <cstring>
#include <optional>
#include <string>

#include "common/item_names.h"
#include "providers/interfaces/directory/directory_context.h"
#include "providers/interfaces/directory/directory_entries.h"
#include "providers/interfaces/directory/directory_front.h"
#include "providers/interfaces/directory/property_string.h"
#include "providers/interfaces/directory/sink_choice.h"
#include "providers/interfaces/directory/record_text.h"

namespace zv::directory {


namespace {

constexpr size_t kSinkLocatorSize = 2048;

// Built-in names go into the map in capitals, so that a sink and CreateEntry
// read them whatever case the caller wrote.
std::string mapName(std::string_view name) {
  for (const char* builtIn : {"POSTOFFICE", "DIRECTORYID", "DLID", "DISPLAYNAME", "EMAIL"})
    if (SameName(name, builtIn)) return builtIn;
  return std::string(name);
}

std::string mailAddressFrom(std::string_view value) {
  if (value.empty() || value.starts_with("[")) return std::string(value);
  return "[SMTP:" + std::string(value) + "]";
}

// Searches copy the filter into the working record and make the found
// entry's locator the current one.
template <class Search>
int searchTable(DirectoryThreadContext& context, Search search) {
  context.working = context.filter;
  int result = search(context.working);
  if (result == 1) {
    context.entryOpen = false;
    context.locatorGenerated = false;
    context.setCurrentLocator(FieldText(context.working.DirectoryLocatorID));
  }
  return result;
}

}  // namespace

int ClearFilter() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  ClearRecord(context->filter);
  return 1;
}

int SetFilterProperty(std::string_view name, std::string_view value) {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  DirectoryRecord& filter = context->filter;
  filter.EntryType = -1;
  if (SameName(name, "POSTOFFICE")) {
    SetField(filter.Account, value);
    return 0;
  }
  if (SameName(name, "DIRECTORYID") || SameName(name, "ZV_ITEM_ID"))
    SetField(filter.DirectoryEntryID, value);
  else if (SameName(name, "DLID"))
    SetField(filter.DirectoryLocatorID, value);
  else if (SameName(name, "DISPLAYNAME"))
    SetField(filter.DisplayName, value);
  else if (SameName(name, "EMAIL"))
    SetField(filter.MailAddress, value);
  return 1;
}

int FindFirstEntry() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  context->properties.clear();
  context->entryOpen = false;
  return searchTable(*context, TableFindFirst);
}

int FindNextEntry() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  return searchTable(*context, TableFindNext);
}

int GetEntry() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  context->properties.clear();
  context->entryOpen = false;
  context->locatorGenerated = false;
  context->working = context->filter;
  int result = TableGet(context->working);
  if (result != 1) return result;

  DirectoryRecord& working = context->working;
  if (FieldText(working.DirectoryLocatorID).empty()) {
    context->asRead = working;
    // A locator for this lookup only; the table keeps its record as it is.
    std::string properties = PropertyElement("POSTOFFICE", FieldText(working.Account)) +
                             PropertyElement("DIRECTORYID", FieldText(working.DirectoryEntryID)) +
                             PropertyElement("DISPLAYNAME", FieldText(working.DisplayName)) +
                             PropertyElement("EMAIL", FieldText(working.MailAddress));
    GenerateLocatorID(working.DirectoryLocatorID, properties);
    working.DirectoryLocatorID[sizeof working.DirectoryLocatorID - 1] = '\0';
    context->locatorGenerated = working.DirectoryLocatorID[0] != '\0';
  }
  context->setCurrentLocator(FieldText(working.DirectoryLocatorID));
  if (!context->entryOpen) {
    if (OpenEntry(context->currentLocator, "") == 0) return 0;
    context->entryOpen = true;
  }
  return 1;
}

int CreateEntry() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  if (sink == nullptr || sink->Directory_CreateEntry == nullptr) return 0;
  std::string properties = BuildPropertyString(context->properties);

  std::string id = ReadProperty(properties, "DIRECTORYID").value_or("");
  if (id.empty()) {
    char name[40] = "";
    NewContactFileName(name);
    id = name;
    properties += PropertyElement("DIRECTORYID", id);
  }
  char locator[kSinkLocatorSize] = "";
  sink->Directory_CreateEntry(locator, properties.c_str());
  locator[sizeof locator - 1] = '\0';
  properties += PropertyElement("DLID", locator);

  DirectoryRecord record;
  ClearRecord(record);
  SetField(record.DirectoryEntryID, id);
  SetField(record.Account, ReadProperty(properties, "POSTOFFICE").value_or(""));
  SetField(record.MailAddress, mailAddressFrom(ReadProperty(properties, "EMAIL").value_or("")));
  SetField(record.DisplayName, ReadProperty(properties, "DISPLAYNAME").value_or(""));
  SetField(record.DirectoryLocatorID, locator[0] != '\0' ? std::string(locator)
                                                          : ReadProperty(properties, "DLID").value_or(""));
  record.EntryType = 0;
  if (FieldText(record.Account).empty()) return 0;
  return TableAdd(record);
}

int DeleteEntry() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
  std::string properties = BuildPropertyString(context->properties);
  if (!FieldText(context->working.DirectoryLocatorID).empty() && sink != nullptr &&
      sink->Directory_DeleteEntry != nullptr)
    sink->Directory_DeleteEntry(context->currentLocator.c_str(), properties.c_str());
  context->filter.EntryType = -1;
  SetField(context->filter.DirectoryLocatorID, "");
  return TableRemove(context->filter);
}

int ClearEntry() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  ClearRecord(context->working);
  context->properties.clear();
  context->entryOpen = false;
  context->locatorGenerated = false;
  return 1;
}

int SetEntryProperty(std::string_view locator, std::string_view name, std::string_view value) {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  // The protocol as it stood before this call, for when no locator is current.
  std::string protocol;
  if (context->currentLocator.empty() && locator.empty()) protocol = CurrentProtocol(*context);

  if (SameName(name, "PROTOCOL")) {
    context->protocol.assign(value.substr(0, kProtocolWidth - 1));
  } else {
    ApplyPropertyToRecord(context->working, name, value);
    context->properties[mapName(name)] = std::string(value);
    context->entryOpen = false;
  }
  if (!locator.empty()) {
    if (locator != context->currentLocator) context->locatorGenerated = false;
    context->setCurrentLocator(locator);
  }

  const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context, protocol);
  if (sink == nullptr || sink->DirectoryEntry_SetProperty == nullptr) return 0;
  std::string locatorText(locator), nameText(name), valueText(value);
  return sink->DirectoryEntry_SetProperty(locatorText.c_str(), nameText.c_str(), valueText.c_str());
}

int CommitEntry() {
  DirectoryThreadContext* context = ThreadContext();
  if (context == nullptr) return 0;
  bool located = !context->currentLocator.empty();
  if (located) {
    const SinkEntryPoints* sink = CurrentSinkEntryPoints(*context);
    if (sink != nullptr && sink->DirectoryEntry_Commit != nullptr) sink->DirectoryEntry_Commit();
  }
  DirectoryRecord& filter = context->filter;
  DirectoryRecord& working = context->working;
  filter = working;
  for (const auto& [name, value] : context->properties) ApplyPropertyToRecord(working, name, value);
  if (located) {
    SetField(working.DirectoryLocatorID, context->currentLocator);
    if (context->locatorGenerated) {
      // The table holds the entry without this locator, which it could
      // never match: the entry is matched as it was read, and keeps the
      // locator from now on.
      filter = context->asRead;
    } else {
      SetField(filter.DirectoryLocatorID, context->currentLocator);
      SetField(filter.MailAddress, "");
      SetField(filter.DisplayName, "");
    }
    filter.EntryType = -1;
  } else {
    SetField(filter.DirectoryLocatorID, "");
  }
  int result = TableEdit(filter, working);
  if (result == 1) context->locatorGenerated = false;
  return result;
}

}  // namespace zv::directory

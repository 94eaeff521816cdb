// Binding the directory front's entry functions.
#include "tools/dirmgr/directory_entry_api.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "common/charset.h"
#include "platform/automation/automation_error.h"
#include "platform/loader.h"

namespace zv::dirmgr::entries {

namespace {

// Calls the directory front's functions through pointers looked up by name at run time. Each
// wrapper gets its pointer from bound(), turns its UTF-8 arguments into Windows-1252 and hands the
// front's int back as it is. GetEntryProperty differs: it reads a buffer the front provides,
// converts it and gives it back. The library handle and the pointers are shared by the whole
// process under one lock, which is released before the front itself is called.
constexpr char kLibrary[] = "ZVAIDP.DLL";
constexpr char kSource[] = "zvdirmgr";
// A property whose value is a 32-bit number.
constexpr int kNumberPropertyType = 7;

std::mutex bindingLock;
// Nothing here unloads it; the cached pointers lead into it and would dangle if it went.
zv::loader::LibraryHandle library = nullptr;

// The export, bound on its first call.
template <class Function>
Function bound(Function& slot, const char* name) {
  std::lock_guard lock(bindingLock);
  if (slot != nullptr) return slot;
  // A failed load leaves the handle null and a missing export leaves its slot null, so the next
  // call tries again instead of remembering the failure.
  if (library == nullptr) library = zv::loader::load(kLibrary);
  if (library == nullptr)
    throw automation::AutomationError(automation::kDllLoadFailed, kSource, std::string("File not found: ") + kLibrary);
  // The cast checks nothing. The type given in the ZV_ENTRY list must agree with the export's real
  // signature.
  slot = reinterpret_cast<Function>(zv::loader::symbol(library, name));
  if (slot == nullptr)
    throw automation::AutomationError(automation::kDllEntryPointMissing, kSource,
                                      std::string("Can't find DLL entry point ") + name + " in " + kLibrary);
  return slot;
}

// Makes a slot and an accessor from one name, which is also the text looked up, so it must be
// spelled as the export is. Directory_GetEntry() only returns the pointer; the second pair of
// parentheses in the wrappers makes the call.
#define ZV_ENTRY(name, type)   \
  type name##Slot = nullptr;   \
  type name() { return bound(name##Slot, #name); }

using NoArguments = int (*)();
using NameAndValue = int (*)(const char*, const char*);
using LocatorNameAndValue = int (*)(const char*, const char*, const char*);
using PropertyRead = int (*)(const char*, const char*, void**, int32_t*);
using BufferRelease = int (*)(void*);
using NameOnly = int (*)(const char*);
ZV_ENTRY(Directory_ClearFilter, NoArguments)
ZV_ENTRY(Directory_SetFilterProperty, NameAndValue)
ZV_ENTRY(Directory_GetEntry, NoArguments)
ZV_ENTRY(Directory_CreateEntry, NoArguments)
ZV_ENTRY(Directory_DeleteEntry, NoArguments)
ZV_ENTRY(DirectoryEntry_Clear, NoArguments)
ZV_ENTRY(DirectoryEntry_SetProperty, LocatorNameAndValue)
ZV_ENTRY(DirectoryEntry_GetProperty, PropertyRead)
ZV_ENTRY(DirectoryEntry_FreeProperty, BufferRelease)
ZV_ENTRY(DirectoryEntry_Commit, NoArguments)
ZV_ENTRY(Directory_SinkFindFirstEntry, NoArguments)
ZV_ENTRY(Directory_SinkFindNextEntry, NoArguments)
ZV_ENTRY(Directory_SinkFindClose, NoArguments)
ZV_ENTRY(GetPropertyType, NameOnly)
#undef ZV_ENTRY

std::string ansi(std::string_view utf8) { return Utf8ToWindows1252(utf8); }

}  // namespace

int ClearFilter() { return Directory_ClearFilter()(); }
int SetFilterProperty(std::string_view name, std::string_view value) {
  // The converted strings are temporaries that live until the call returns, which is as long as
  // these pointers are valid.
  return Directory_SetFilterProperty()(ansi(name).c_str(), ansi(value).c_str());
}
int GetEntry() { return Directory_GetEntry()(); }
int CreateEntry() { return Directory_CreateEntry()(); }
int DeleteEntry() { return Directory_DeleteEntry()(); }
int ClearEntry() { return DirectoryEntry_Clear()(); }
int SetProperty(std::string_view locator, std::string_view name, std::string_view value) {
  return DirectoryEntry_SetProperty()(ansi(locator).c_str(), ansi(name).c_str(), ansi(value).c_str());
}
int Commit() { return DirectoryEntry_Commit()(); }
int SinkFindFirstEntry() { return Directory_SinkFindFirstEntry()(); }
int SinkFindNextEntry() { return Directory_SinkFindNextEntry()(); }
int SinkFindClose() { return Directory_SinkFindClose()(); }
int PropertyType(std::string_view name) { return GetPropertyType()(ansi(name).c_str()); }

std::string GetEntryProperty(std::string_view locator, std::string_view name) {
  // Both functions are bound before the read, so a missing release function raises before there is
  // a buffer to lose.
  auto getProperty = DirectoryEntry_GetProperty();
  auto freeProperty = DirectoryEntry_FreeProperty();
  void* value = nullptr;
  int32_t size = 0;
  getProperty(ansi(locator).c_str(), ansi(name).c_str(), &value, &size);
  std::string text;
  // The size of a text counts its closing null: "abc" comes as 4 and three characters are taken,
  // while size 1 is the empty text.
  if (size > 1 && value != nullptr) {
    if (PropertyType(name) == kNumberPropertyType) {
      int32_t number = 0;
      // A number shorter than four bytes reads as 0. memcpy is used because the buffer need not be
      // aligned for an int32_t.
      if (size >= 4) std::memcpy(&number, value, sizeof number);
      text = std::to_string(number);
    } else {
      text = Windows1252ToUtf8(std::string_view(static_cast<const char*>(value), static_cast<size_t>(size - 1)));
    }
  }
  // Also reached for an empty value, whose buffer has to go back to the front as well.
  if (value != nullptr) freeProperty(value);
  return text;
}

}  // namespace zv::dirmgr::entries

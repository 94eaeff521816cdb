// Provisioning address maps into the directory through ZVAIDP's entry
// functions.
#include "providers/interfaces/address_map/directory_provisioning.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string_view>

#include "common/search.h"
#include "platform/loader.h"
#include "platform/names.h"

namespace zv::addressmap {

namespace {

// The entry functions of ZVAIDP this front uses, bound by name.
struct DirectoryFunctions {
  int (*Directory_CreateEntry)() = nullptr;
  int (*Directory_ClearFilter)() = nullptr;
  int (*Directory_SetFilterProperty)(const char* name, const char* value) = nullptr;
  int (*Directory_FindFirstEntry)() = nullptr;
  int (*Directory_FindNextEntry)() = nullptr;
  int (*DirectoryEntry_Clear)() = nullptr;
  int (*Directory_GetEntry)() = nullptr;
  int (*DirectoryEntry_GetProperty)(const char* locator, const char* name, void** value, int32_t* length) = nullptr;
  int (*DirectoryEntry_SetProperty)(const char* locator, const char* name, const char* value) = nullptr;
  int (*DirectoryEntry_FreeProperty)(void* value) = nullptr;
  int (*Directory_DeleteEntry)() = nullptr;

  bool complete() const {
    return Directory_CreateEntry && Directory_ClearFilter && Directory_SetFilterProperty &&
           Directory_FindFirstEntry && DirectoryEntry_Clear && DirectoryEntry_SetProperty && Directory_DeleteEntry;
  }
};

template <class Function>
void bind(zv::loader::LibraryHandle library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(zv::loader::symbol(library, name));
}

// Loaded on first use and kept; a load that fails is tried again next time.
const DirectoryFunctions* directory() {
  static std::mutex mutex;
  static DirectoryFunctions functions;
  static bool bound = false;
  std::lock_guard lock(mutex);
  if (!bound) {
    zv::loader::LibraryHandle library = zv::loader::load("ZVAIDP.DLL");
    if (library == nullptr) return nullptr;
    bind(library, functions.Directory_CreateEntry, "Directory_CreateEntry");
    bind(library, functions.Directory_ClearFilter, "Directory_ClearFilter");
    bind(library, functions.Directory_SetFilterProperty, "Directory_SetFilterProperty");
    bind(library, functions.Directory_FindFirstEntry, "Directory_FindFirstEntry");
    bind(library, functions.Directory_FindNextEntry, "Directory_FindNextEntry");
    bind(library, functions.DirectoryEntry_Clear, "DirectoryEntry_Clear");
    bind(library, functions.Directory_GetEntry, "Directory_GetEntry");
    bind(library, functions.DirectoryEntry_GetProperty, "DirectoryEntry_GetProperty");
    bind(library, functions.DirectoryEntry_SetProperty, "DirectoryEntry_SetProperty");
    bind(library, functions.DirectoryEntry_FreeProperty, "DirectoryEntry_FreeProperty");
    bind(library, functions.Directory_DeleteEntry, "Directory_DeleteEntry");
    bound = true;
  }
  return functions.complete() ? &functions : nullptr;
}

template <size_t N>
std::string fieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

std::string directoryId(const std::string& mailbox) { return "[" + mailbox + "]"; }

// Filters the directory on the map's postoffice and the mailbox's id.
void filterOnEntry(const DirectoryFunctions& dp, const std::string& postoffice, const std::string& mailbox) {
  dp.Directory_ClearFilter();
  dp.Directory_SetFilterProperty("POSTOFFICE", postoffice.c_str());
  dp.Directory_SetFilterProperty("DIRECTORYID", directoryId(mailbox).c_str());
}

}  // namespace

std::optional<std::string> ProvisionedMailbox(const AddressMapRecord& map) {
  std::string destination = fieldText(map.DestinationAddress);
  if (StrStrNoCase(destination.c_str(), "[SF:") == nullptr) return std::nullopt;
  size_t slash = destination.find('/');
  if (slash == std::string::npos) return std::nullopt;
  size_t close = destination.find(']', slash + 1);
  if (close == std::string::npos) return std::nullopt;
  std::string mailbox = destination.substr(slash + 1, close - slash - 1);
  // The mailbox names the entry, which a sink may keep as a file.
  if (!zv::names::isValidComponent(mailbox)) return std::nullopt;
  return mailbox;
}

void ProvisionAddedMap(const AddressMapRecord& map) {
  std::optional<std::string> mailbox = ProvisionedMailbox(map);
  if (!mailbox) return;
  const DirectoryFunctions* dp = directory();
  if (dp == nullptr) return;
  std::string postoffice = fieldText(map.Account);
  filterOnEntry(*dp, postoffice, *mailbox);
  if (dp->Directory_FindFirstEntry() == 1) return;  // another map of the mailbox made it

  dp->DirectoryEntry_Clear();
  dp->DirectoryEntry_SetProperty("", "POSTOFFICE", postoffice.c_str());
  dp->DirectoryEntry_SetProperty("", "DIRECTORYID", directoryId(*mailbox).c_str());
  dp->DirectoryEntry_SetProperty("", "EMAIL", fieldText(map.SourceAddress).c_str());
  dp->DirectoryEntry_SetProperty("", "MAILBOX", mailbox->c_str());
  dp->DirectoryEntry_SetProperty("", "DISPLAYNAME", mailbox->c_str());
  dp->Directory_CreateEntry();
}

void ProvisionRemovedMap(const AddressMapRecord& map, AddressMapGetFunction addressMapGet) {
  std::optional<std::string> mailbox = ProvisionedMailbox(map);
  if (!mailbox) return;
  if (addressMapGet != nullptr) {
    // The entry stays while another map still leads to the mailbox.
    AddressMapRecord remaining{};
    std::copy(std::begin(map.Account), std::end(map.Account), std::begin(remaining.Account));
    std::copy(std::begin(map.DestinationAddress), std::end(map.DestinationAddress),
              std::begin(remaining.DestinationAddress));
    remaining.Status = -1;
    if (addressMapGet(&remaining) == 1) return;
  }
  const DirectoryFunctions* dp = directory();
  if (dp == nullptr) return;
  filterOnEntry(*dp, fieldText(map.Account), *mailbox);
  // Found first, so that the sink deletes this entry and not whatever the
  // thread worked on before.
  if (dp->Directory_FindFirstEntry() != 1) return;
  dp->Directory_DeleteEntry();
}

}  // namespace zv::addressmap

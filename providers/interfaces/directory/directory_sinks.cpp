// Registering and loading the directory sinks.
#include "providers/interfaces/directory/directory_sinks.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/settings/tables/directory_sink.h"
#include "common/settings/tables/directory_sinks.h"
#include "common/settings/tables/root.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::directory {

namespace {

namespace sink = zv::settings::directory_sink;

constexpr std::string_view kSinksKey = zv::settings::directory_sinks::kKey;
// Both widths count a terminator, so a protocol keeps at most 255 characters and a library name
// 1023.
constexpr size_t kProtocolWidth = 256;
constexpr size_t kLibraryWidth = 1024;

// Keyed by protocol name, compared exactly. Built at attach, read-only after.
// Never destroyed, so that the unload at detach finds it whatever order the
// library's static objects go in.
using SinkTable = std::map<std::string, std::unique_ptr<DirectorySink>, std::less<>>;
SinkTable& sinkTable() {
  static SinkTable* table = new SinkTable;
  return *table;
}

// A missing export stores null and does not stop the load. A table returned by entryPoints can
// therefore contain null pointers, and each one needs testing before it is called.
template <class Function>
void bind(zv::loader::LibraryHandle library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(zv::loader::symbol(library, name));
}

}  // namespace

DirectorySink::DirectorySink(std::string protocol, std::string library)
    : protocol_(std::move(protocol)), library_(std::move(library)) {}

// Loads the library on first use and answers from points_ afterwards. Any failure returns null
// with handle_ still unset, so the next call starts over. The result points into this object and
// lives no longer than it does.
const SinkEntryPoints* DirectorySink::entryPoints() {
  std::lock_guard lock(loading_);
  if (handle_ != nullptr) return &points_;
  // The library is a file of the application directory, never a path.
  if (!zv::names::isValidComponent(library_)) return nullptr;
  const std::string applicationDirectory = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (applicationDirectory.empty()) return nullptr;
  zv::loader::LibraryHandle handle = zv::loader::load(zv::path::join(applicationDirectory, library_));
  if (handle == nullptr) return nullptr;
  SinkEntryPoints points;
  bind(handle, points.Generate_DirectoryLocatorID, "Generate_DirectoryLocatorID");
  bind(handle, points.Directory_CreateEntry, "Directory_CreateEntry");
  bind(handle, points.Directory_DeleteEntry, "Directory_DeleteEntry");
  bind(handle, points.Directory_OpenEntry, "Directory_OpenEntry");
  bind(handle, points.Directory_SelectEntry, "Directory_SelectEntry");
  bind(handle, points.Directory_CloseEntry, "Directory_CloseEntry");
  bind(handle, points.GetPropertyType, "GetPropertyType");
  bind(handle, points.DirectoryEntry_GetProperty, "DirectoryEntry_GetProperty");
  bind(handle, points.DirectoryEntry_SetProperty, "DirectoryEntry_SetProperty");
  bind(handle, points.DirectoryEntry_FreeProperty, "DirectoryEntry_FreeProperty");
  bind(handle, points.DirectoryEntry_Commit, "DirectoryEntry_Commit");
  bind(handle, points.Memory_Allocate, "Memory_Allocate");
  bind(handle, points.Directory_FindFirstEntry, "Directory_FindFirstEntry");
  bind(handle, points.Directory_FindNextEntry, "Directory_FindNextEntry");
  bind(handle, points.Directory_FindClose, "Directory_FindClose");
  points_ = points;
  // A set handle_ is what the early return above takes as proof that points_ is filled.
  handle_ = handle;
  return &points_;
}

// Does no harm when nothing is loaded or when called twice. Pointers handed out earlier still
// point at points_, which is now reset, and a later entryPoints call loads the library again.
void DirectorySink::unload() {
  std::lock_guard lock(loading_);
  if (handle_ != nullptr) zv::loader::unload(handle_);
  handle_ = nullptr;
  points_ = SinkEntryPoints{};
}

void RegisterDirectorySinks() {
  auto& table = sinkTable();
  // Comes before the enabled check, so switching sinks off leaves an empty table. It destroys the
  // old sinks, and pointers from FindDirectorySink die with them.
  table.clear();
  if (zv::settings::readNumber(zv::settings::directory_sinks::SinksEnabled) == 0) return;
  for (const std::string& name : zv::reg::subkeys(zv::reg::Hive::LocalMachine, kSinksKey)) {
    // Only a Status of exactly 1 registers a sink; any other number skips the key.
    if (zv::settings::readNumber(sink::Status, name) != 1) continue;
    std::string protocol = name.substr(0, kProtocolWidth - 1);
    // A key without a Library value is still registered, with an empty library name. Nothing is
    // loaded at this stage.
    std::string library = zv::settings::rawText(sink::Library, name).value_or("");
    library.resize(std::min(library.size(), kLibraryWidth - 1));
    // Names that agree in their first 255 characters share one entry, and the later one replaces
    // the earlier.
    table[protocol] = std::make_unique<DirectorySink>(protocol, library);
    printf("Registering provider for protocol:%s\n", protocol.c_str());
  }
  fflush(stdout);
}

// The transparent comparator lets the view be looked up without building a string. Case matters:
// abc does not find ABC. The table keeps ownership of the sink returned.
DirectorySink* FindDirectorySink(std::string_view protocol) {
  auto& table = sinkTable();
  auto found = table.find(protocol);
  return found == table.end() ? nullptr : found->second.get();
}

// Unloads the libraries but keeps the entries, so sink pointers remain valid.
void UnloadDirectorySinks() {
  for (auto& [protocol, sink] : sinkTable()) sink->unload();
}

}  // namespace zv::directory

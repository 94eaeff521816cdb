// The directory entry operations, each on the calling thread's context
// (directory_context.h). An entry lives in two places: a DirectoryRecord in
// its postoffice's directory table (through this front's own record
// operations, so local or remote) and an entry in a directory sink that
// keeps its full property set. A typical caller builds an entry with
// ClearEntry, SetEntryProperty and CreateEntry, or looks one up with
// ClearFilter, SetFilterProperty and FindFirstEntry / GetEntry, then reads
// with GetEntryProperty and writes back with CommitEntry or DeleteEntry.
// Operations that need a sink return 0 without one; those that work on the
// table alone do not need one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zv::directory {

// Filter and table side.
int ClearFilter();
// POSTOFFICE sets the filter's Account and returns 0; the other built-in
// names set their field and, like any other name, return 1. Every call sets
// the filter's EntryType to -1 (any).
int SetFilterProperty(std::string_view name, std::string_view value);
int FindFirstEntry();
int FindNextEntry();
int GetEntry();
int CreateEntry();
int DeleteEntry();
int ClearEntry();
int SetEntryProperty(std::string_view locator, std::string_view name, std::string_view value);
int CommitEntry();

// Sink side.
int SelectEntry(std::string_view locator, std::string_view properties);
int OpenEntry(std::string_view locator, std::string_view properties);
int CloseEntry();
// Built-in names are answered from the working record in a buffer of the
// sink's Memory_Allocate (result 2, -1 when no sink can allocate it).
int GetEntryProperty(std::string_view locator, std::string_view name, void** value, int32_t* length);
int FreeEntryProperty(void* value);
int SinkFindFirstEntry();
int SinkFindNextEntry();
int SinkFindClose();
// The room a sink's locator has: a directory record's DirectoryLocatorID.
inline constexpr size_t kLocatorFieldSize = 2048;
// The sink's locator into locator; 0 with an empty locator when it does not fit.
int GenerateLocatorID(std::span<char> locator, std::string_view properties);
int PropertyType(std::string_view name);

}  // namespace zv::directory

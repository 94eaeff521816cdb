// Each thread's directory entry state: the entry it works on (its locator in
// a sink, and whether the sink has opened it), the protocol it chose, the
// filter record its searches use, the working record (the entry as found,
// got or being built) and the properties set since the last clear.
#pragma once

#include <string>
#include <string_view>

#include "providers/interfaces/directory/directory_records.h"
#include "providers/interfaces/directory/property_string.h"

namespace zv::directory {

inline constexpr size_t kLocatorWidth = 1024;
inline constexpr size_t kProtocolWidth = 256;

struct DirectoryThreadContext {
  DirectoryThreadContext();

  std::string currentLocator;  // empty at start
  bool entryOpen = false;
  // The working record's locator was made by GetEntry for this look-up:
  // the table holds the entry without one, as it was read (asRead).
  bool locatorGenerated = false;
  std::string protocol;  // set with the PROTOCOL property
  DirectoryRecord filter;
  DirectoryRecord working;
  DirectoryRecord asRead;
  PropertyMap properties;

  void setCurrentLocator(std::string_view locator);
};

// The calling thread's context, made on first use; nullptr when it cannot
// be made.
DirectoryThreadContext* ThreadContext() noexcept;

// Empty texts and EntryType 0 (not -1).
void ClearRecord(DirectoryRecord& record);

// Sets the record field a built-in property name stands for (names compared
// without regard to case): POSTOFFICE, DIRECTORYID, DLID, DISPLAYNAME, and
// EMAIL, kept as given when it begins with "[" and as "[SMTP:<value>]"
// otherwise. Any other name sets EntryType to 0.
void ApplyPropertyToRecord(DirectoryRecord& record, std::string_view name, std::string_view value);

bool SameName(std::string_view a, std::string_view b);

}  // namespace zv::directory

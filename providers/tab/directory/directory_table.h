// Each postoffice's directory: POSTOFFICES\<Account>\DIRECTORY.TAB in the
// configuration directory, one line per entry with the columns
// DirectoryEntryID, EntryType, DisplayName, Account, DirectoryLocatorID,
// MailAddress. Every call needs the record's Account (a single path
// component) and returns 0 without a valid one.
//
// Add, Get, Edit and Remove compare every given field exactly (texts without
// regard to case, EntryType unless -1). The finds compare DisplayName and
// MailAddress as patterns (directory_pattern.h); GetLength compares
// DirectoryEntryID and DisplayName as patterns. Add gives a record without
// an id a new "<32 hex digits>.MAI" id, written back into the record.
#pragma once

#include <cstdint>

#include "providers/interfaces/directory/directory_records.h"

namespace zv::dptd {

int DirectoryAdd(DirectoryRecord& record);
int DirectoryEdit(const DirectoryRecord& match, const DirectoryRecord& values);
int DirectoryRemove(const DirectoryRecord& match);
int DirectoryGet(DirectoryRecord& record);
int DirectoryFindFirst(DirectoryRecord& record);
int DirectoryFindNext(DirectoryRecord& record);
// The thread's find cursor: the next find continues after that many lines.
int SetPosition(int32_t position);
// Matching lines of the record's postoffice; 0 without Account, -1 when the
// table cannot be read. Does not wait for a writer.
int GetLength(const DirectoryRecord& record);

}  // namespace zv::dptd

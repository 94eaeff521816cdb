// The directory front's entry functions as the directory manager calls them
// in sink mode: bound by name from ZVAIDP.DLL (a bare name: the application
// directory, then PATH) when each is first called, and kept for the life
// of the program. Names and values cross as Windows-1252 texts; these
// routines take and give UTF-8. A library or entry point that cannot be had
// raises an AutomationError, as a call into a missing library raises a
// run-time error.
#pragma once

#include <string>
#include <string_view>

namespace zv::dirmgr::entries {

int ClearFilter();
int SetFilterProperty(std::string_view name, std::string_view value);
int GetEntry();
int CreateEntry();
int DeleteEntry();
int ClearEntry();
int SetProperty(std::string_view locator, std::string_view name, std::string_view value);
int Commit();
int SinkFindFirstEntry();
int SinkFindNextEntry();
int SinkFindClose();
int PropertyType(std::string_view name);

// One property of the front's entry (an empty locator: its current entry):
// a property of type 7 as the decimal of its 32-bit number, any other as
// its text; "" when it is missing or empty. The front's buffer is released.
std::string GetEntryProperty(std::string_view locator, std::string_view name);

}  // namespace zv::dirmgr::entries

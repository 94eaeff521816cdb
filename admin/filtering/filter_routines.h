// What the filtering extension's snap-in, dialogs, pages and criterion and
// action editors share.
//
// Registry (modConfig):
//   ReadLocalValue             one value of this machine's HKLM\key: a DWORD
//                              as signed decimal text, other data as stored;
//                              "" when the key or value is missing
//   WriteLocalValue            one value of this machine (1 string, 4 DWORD),
//                              the key made when missing; a failure is dropped
//   RequestFilterReload        "Reload" = 1 under the MTA filter plug-in's key
//                              of the administered server: this machine's
//                              registry for "" or "LOCALHOST", else through
//                              the settings object; errors are ignored. The
//                              no-argument form uses the server the snap-in
//                              administers (SetAdministeredHost)
//   GetMTAFilterStatus         non-zero while filtering is on for the server:
//                              "Enabled" of the filters key and then
//                              "Status" of the plug-in's key; 0 on any error
//   GetConfigurationDirectory  "Configuration Directory" of this machine's
//                              registry, "" when missing; the host is unused
//
// Texts (modMain):
//   GetKeyValue                the value behind "<PART>-" up to the next "-"
//                              (case-sensitive); false, value kept, when the
//                              part is missing
//   StripSMTPAddress           a text containing "[SMTP" loses its first six
//                              characters and one trailing "]"; any other text
//                              is returned unchanged
//   SelectListItem             selects the first entry equal to the text; no
//                              match keeps the selection
//   GetXMLElementValue         the text between the first "<TAG>" and the
//                              next "</TAG>" (case-sensitive), "" when either
//                              is missing or nothing lies between
//   CreateGUIDString, PadZeros a new GUID as 32 upper-case hexadecimal digits
//                              (Data1, Data2, Data3, the bytes of Data4)
//
// One stored filter (a scope: postoffice and mailbox both "" for the
// server's own list, the postoffice alone, or both). A FilterEntryID that is
// no single path component is refused before any store call:
//   RemoveFilter               the filter with its criteria and actions; the
//                              result is not reported
//   SetFilterStatus            the new status, every other field and the
//                              position kept; nothing when it is missing
//   ListFilters                the scope's filters in processing order
//   MoveFilter                 stores the filter at a 1-based position; false,
//                              nothing stored, when the filter is gone or the
//                              position lies outside 1..count
// Errors of the object layer (a class that is not registered) reach the
// caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/console/console_messages.h"
#include "platform/console/controls.h"

namespace zv::filtering {

inline constexpr char kMTAFilterKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters\\MTAFILTER";
inline constexpr char kMTAFiltersKey[] = "SOFTWARE\\Zelvane\\Zelvane\\agents\\mta\\filters";
inline constexpr char kMTAFilterStatusKey[] = "SOFTWARE\\Zelvane\\Zelvane\\agents\\mta\\filters\\mtafilter";
inline constexpr char kFilterClass[] = "ZVAOMF.Filter";
inline constexpr char kCriteriaClass[] = "ZVAOMF.Criteria";

std::string ReadLocalValue(const std::string& key, const std::string& valueName);
void WriteLocalValue(const std::string& key, const std::string& valueName, const std::string& data, int32_t type);

void RequestFilterReload();
void RequestFilterReload(const std::string& host);
// The server the no-argument reload request writes to.
void SetAdministeredHost(const std::string& host);
const std::string& AdministeredHost();

int32_t GetMTAFilterStatus(const std::string& host, const zv::console::ShowMessage& show = {});
std::string GetConfigurationDirectory(const std::string& host);

bool GetKeyValue(std::string_view text, std::string_view partName, std::string& value);
std::string StripSMTPAddress(std::string_view text);
void SelectListItem(zv::console::Control& list, std::string_view text);
std::string GetXMLElementValue(std::string_view xml, std::string_view openingTag);
std::string PadZeros(int width, int length);
std::string CreateGUIDString();

struct FilterEntry {
  std::string filterEntryID, criteriaID, actionID, description, note;
  int32_t status = 0;
};

void RemoveFilter(const std::string& filterEntryID, const std::string& postoffice, const std::string& mailbox,
                  const std::string& host);
void SetFilterStatus(const std::string& filterEntryID, int32_t status, const std::string& postoffice,
                     const std::string& mailbox, const std::string& host);
std::vector<FilterEntry> ListFilters(const std::string& postoffice, const std::string& mailbox,
                                     const std::string& host);
bool MoveFilter(const std::string& filterEntryID, int32_t position, int32_t count, const std::string& postoffice,
                const std::string& mailbox, const std::string& host);

}  // namespace zv::filtering

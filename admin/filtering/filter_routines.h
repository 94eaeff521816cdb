// What the filtering extension's snap-in, dialogs, pages and criterion and
// action editors share.
//
//   RequestFilterReload        "Reload" = 1 under the MTA filter plug-in's key
//                              of this machine (also when another server is
//                              administered); errors are ignored
//   GetConfigurationDirectory  "Configuration Directory" of this machine's
//                              registry, "" when missing; the host is unused
//   StripSMTPAddress           a text containing "[SMTP" loses its first six
//                              characters and one trailing "]"; any other text
//                              is returned unchanged
//   SelectListItem             selects the first entry equal to the text; no
//                              match keeps the selection
//   GetXMLElementValue         the text between the first "<TAG>" and the
//                              next "</TAG>" (case-sensitive), "" when either
//                              is missing or nothing lies between
#pragma once

#include <string>
#include <string_view>

#include "platform/console/controls.h"

namespace zv::filtering {

inline constexpr char kMTAFilterKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters\\MTAFILTER";

void RequestFilterReload();
std::string GetConfigurationDirectory(const std::string& host);
std::string StripSMTPAddress(std::string_view text);
void SelectListItem(zv::console::Control& list, std::string_view text);
std::string GetXMLElementValue(std::string_view xml, std::string_view openingTag);

}  // namespace zv::filtering

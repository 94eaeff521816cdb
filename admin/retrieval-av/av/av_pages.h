// The pages of ZVAdminAV's sheets. Each gets a PageContextDictionary whose
// "host" is the server of the Filters node the sheet was opened under (empty
// or missing: this machine); every value a page shows is read and written
// on that server. Pages load on Initialize, mark the sheet changed only for
// the user's edits, write every value they show on apply and then show
// "The changes you have made require a restart of the MTA service before
// they become active." once per page and sheet, when something was edited.
//
//   ppgGeneral   (Filters node)        `Enabled` of the filters key
//   ppgPlugins   (message filter node) MTAFILTER's activity log and scratch
//                                      folder, stored as typed
//   ppgAV        (antivirus row)       the presets (Type 1 subkeys of this
//                                      machine), their Options dialog and
//                                      test, the antivirus activity log
//   ppgBayesian, ppgTraining (Bayesian row) the dictionary, HTML and
//                                      calculation mode; auto-training and
//                                      the honeypot and ham address lists
//
// A remote server's sheet offers nothing that works on this machine: no
// folder or file choice, and on ppgAV no preset list, Options or test (the
// page says why) and no folder check of the log folder.
#pragma once

#include <memory>
#include <string>

#include "platform/console/property_sheet.h"

namespace zv::console::ext {

inline constexpr char kAvLibrary[] = "ZVAdminAV";
inline constexpr char kRestartNotice[] =
    "The changes you have made require a restart of the MTA service before they become active.";

std::unique_ptr<PropertyPage> MakeGeneralPage();
std::unique_ptr<PropertyPage> MakePluginsPage();
std::unique_ptr<PropertyPage> MakeBayesianPage();
std::unique_ptr<PropertyPage> MakeTrainingPage();
std::unique_ptr<PropertyPage> MakeAntivirusPage();

// An entry the address lists take: "*@" and a domain, or an address the
// SMTP extension's check passes; never one holding ",", "[", "]", a blank
// or a control character, which would break the stored list.
bool IsAcceptableListAddress(const std::string& entry);

}  // namespace zv::console::ext

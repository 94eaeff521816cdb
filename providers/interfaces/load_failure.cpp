// The load-failure table of the provider fronts.
#include "providers/interfaces/load_failure.h"

#include <strings.h>

#include "common/event_report.h"
namespace zv::front {
namespace {

constexpr const char kUnableToLoad[] = "Unable to Load Provider DLL\n";

constexpr LoadFailureReport kReports[] = {
    {"ZVAISO.DLL", "Zelvane", EVENTLOG_INFORMATION_TYPE_CODE, ZV_EVENT_GENERAL, "System Option Provider",
     "An error was reported by the System Option Provider when accessing Registry Key %s:%s. Error: %ld", false,
     "An error was reported by the the System Option Provider DLL. LoadLibrary Failed.\n",
     "An error was reported by the System Option Provider. Load Library (%s) Failed. Error: %ld"},
    {"ZVAIAU.DLL", "Zelvane", EVENTLOG_INFORMATION_TYPE_CODE, ZV_EVENT_GENERAL, "Authentication Provider",
     "An error was reported by the Authentication Provider when accessing Registry Key %s:%s. Error: %ld", false,
     kUnableToLoad, nullptr},
    {"ZVAIPO.DLL", "Zelvane", EVENTLOG_INFORMATION_TYPE_CODE, ZV_EVENT_GENERAL, "Postoffice Provider",
     "An error was reported by the Postoffice Provider when accessing Registry Key %s:%s. Error: %ld", false,
     kUnableToLoad, nullptr},
    // The filter front names neither the key nor an error code, and does not
    // try a library when its branch is missing.
    {"ZVAIMF.DLL", "ZV-PR-FILTER-I", EVENTLOG_INFORMATION_TYPE_CODE, ZV_EVENT_DETAIL, "Filter Provider",
     "Unable to Load Provider DLL because registy branch does not exist", true, nullptr,
     "Unable to Load Provider DLL"},
};

// Every other front: a missing provider name simply gives a path that cannot
// be loaded.
constexpr LoadFailureReport kCommonReport = {
    nullptr, "Zelvane", EVENTLOG_INFORMATION_TYPE_CODE, ZV_EVENT_GENERAL, "Provider", nullptr, false, kUnableToLoad,
    nullptr};

}  // namespace

const LoadFailureReport& loadFailureReportFor(std::string_view frontFileName) {
  for (const auto& report : kReports) {
    std::string_view name = report.frontFileName;
    if (name.size() == frontFileName.size() && strncasecmp(name.data(), frontFileName.data(), name.size()) == 0)
      return report;
  }
  return kCommonReport;
}

}  // namespace zv::front

// The transfer agent's filter plug-in: what it loads when the library is
// loaded (settings, report log, the system filter set, the Bayesian and
// antivirus plug-ins when their status asks for them; the DNS library on its
// first look-up), the run of the system filters for each queued message, and
// the release at unload.
// Attach never fails: whatever is missing switches its feature off.
#pragma once

#include <memory>
#include <string>

#include "connectors/filterengine/criteria.h"
#include "connectors/filterengine/filter_plugin.h"
#include "filters/mtafilter/dns_binding.h"
#include "filters/mtafilter/plugin_settings.h"
#include "filters/mtafilter/report_log.h"
#include "filters/mtafilter/uri_check.h"
#include "platform/loader.h"
#include "platform/named_mutex.h"

namespace zv::mtafilter {

struct FilterPluginState {
  int BayesianStatus = 0;  // 0 off, 1 usable, 3 the library or an entry is missing
  zv::loader::LibraryHandle BayesianLibrary = nullptr;
  BayesianPluginCall Initialize = nullptr, Execute = nullptr, CleanUp = nullptr;
  int AntivirusStatus = 0;
  zv::loader::LibraryHandle AntivirusLibrary = nullptr;
  FilterPluginCall ProviderExecute = nullptr;
  DnsBinding Dns;
  bool FilterSetLoaded = false;

  std::string MailRoot, ApplicationDirectory, ConfigurationDirectory, ConnectorRoot, LocalDomainName;
  PluginSettings Settings;
  std::unique_ptr<zv::NamedMutex> LogMutex;
  std::unique_ptr<ReportLog> Log;
  UriCheck Links;
  zv::filters::EngineHostSettings Host;
};

// ReadPluginSettings: the settings, the log mutex, the report log (opened by
// its first line) and the DNS library (loaded by its first look-up).
int ReadPluginSettings(FilterPluginState& state);
// ReleasePluginSettings: the End line, the log file and the log mutex.
int ReleasePluginSettings(FilterPluginState& state);

int AttachPlugin(FilterPluginState& state);
int DetachPlugin(FilterPluginState& state);
// The system filters over <connector>/Inbound/<messageFile>; always 1, the
// result text untouched.
int FilterExecute(FilterPluginState& state, const char* filterName, const char* messageFile, const char* connector,
                  char* result);

}  // namespace zv::mtafilter

/*
 * Builds up and tears down what the plug-in needs around the filter engine, and runs the system
 * filters for one queued item. AttachPlugin reads the settings and prepares the log first, loads
 * the filter set and the optional plug-ins next, and last binds them as callbacks in state.Host.
 * FilterExecute checks the two names and hands Host to the engine. DetachPlugin drops the
 * callbacks before the libraries they call into, and the DNS library before the log. The callbacks
 * keep raw pointers into the state, so it must stay at one address while attached.
 */
#include "filters/mtafilter/filter_plugin_state.h"

#include <cstdio>
#include <ctime>

#include "common/settings/tables/connectors.h"
#include "common/settings/tables/mtafilter_counters.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "connectors/filterengine/filter_definitions.h"
#include "connectors/filterengine/filter_runs.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/statistics.h"

using namespace zv::runtime;

namespace zv::mtafilter {
namespace {

namespace counters = zv::settings::mtafilter_counters;
namespace root = zv::settings::root;
using zv::settings::readNumber;
using zv::settings::readText;

void setCounter(const zv::settings::Setting& counter, uint32_t value) {
  SetStatisticCounter(zv::settings::keyOf(counter).c_str(), std::string(counter.name).c_str(), value);
}

constexpr size_t kRunResultSize = 2048;

// The report log of the loaded plug-in, for the framework's own diagnostics.
ReportLog* frameworkLog = nullptr;

// A free function carries no state, so it finds the log through frameworkLog; text that comes in
// while no log is set is dropped.
void writeFrameworkText(const char* text) {
  if (frameworkLog != nullptr && text != nullptr) frameworkLog->WriteDebugLog(text);
}

void say(const char* text) {
  std::fputs(text, stdout);
  // Flushed at once, since stdout into a pipe or file is fully buffered and the line would
  // otherwise appear late.
  std::fflush(stdout);
}

// A name for the report line: control characters shown as "?".
std::string printable(const char* text) {
  std::string shown = text != nullptr ? std::string(text).substr(0, 255) : std::string("(none)");
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

zv::loader::LibraryHandle loadPlugin(const std::string& folder, const char* name) {
  return folder.empty() ? nullptr : zv::loader::load(zv::path::join(folder, name), {}, zv::loader::Binding::Lazy);
}

template <class Entry>
Entry entryOf(zv::loader::LibraryHandle library, const char* name) {
  return reinterpret_cast<Entry>(zv::loader::symbol(library, name));
}

void attachBayesian(FilterPluginState& state) {
  state.BayesianStatus = static_cast<int>(readNumber(filterKey::BayesianFilteringStatus));
  const uint32_t loadMode = readNumber(filterKey::BayesianFilteringLoadMode);
  // A status of 0 leaves before the library is loaded and before the counters below are reset.
  if (state.BayesianStatus == 0) return;
  state.BayesianLibrary = loadPlugin(state.ApplicationDirectory, "ZVFLTBAYES.DLL");
  if (state.BayesianLibrary != nullptr) {
    say("Bayesian Filter Loading Library..\n");
    say("Bayesian Filter - Loading Dictionary..\n");
    state.Initialize = entryOf<BayesianPluginCall>(state.BayesianLibrary, "Initialize");
    state.Execute = entryOf<BayesianPluginCall>(state.BayesianLibrary, "Execute");
    state.CleanUp = entryOf<BayesianPluginCall>(state.BayesianLibrary, "CleanUp");
    if (state.Initialize == nullptr || state.Execute == nullptr || state.CleanUp == nullptr) {
      state.BayesianStatus = 3;
      if (loadMode != 0) say("Bayesian Filter - Loading Failed.\n");
    } else if (loadMode != 0) {
      // Only a load mode other than 0 comes here; with 0, Initialize is not called and
      // BayesianStatus keeps the configured number.
      say("Bayesian Filter - Loading Complete.\n");
      char buffer[1024] = "";
      int length = sizeof buffer;
      state.Initialize("", 0, buffer, &length);
      state.BayesianStatus = 1;
    }
  } else {
    say("Bayesian Filter - Unable to locate Filter Provider.\n");
    state.BayesianStatus = 3;
  }
  // Reset at each attach with the filter switched on, even when no library was found.
  setCounter(counters::BayesianDetections, 0);
  setCounter(counters::BayesianTotalScans, 0);
  setCounter(counters::ServiceStart, static_cast<uint32_t>(std::time(nullptr)));
}

void attachAntivirus(FilterPluginState& state) {
  state.AntivirusStatus = static_cast<int>(readNumber(filterKey::AntivirusStatus));
  if (state.AntivirusStatus == 0) return;
  state.AntivirusLibrary = loadPlugin(state.ApplicationDirectory, "ZVAVGEN.DLL");
  if (state.AntivirusLibrary != nullptr) {
    say("Antivirus Loading Library..\n");
    // A missing entry or library does not change AntivirusStatus; it shows in
    // Host.AntivirusProvider, which then stays empty.
    state.ProviderExecute = entryOf<FilterPluginCall>(state.AntivirusLibrary, "ProviderExecute");
  } else {
    say("Antivirus Loading - Unable to locate Filter Provider.\n");
  }
  setCounter(counters::AntivirusDetected, 0);
  setCounter(counters::AntivirusTotalScans, 0);
}

// The engine's host settings over what attach bound.
void bindEngineHost(FilterPluginState& state) {
  zv::filters::EngineHostSettings& host = state.Host;
  host.BayesianEnabled = state.BayesianStatus;
  if (state.Execute != nullptr) {
    // The function pointer is captured by value and points into the loaded library, so Host must
    // be emptied before that library is unloaded.
    BayesianPluginCall execute = state.Execute;
    host.BayesianScorer = [execute](const char* request, int length, char* result, int* resultLength) {
      return execute(request, length, result, resultLength);
    };
  }
  host.AntivirusEnabled = state.AntivirusStatus;
  if (state.ProviderExecute != nullptr) {
    FilterPluginCall provider = state.ProviderExecute;
    host.AntivirusProvider = [provider](const char* caller, const char* item, const char* connector, char* result) {
      return provider(caller, item, connector, result);
    };
  }
  host.ScriptTokenSubstitution = state.Settings.ScriptLiteralMode != 0 ? 1 : 0;
  host.ScriptMessageMode = static_cast<int>(state.Settings.DebugStatus);
  // Just the value 1 switches statistics on; 2, for example, gives 0 here, whereas
  // ScriptLiteralMode above takes anything but 0 as on.
  host.UpdateStatistics = state.Settings.UpdateStatistics == 1 ? 1 : 0;
  host.LocalDomainName = state.LocalDomainName;
  host.MailRootDirectory = state.MailRoot;
  // A raw pointer, so the log must exist before binding; ReadPluginSettings makes it at the start
  // of AttachPlugin.
  ReportLog* log = state.Log.get();
  host.DebugLog = [log](std::string_view text) { log->WriteDebugLog(text); };

  state.Links.MaxChecks = state.Settings.URISBLMaxChecks;
  const DnsBinding* dns = &state.Dns;
  state.Links.Lookup = [dns](const char* name, const char* address, char* response, char* listName) {
    return dns->HasORBDBEntry(name, address, response, listName);
  };
  state.Links.Resolve = ResolveHostAddress;
  state.Links.Log = host.DebugLog;
  const UriCheck* links = &state.Links;
  host.BodyLineLinkCheck = [links](const MessageContext& message, std::string_view line, int& lookups,
                                   std::string& listName) {
    return CheckBodyLineLinks(*links, zv::queue::FieldText(message.MessageID), lookups, line, listName);
  };
}

}  // namespace

int ReadPluginSettings(FilterPluginState& state) {
  state.Settings = ReadPluginSettingValues();
  state.LogMutex = std::make_unique<zv::NamedMutex>(kLogMutexName);
  state.Log = std::make_unique<ReportLog>(state.Settings.ActivityLogDirectory, [] { return GetActivityLogEnabled(); },
                                          kLogMutexName);
  state.Log->setDnsLevelLimit(state.Settings.DebugLoggingLevel);
  state.Log->openOnFirstWrite();
  frameworkLog = state.Log.get();
  SetFrameworkDebugLogWriter(&writeFrameworkText);
  state.ApplicationDirectory = readText(root::ApplicationDirectory);
  // The log's address goes in twice, as context and as userData; DNSLogCallback turns context back
  // into the ReportLog. The mutex address is not 0 here, so InstallLoggingCallback does not return
  // early on it.
  state.Dns.LoadDNSLibraryOnFirstUse(state.ApplicationDirectory, state.Settings.DnsServerList,
                                     reinterpret_cast<intptr_t>(state.Log.get()), &DNSLogCallback,
                                     reinterpret_cast<intptr_t>(state.Log.get()),
                                     reinterpret_cast<intptr_t>(state.LogMutex.get()));
  return 1;
}

int ReleasePluginSettings(FilterPluginState& state) {
  if (state.Log) state.Log->close();
  // Taken back only when it still points at this state's log, so releasing one state does not
  // silence another.
  if (frameworkLog == state.Log.get()) {
    SetFrameworkDebugLogWriter(nullptr);
    frameworkLog = nullptr;
  }
  state.LogMutex.reset();
  return 1;
}

int AttachPlugin(FilterPluginState& state) {
  ReadPluginSettings(state);
  state.MailRoot = readText(root::MailRoot);
  state.ConnectorRoot = readText(zv::settings::connectors::ConnectorRootDirectory);
  state.ApplicationDirectory = readText(root::ApplicationDirectory);
  state.ConfigurationDirectory = readText(root::ConfigurationDirectory);
  state.LocalDomainName = readText(zv::settings::smtp::LocalDomainName);
  // The flag keeps a second attach without a detach from loading the set again.
  if (!state.FilterSetLoaded) {
    zv::filters::LoadSystemFilterSet(state.ConfigurationDirectory);
    state.FilterSetLoaded = true;
  }
  attachBayesian(state);
  attachAntivirus(state);
  // Last, because it copies the statuses and entry pointers that the two calls above have set.
  bindEngineHost(state);
  return 1;
}

int DetachPlugin(FilterPluginState& state) {
  zv::filters::ReleaseSystemFilterSet();
  state.FilterSetLoaded = false;
  state.Host = {};
  if (state.BayesianLibrary != nullptr) {
    // CleanUp runs whenever the entry exists, also after load mode 0, where Initialize was not
    // called.
    if (state.CleanUp != nullptr) {
      char buffer[1024] = "";
      int length = sizeof buffer;
      state.CleanUp("", 0, buffer, &length);
    }
    zv::loader::unload(state.BayesianLibrary);
    state.BayesianLibrary = nullptr;
    state.Initialize = state.Execute = state.CleanUp = nullptr;
  }
  if (state.AntivirusLibrary != nullptr) {
    zv::loader::unload(state.AntivirusLibrary);
    state.AntivirusLibrary = nullptr;
    state.ProviderExecute = nullptr;
  }
  // The DNS library holds the log callback: it goes before the log does.
  state.Dns.Unload();
  ReleasePluginSettings(state);
  return 1;
}

int FilterExecute(FilterPluginState& state, const char* filterName, const char* messageFile, const char* connector,
                  char* result) {
  (void)filterName;
  (void)result;
  const std::string item = messageFile != nullptr ? messageFile : "";
  const std::string queue = connector != nullptr ? connector : "";
  // Both become path components below the connector root.
  if (!zv::names::isValidComponent(item) || !zv::names::isValidComponent(queue)) {
    // Log is null when attaching ended early with an exception before the log was made.
    if (state.Log)
      state.Log->WriteDebugLog("FilterExecute: message " + printable(messageFile) + " of connector " +
                               printable(connector) + " is not a plain file name; not filtered\n");
    // The caller gets the same 1 as after a run; the refusal shows in the report alone.
    return 1;
  }
  std::string runResult;
  runResult.reserve(kRunResultSize);
  zv::filters::RunSystemFilters(state.Host, queue, item, runResult);
  return 1;
}

}  // namespace zv::mtafilter

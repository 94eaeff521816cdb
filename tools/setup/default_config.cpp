#include "tools/setup/default_config.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "common/settings/catalog.h"
#include "common/settings/tables/address_map_area.h"
#include "common/settings/tables/address_map_backend.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/authentication_backend.h"
#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/content_filter.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/directory_area.h"
#include "common/settings/tables/directory_backend.h"
#include "common/settings/tables/directory_sink.h"
#include "common/settings/tables/filter_area.h"
#include "common/settings/tables/filter_backend.h"
#include "common/settings/tables/list_backend.h"
#include "common/settings/tables/list_connector.h"
#include "common/settings/tables/mtafilter.h"
#include "common/settings/tables/pop_access_backend.h"
#include "common/settings/tables/postoffice_backend.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/retrieval_backend.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/server_area.h"
#include "common/settings/tables/server_backend.h"
#include "common/settings/tables/smtp.h"
#include "common/settings/tables/smtp_backend.h"
#include "common/settings/tables/system_area.h"
#include "common/settings/tables/system_backend.h"
#include "common/settings/tables/webmail_component.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resolver.h"
#include "tools/setup/self_signed.h"
#include "tools/setup/start_services.h"

namespace zv::setup {
namespace {

namespace settings = zv::settings;
using settings::Setting;

// The provider every configuration area starts on, and the backend of it
// each area's backend table names, written at the area's key as the
// configuration spells it.
constexpr std::string_view kTabDelimited = "Tab Delimited";
struct TabBackend {
  const Setting& currentProvider;  // the area's
  std::string_view areaSubkey;     // where the area's key has stars
  const Setting& providerDll;
  const char* library;
};
const TabBackend kTabBackends[] = {
    {settings::system_area::CurrentProvider, {}, settings::system_backend::ProviderDLL, "ZVAISOTD.DLL"},
    {settings::configuration_area::CurrentProvider, "Connectors\\SF", settings::postoffice_backend::ProviderDLL,
     "ZVAIPOTD.DLL"},
    {settings::authentication::CurrentProvider, {}, settings::authentication_backend::ProviderDLL, "ZVAIAUTD.DLL"},
    {settings::address_map_area::CurrentProvider, {}, settings::address_map_backend::ProviderDLL, "ZVAIAMTD.DLL"},
    {settings::configuration_area::CurrentProvider, "Connectors\\SMTP", settings::smtp_backend::ProviderDLL,
     "ZVAISMTD.DLL"},
    {settings::server_area::CurrentProvider, {}, settings::server_backend::ProviderDLL, "ZVAISVTD.DLL"},
    {settings::configuration_area::CurrentProvider, "Services\\POP", settings::pop_access_backend::ProviderDLL,
     "ZVAIPSTD.DLL"},
    {settings::configuration_area::CurrentProvider, "Connectors\\LS", settings::list_backend::ProviderDLL,
     "ZVAILSTD.DLL"},
    {settings::directory_area::CurrentProvider, {}, settings::directory_backend::ProviderDLL, "ZVAIDPTD.DLL"},
    {settings::filter_area::CurrentProvider, {}, settings::filter_backend::ProviderDLL, "ZVAIMFTD.DLL"},
    {settings::configuration_area::CurrentProvider, "Connectors\\POP", settings::retrieval_backend::ProviderDLL,
     "ZVAIPCTD.DLL"},
};

// The keys a table with stars stands for in the configuration: the five
// services' configuration areas. A table with stars not listed here has no
// value the configuration writes.
struct TableInstances {
  const settings::Table& table;
  std::vector<std::string_view> subkeys;
};
const TableInstances kInstances[] = {
    {settings::configuration_area::kTable,
     {"Connectors\\SF", "Connectors\\SMTP", "Services\\POP", "Connectors\\LS", "Connectors\\POP"}},
};

std::vector<std::string_view> subkeysOf(const settings::Table& table) {
  for (const TableInstances& instances : kInstances)
    if (&instances.table == &table) return instances.subkeys;
  if (table.key.find('*') != std::string_view::npos) return {};
  return {std::string_view{}};
}

class Defaults {
 public:
  explicit Defaults(SetupReport& report) : report_(report) {}

  void folder(const std::string& path) {
    if (!path::exists(path)) {
      path::createDirectories(path);
      report_.created.push_back("folder " + path);
    }
  }

  // Sets a value only when it is missing.
  void number(const Setting& setting, uint32_t value, std::string_view subkey = {}) {
    if (!settings::rawText(setting, subkey)) {
      settings::writeNumber(setting, value, subkey);
      created(setting, subkey);
    }
  }

  void text(const Setting& setting, std::string_view value, std::string_view subkey = {}) {
    if (!settings::rawText(setting, subkey)) {
      settings::writeText(setting, value, subkey);
      created(setting, subkey);
    }
  }

  // The value the declaration gives the configuration.
  void declared(const Setting& setting, std::string_view subkey) {
    if (setting.kind == settings::Kind::Number)
      number(setting, setting.setupNumber, subkey);
    else
      text(setting, setting.setupText, subkey);
  }

 private:
  void created(const Setting& setting, std::string_view subkey) {
    report_.created.push_back("HKLM\\" + settings::keyOf(setting, subkey) + " " + std::string(setting.name));
  }

  SetupReport& report_;
};

// The ClamAV presets: the suite's daemon client zvclamdscan against the
// clamd of this installation (its configuration and socket under the home;
// the file goes to clamd as a descriptor, and a scan costs milliseconds),
// and the command-line scanner, which loads every signature for each scan.
// Both start disabled; their scanner entries in the program folder run the
// programs. ClamAV's own client clamdscan gets an entry too, for a preset
// an administrator points at it.
struct ScannerPreset {
  const char* name;         // nullptr: an entry without a preset
  const char* programName;
  const char* programInfo;
  const char* entry;        // the file in the program folder
  const char* program;      // what it runs; relative: the application folder's, copied
  const char* options;      // before the file to scan
};
constexpr ScannerPreset kScannerPresets[] = {
    {"ClamAV", "ClamAV (daemon client zvclamdscan)",
     "Scans each attachment through the clamd of this installation (started by the run command; its signatures "
     "come from freshclam), handing it the file as a descriptor.",
     "zvclamdscan", "zvclamdscan", "--no-summary --stdout"},
    {"ClamAV-Scan", "ClamAV (command-line scanner clamscan)",
     "Scans each attachment with clamscan, which loads all signatures for every scan: seconds per message.",
     "clamscan", "/usr/bin/clamscan", "--no-summary --stdout"},
    {nullptr, nullptr, nullptr, "clamdscan", "/usr/bin/clamdscan", nullptr},
};

// A scanner entry: a small script that runs an installed program, or a
// copy of the suite's own (a script around it would start a shell for
// every attachment). It is made once; an administrator may replace it.
void scannerEntry(SetupReport& report, const std::string& programs, const std::string& appDirectory,
                  const ScannerPreset& preset) {
  const std::string path = path::join(programs, preset.entry);
  if (path::exists(path)) return;
  bool made;
  if (preset.program[0] == '/') {
    made = path::writeFileNew(path, std::string("#!/bin/sh\n# The virus scanner of the antivirus presets.\nexec ") +
                                        preset.program + " \"$@\"\n");
  } else {
    made = path::copyFile(path::join(appDirectory, preset.program), path, true);
  }
  if (made && ::chmod(path.c_str(), 0755) == 0) report.created.push_back("file " + path);
}

void contentFilterDefaults(Defaults& d, SetupReport& report, const std::string& home, const std::string& logs,
                           const std::string& programs, const std::string& appDirectory) {
  namespace mta = settings::mtafilter;
  namespace filters = settings::content_filters;
  namespace preset = settings::content_filter;
  const std::string scratch = path::join(home, "scratch");
  const std::string quarantine = path::join(home, "quarantine");
  const std::string bayes = path::join(home, "bayes");
  for (const std::string& folder : {scratch, quarantine, path::join(quarantine, "Inbound/Messages"), bayes})
    d.folder(folder);
  // Filtering stays off until the administrator switches it on; the
  // folders and report logs are ready for it.
  d.number(filters::Enabled, 0);
  d.number(filters::ActivityLogEnabled, 1);
  d.text(filters::ActivityLogDirectory, logs);
  d.text(settings::root::QuarantineDirectory, quarantine);
  d.number(mta::ActivityLogEnabled, 1);
  d.text(mta::ActivityLogDirectory, logs);
  d.text(preset::AntivirusScratchDirectory, scratch, "MTAFILTER");
  d.number(mta::AntivirusStatus, 0);
  d.number(mta::BayesianFilteringStatus, 0);
  d.number(mta::BayesianFilteringLoadMode, 1);
  d.text(mta::BayesianFilteringDefaultDictionary, path::join(bayes, "dictionary.tab"));
  // No DNS blacklist is named for links yet.
  d.number(mta::PerformSBLRBL, 0);
  const std::string clamdConfig = path::join(home, "clamav/clamd.conf");
  std::string order = "MTAFILTER";
  for (const ScannerPreset& p : kScannerPresets) {
    scannerEntry(report, programs, appDirectory, p);
    if (p.name == nullptr) continue;
    std::string options = p.options;
    if (std::string_view(p.entry) == "zvclamdscan") options = "--config-file=" + clamdConfig + " " + options;
    const std::string parameters = "[AGENT] " + options + " [FILENAME]";
    const std::string defaults = std::string(p.name) + "\\Default";
    d.number(preset::Type, 1, p.name);
    d.number(preset::Status, 0, p.name);
    d.text(preset::ProgramName, p.programName, p.name);
    d.text(preset::ProgramInfo, p.programInfo, p.name);
    d.text(preset::AntivirusAgent, p.entry, p.name);
    d.text(preset::AntivirusParameters, parameters, p.name);
    d.number(preset::ExitCodeEnabled, 1, p.name);
    d.text(preset::ExitCodes, "1", p.name);
    d.number(preset::ExitCodesErrorInclusive, 1, p.name);
    d.number(preset::ParseResultStatus, 1, p.name);
    d.text(preset::ParseResultMask, ": || FOUND", p.name);
    d.text(preset::AntivirusScratchDirectory, scratch, p.name);
    d.number(preset::MessageHandling, 2, p.name);
    d.text(preset::AntivirusAgent, p.entry, defaults);
    d.text(preset::AntivirusParameters, parameters, defaults);
    d.text(preset::ExitCodes, "1", defaults);
    d.number(preset::ExitCodeEnabled, 1, defaults);
    order += std::string(",") + p.name;
  }
  d.text(filters::ProcessingOrder, order);
}

}  // namespace

bool createDefaultConfiguration(const SetupOptions& options, SetupReport& report, std::string& error) {
  namespace root = settings::root;
  if (options.home.empty() || options.home[0] != '/') {
    error = "the installation folder must be an absolute path";
    return false;
  }
  Defaults d(report);
  const std::string home = options.home;
  const std::string config = path::join(home, "config");
  const std::string data = path::join(home, "data");
  const std::string mailRoot = path::join(data, "POSTOFFICES");
  const std::string queues = path::join(home, "queues");
  const std::string logs = path::join(home, "logs");
  for (const std::string& f : {home, path::join(home, "registry"), config, data, mailRoot, queues, logs,
                               path::join(home, "run"), path::join(home, "certs")}) {
    d.folder(f);
  }
  if (!path::exists(home)) {
    error = "cannot create " + home;
    return false;
  }
  // An empty address map, so that the first look-up finds a table rather
  // than writing an error event for a missing one.
  const std::string addressMaps = path::join(config, "ADDRESS-MAP.TAB");
  if (!path::exists(addressMaps) && !path::writeFileAtomic(addressMaps, "")) {
    error = "cannot create " + addressMaps;
    return false;
  }

  // Application Directory always follows the build that runs the setup.
  settings::writeText(root::ApplicationDirectory, options.appDirectory);
  d.text(root::ConfigurationDirectory, config);
  d.text(root::DataDirectory, data);
  d.text(root::MailRoot, mailRoot);
  d.text(root::ActivityLogDirectory, logs);
  d.text(settings::connectors::ConnectorRootDirectory, queues);
  // The postoffice front and the POP retrieval tables read the mail root
  // here, not under the root key.
  d.text(settings::postoffice_connector::MailRootDirectory, mailRoot);

  // Every configuration area starts on the tab-delimited backends (the
  // areas' Current Provider is a declared value of the configuration).
  for (const TabBackend& backend : kTabBackends) {
    const std::string key =
        settings::keyOf(backend.currentProvider, backend.areaSubkey) + "\\" + std::string(kTabDelimited);
    d.text(settings::relocated(backend.providerDll, key), backend.library);
  }
  // The VCF directory sink keeps each directory entry's contact card; the
  // entry functions and the directory manager use it once an administrator
  // sets Sinks Enabled to 1.
  d.text(settings::directory_sink::Library, "ZVDSVCF.DLL", "VCF");
  d.number(settings::directory_sink::Status, 1, "VCF");

  // What the declarations give the configuration (their ZV_SETUP column):
  // the services on loopback with their ports written out and their
  // alternate ports on TLS with the self-signed certificate, a bound on the
  // connections each serves at once, the login lock-out, a default
  // installation that delivers at full speed and tells IDLE sessions at
  // once, the console's rules run at delivery, and the connectors' polls.
  // The services' names are written with their programs.
  for (const settings::Table* table : settings::allTables())
    for (const Setting* setting : *table)
      if (setting->hasSetup && !isRegisteredServiceName(*setting))
        for (std::string_view subkey : subkeysOf(*table)) d.declared(*setting, subkey);

  // The name the suite gives itself in HELO, Received lines and its
  // notices' addresses: the machine's.
  d.text(settings::smtp::LocalDomainName, net::thisMachineName());

  // Programs that settings name (drop events, filter actions, scanners) run
  // only from this folder; it belongs to whoever runs the setup (root on a
  // real installation) and nobody else may write to it.
  const std::string programs = path::join(home, "programs");
  d.folder(programs);
  ::chmod(programs.c_str(), 0755);
  contentFilterDefaults(d, report, home, logs, programs, options.appDirectory);

  // Subscription confirmation codes keyed by a secret of this installation,
  // so that nobody can forge one for another address.
  {
    unsigned char bytes[32];
    if (getrandom(bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes)) {
      std::string key;
      char hex[3];
      for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        key += hex;
      }
      d.text(settings::list_connector::ConfirmationCodeKey, key);
    }
  }

  // Web pages may attach only files placed in the installation's attachment
  // folders: one per mailbox, and a shared one for pages that name none.
  const std::string attachments = path::join(home, "attachments");
  d.folder(attachments);
  d.folder(path::join(attachments, "shared"));
  d.text(settings::webmail_component::AttachmentPath, attachments + "/%POSTOFFICE%/%MAILBOX%");
  d.text(settings::webmail_component::DefaultAttachmentPath, path::join(attachments, "shared"));

  bool certCreated = false;
  if (!ensureSelfSignedCertificate(path::join(home, "certs"), "zelvane-selfsigned", net::thisMachineName(),
                                   certCreated, error)) {
    return false;
  }
  if (certCreated) report.created.push_back("certificate " + path::join(home, "certs/zelvane-selfsigned.pem"));
  return true;
}

}  // namespace zv::setup

#include "tools/setup/default_config.h"

#include "platform/paths.h"
#include "tools/setup/self_signed.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/registry.h"

namespace zv::setup {
namespace {

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";

struct ProviderArea {
  const char* areaKey;  // below the root key
  const char* tabDll;   // backend of the "Tab Delimited" provider
};

// Every configuration area starts on the tab-delimited backends.
const ProviderArea kProviderAreas[] = {
    {"Providers\\System", "ZVAISOTD.DLL"},
    {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
    {"Providers\\Authentication", "ZVAIAUTD.DLL"},
    {"Providers\\Address Map", "ZVAIAMTD.DLL"},
    {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"},
    {"Providers\\Server", "ZVAISVTD.DLL"},
    {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL"},
    {"Connectors\\LS\\Providers\\Configuration", "ZVAILSTD.DLL"},
    {"Providers\\Directory", "ZVAIDPTD.DLL"},
    {"Providers\\Filter", "ZVAIMFTD.DLL"},
    {"Connectors\\POP\\Providers\\Configuration", "ZVAIPCTD.DLL"},
};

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
  void dword(const std::string& key, const char* name, uint32_t value) {
    if (!reg::getValue(reg::Hive::LocalMachine, key, name)) {
      reg::setDword(reg::Hive::LocalMachine, key, name, value);
      report_.created.push_back("HKLM\\" + key + " " + name);
    }
  }

  void string(const std::string& key, const char* name, const std::string& text) {
    if (!reg::getValue(reg::Hive::LocalMachine, key, name)) {
      reg::setString(reg::Hive::LocalMachine, key, name, text);
      report_.created.push_back("HKLM\\" + key + " " + name);
    }
  }

 private:
  SetupReport& report_;
};

std::string localHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "localhost";
  return name;
}

std::string under(const char* relative) { return std::string(kRoot) + "\\" + relative; }

}  // namespace

bool createDefaultConfiguration(const SetupOptions& options, SetupReport& report, std::string& error) {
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

  // Application Directory always follows the build that runs the setup.
  reg::setString(reg::Hive::LocalMachine, kRoot, "Application Directory", options.appDirectory);
  d.string(kRoot, "Configuration Directory", config);
  d.string(kRoot, "Data Directory", data);
  d.string(kRoot, "Mail Root", mailRoot);
  d.string(kRoot, "Activity Log Directory", logs);
  d.string(kRoot, "Version", "1.0");
  d.string(under("CONNECTORS"), "Connector Root Directory", queues);
  // The postoffice front and the POP retrieval tables read the mail root
  // here, not under the root key.
  d.string(under("CONNECTORS\\SF"), "Mail Root Directory", mailRoot);

  for (const ProviderArea& area : kProviderAreas) {
    const std::string key = under(area.areaKey);
    d.string(key, "Current Provider", "Tab Delimited");
    d.string(key + "\\Tab Delimited", "Provider DLL", area.tabDll);
  }
  // The VCF directory sink keeps each directory entry's contact card; the
  // entry functions and the directory manager use it once an administrator
  // sets Sinks Enabled to 1.
  d.dword(under("Providers\\Directory\\Sinks"), "Sinks Enabled", 0);
  d.string(under("Providers\\Directory\\Sinks\\VCF"), "Library", "ZVDSVCF.DLL");
  d.dword(under("Providers\\Directory\\Sinks\\VCF"), "Status", 1);
  // The services listen on loopback until an administrator binds them
  // elsewhere; the alternate ports speak TLS with the self-signed certificate.
  d.string(under("Security"), "Default SSL Certificate", "Zelvane");
  d.string(under("Services\\IMAP"), "Inbound Server Bindings", "127.0.0.1");
  // Clients use IDLE and NAMESPACE only when they are announced.
  d.string(under("Services\\IMAP"), "Extensions", "AUTH=LOGIN AUTH=CRAM-MD5 IDLE NAMESPACE");
  // The ports are written out, so the console's pages show what the services
  // listen on (their getters read a missing port as 0).
  d.dword(under("Services\\IMAP"), "Listen Port", 143);
  d.dword(under("Services\\IMAP"), "Alternate Port", 993);
  d.dword(under("Services\\IMAP"), "Alternate Port Enabled", 1);
  d.dword(under("Services\\IMAP"), "Alternate Port SSL Enabled", 1);
  d.string(under("Services\\POP"), "Inbound Server Bindings", "127.0.0.1");
  d.dword(under("Services\\POP"), "Listen Port", 110);
  d.dword(under("Services\\POP"), "Alternate Port", 995);
  d.dword(under("Services\\POP"), "Alternate Port Enabled", 1);
  d.dword(under("Services\\POP"), "Alternate Port SSL Enabled", 1);
  // A bound on the connections each service serves at once, so a crowd of
  // idle clients cannot take every thread; without these values the
  // services have no bound.
  for (const char* service : {"Services\\IMAP", "Services\\POP"}) {
    d.dword(under(service), "Limit Receive Threads", 1);
    d.dword(under(service), "Maximum Recv Threads", 1000);
  }

  // Failed logins lock a login out for the rest of the hour after ten
  // (built in: no lock-out).
  d.dword(under("Providers\\Authentication"), "Auth Lockout Mode", 1);
  d.dword(under("Providers\\Authentication"), "Auth Lockout Value", 10);

  // Programs that settings name (drop events, filter actions, scanners) run
  // only from this folder; it belongs to whoever runs the setup (root on a
  // real installation) and nobody else may write to it.
  const std::string programs = path::join(home, "programs");
  d.folder(programs);
  ::chmod(programs.c_str(), 0755);

  // A default installation delivers at full speed: no pause after each
  // claimed item (built in: 50 ms, which caps delivery near 20 a second),
  // and IDLE sessions hear of a delivery at once through the connector's
  // notice, or within a second from their own check (built in: ten).
  d.dword(under("CONNECTORS\\SF"), "Post Delivery Thread Creation Delay", 0);
  // The rules the console enables for a postoffice or a mailbox run at
  // delivery (built in: neither runs, whatever the console shows).
  d.dword(under("CONNECTORS\\SF"), "Process Postoffice Rules", 1);
  d.dword(under("CONNECTORS\\SF"), "Process Mailbox Rules", 1);
  d.dword(under("CONNECTORS\\SF"), "Remote Notification Mode", 1);
  d.dword(under("Services\\IMAP"), "Remote Notification Mode", 1);
  d.dword(under("Services\\IMAP"), "Idle Check Interval", 1000);

  // The retrieval connector polls its accounts every minute, not at its
  // built-in 1000 seconds.
  d.dword(under("CONNECTORS\\POP"), "Inbound Poll Interval", 60);
  // The list connector looks at its queue every second, not at its
  // built-in 2000 seconds.
  d.dword(under("CONNECTORS\\LS"), "Outgoing Poll Interval", 1);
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
      d.string(under("CONNECTORS\\LS"), "Confirmation Code Key", key);
    }
  }

  // Web pages may attach only files placed in the installation's attachment
  // folders: one per mailbox, and a shared one for pages that name none.
  const std::string attachments = path::join(home, "attachments");
  d.folder(attachments);
  d.folder(path::join(attachments, "shared"));
  d.string(under("Components\\ZVMail"), "Attachment Path", attachments + "/%POSTOFFICE%/%MAILBOX%");
  d.string(under("Components\\ZVMail"), "Default Attachment Path", path::join(attachments, "shared"));

  bool certCreated = false;
  if (!ensureSelfSignedCertificate(path::join(home, "certs"), "zelvane-selfsigned", localHostName(), certCreated,
                                   error)) {
    return false;
  }
  if (certCreated) report.created.push_back("certificate " + path::join(home, "certs/zelvane-selfsigned.pem"));
  return true;
}

}  // namespace zv::setup

// The authentication provider's settings and the postoffice walk.
#include <cstring>
#include <string>

#include "common/option_provider.h"
#include "common/scrambler.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/postoffice_backend.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "providers/interfaces/po_records.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

using zv::tools::readLocalString;

namespace {

// Writes two report sections on authentication. The first shows the provider and key settings and
// sends a fixed sample through encryption and back; the second loads the postoffice provider
// library and walks its records with a find-first, find-next pair. Both read
// WindowsAuthenticationEnabled through the same look-up, once for the system and once for each
// postoffice. Rows go to the report as they are found, so each way out has to close the table.
std::string option(zv::options::Scope scope, const std::string& query) {
  char value[zv::options::kValueSize] = {};
  zv::options::GetOption(scope, query, "WindowsAuthenticationEnabled", value);
  return value;
}

}  // namespace

void writeAuthenticationTests(RunContext&, Report& r) {
  r.writeSectionHeading("Authentication Tests",
                        "These tests check the settings and status of Zelvane's Authentication Provider");
  r.openTestTable();
  r.writeUsualHeaderRow();
  namespace authentication = zv::settings::authentication;
  // Absence is tested, not emptiness: a provider value that exists but is blank still passes, with
  // a blank cell.
  auto provider = zv::settings::rawText(authentication::CurrentProvider);
  r.writeStatusRow("Configuration Provider", std::string(authentication::CurrentProvider.name),
                   provider ? html(*provider) : "Not Found", provider ? "Pass" : "Fail");
  r.writeStatusRow("Integrated Authentication", "WindowsAuthenticationEnabled",
                   html(option(zv::options::Scope::System, "AUTH")), "Pass");
  // The key's own text stays out of the report; a key that is set shows only as asterisks.
  auto encryptionKey = zv::settings::rawText(authentication::EncryptionKey);
  r.writeStatusRow("Password Encryption Status", "Disabled",
                   !encryptionKey ? "Crypto Key Not Found" : encryptionKey->empty() ? "Blank" : "********", "Pass");
  const char sample[] = "zv4diag7";
  char scrambled[256] = {};
  char plain[256] = {};
  if (encryptionKey && !encryptionKey->empty()) {
    // Only an existing key is used: the test never makes one.
    EncryptPassword(sample, scrambled, sizeof scrambled);
    DecryptPassword(scrambled, plain, sizeof plain);
  } else {
    // Without a key both buffers hold the sample, so the rows show zv4diag7 twice and the
    // comparison below passes.
    strcpy(scrambled, sample);
    strcpy(plain, sample);
  }
  r.writeStatusRow("Password Encryption", sample, html(scrambled), "Pass");
  r.writeStatusRow("Password Decryption", html(scrambled), html(plain), strcmp(plain, sample) == 0 ? "Pass" : "Fail");
  r.closeTestTable();
}

void writePostofficeStatusTests(RunContext& run, Report& r) {
  namespace authentication = zv::settings::authentication;
  std::string defaultAccount = readLocalString(authentication::DefaultAccount);
  uint32_t defaultEnabled = zv::tools::readLocalDWORD(authentication::DefaultAccountEnabled);
  r.writeSectionHeading("Postoffice Status Tests",
                        "These tests check the settings and status of Zelvane's Authentication Provider");
  r.openTestTable();
  r.writeHeaderRow("Postoffice", "Setting", "Value", "Status");
  if (defaultEnabled == 1) {
    r.writeStatusRow("Default Postoffice", "Enabled",
                     "The default postoffice for this server is: <b>" + html(defaultAccount) +
                         "</b>. Any user belonging to this postoffice will be able to login with their username only "
                         "being their mailbox name.",
                     "Pass");
  } else {
    r.writeStatusRow("Default Postoffice", "Disabled",
                     "The default postoffice is not enabled on this server. This means that you will always need to "
                     "login as MailboxName@PostofficeName.",
                     "Warn");
  }
  // The order matters: the provider read here is an input of the ProviderDLL read that follows.
  std::string provider = readLocalString(zv::settings::configuration_area::CurrentProvider, "Connectors\\SF");
  std::string dll = readLocalString(zv::settings::postoffice_backend::ProviderDLL, provider);
  // Stays null when a check below refuses the name or the load fails, so both cases leave through
  // the same exit. For example, "bin/x.dll" holds a slash and never reaches the loader.
  void* backend = nullptr;
  // Only a plain file name of the application directory is loaded.
  if (!dll.empty() && dll.find('/') == std::string::npos && dll.find('\\') == std::string::npos &&
      !run.smtp.applicationDirectory.empty())
    backend = zv::loader::load(zv::path::join(zv::path::toNative(run.smtp.applicationDirectory), dll));
  if (!backend) {
    printf("Unable to Load PostOffice Provider DLL\n");
    r.closeTestTable();
    return;
  }
  using Find = int (*)(PostofficeRecord*);
  auto first = reinterpret_cast<Find>(zv::loader::symbol(backend, "PostofficeFindFirst"));
  auto next = reinterpret_cast<Find>(zv::loader::symbol(backend, "PostofficeFindNext"));
  if (first && next) {
    PostofficeRecord record;
    auto reset = [&] {
      // Clearing before each call keeps fields of the previous postoffice out of the next record.
      memset(&record, 0, sizeof record);
      record.Status = -1;
    };
    reset();
    bool more = first(&record) != 0;
    while (more) {
      // strnlen bounds the read, since a name that fills the whole field has no terminator.
      std::string name(record.Name, strnlen(record.Name, sizeof record.Name));
      // An empty account adds a Fail row; the Windows Authentication row still follows for the
      // same postoffice.
      if (record.Account[0] == '\0') r.writeStatusRow(html(name), "Account Setting", "Invalid", "Fail");
      r.writeStatusRow(html(name), "Windows Authentication",
                       option(zv::options::Scope::Postoffice, name) == "1" ? "Enabled" : "Disabled", "Pass");
      reset();
      more = next(&record) == 1;
    }
  }
  // Unloading comes after the walk because first and next point into the library.
  zv::loader::unload(backend);
  r.closeTestTable();
}

}  // namespace zv::diag

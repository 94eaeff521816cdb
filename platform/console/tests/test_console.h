// The test console: a small snap-in shaped like the administration console
// (a machine node with a taskpad, postoffices with their mailboxes, logs, a
// report page, servers with their connectors) that uses every mechanism of
// the host, over a little store of its own in the registry. The tests and
// the benchmark load it through the registry and the platform loader.
#pragma once

#include <string>
#include <vector>

#include "platform/console/console.h"

namespace consoletest {

inline constexpr char kConsoleGuid[] = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F01}";
inline constexpr char kExtensionGuid[] = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F02}";
inline constexpr char kConnectorsType[] = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F19}";
inline constexpr char kPostOfficeType[] = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F13}";
inline constexpr char kMailboxItemType[] = "{6E1F6A30-3B1C-4D2E-9A41-0C7D2B5E8F20}";

// The store: HKLM\SOFTWARE\Zelvane\Console Test.
inline constexpr char kStoreKey[] = "SOFTWARE\\Zelvane\\Console Test";

struct MailboxRecord {
  std::string name;
  int32_t limit = -1;  // kilobytes, -1 none
  int32_t status = 1;  // 1 enabled
  std::string password;
  std::string type = "USER";
  std::string created = "2024-01-01 00:00:00";
};

// Postoffice names as stored (a name may be there twice).
std::vector<std::string> postofficeNames();
bool postofficeExists(const std::string& name);
void addPostoffice(const std::string& name);
void removePostoffice(const std::string& name);
int32_t postofficeStatus(const std::string& name);
void setPostofficeStatus(const std::string& name, int32_t status);
// Mailboxes: the listed ones, then "Generated Mailboxes" more named mbx00001...
int mailboxCount(const std::string& postoffice);
bool mailboxAt(const std::string& postoffice, int position, MailboxRecord& out);  // 1-based
bool findMailbox(const std::string& postoffice, const std::string& mailbox, MailboxRecord& out);
void saveMailbox(const std::string& postoffice, const MailboxRecord& record);
void removeMailbox(const std::string& postoffice, const std::string& mailbox);

// The pages and dialogs of the test console (test_pages.cpp).
std::unique_ptr<zv::console::PropertyPage> newMailboxGeneralPage();
std::unique_ptr<zv::console::PropertyPage> newMailboxAddressesPage();
std::unique_ptr<zv::console::PropertyPage> newControlsPage();
// Server-wide settings: page n of 8, 30 controls each, kept in memory.
std::unique_ptr<zv::console::PropertyPage> newSettingsPage(int n);
int settingsWrites();
// The service control dialog: the checks its timer made before it closed.
int runServiceControl(zv::console::Ui& ui, int checks, bool closeAtEnd);
// The new postoffice dialog: the created name, or "" when it was cancelled.
std::string createNewPostOffice(zv::console::Ui& ui);

bool isValidMailboxName(const std::string& name);

}  // namespace consoletest

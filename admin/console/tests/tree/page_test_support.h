// What the page tests share: a sheet opened through the requests, its
// controls read from the replies, and the stores read back through the
// automation objects (mailbox records, logins, options, address maps).
#pragma once

#include <string>
#include <vector>

#include "admin/console/tests/tree/tree_test_support.h"

namespace treetest {

// The answers a request gets unless it names its own: every message box
// answered OK (a form's prompt is left pending).
inline constexpr const char* kOkAnswers = R"(,"answers":["ok","ok","ok","ok"])";

// A sheet of the console in this process, addressed by its id.
class SheetDriver {
 public:
  SheetDriver(Console& console, std::string id) : console_(&console), id_(std::move(id)) {}
  const std::string& id() const { return id_; }

  // value: JSON text ("\"text\"", "\"1\"", a list); extra: more members
  // (",\"answers\":[...]").
  Json set(const std::string& page, const std::string& control, const std::string& value,
           const std::string& extra = kOkAnswers);
  Json setText(const std::string& page, const std::string& control, const std::string& value,
               const std::string& extra = kOkAnswers) {
    return set(page, control, quoted(value), extra);
  }
  Json press(const std::string& page, const std::string& control, const std::string& extra = kOkAnswers);
  Json show(const std::string& page);
  Json apply(const std::string& extra = kOkAnswers);
  Json ok(const std::string& extra = kOkAnswers);
  Json cancel();

 private:
  Json sheetRequest(const std::string& what, const std::string& rest);
  Console* console_;
  std::string id_;
};

// A control of a sheet or form reply: sheet.pages[title].controls[name],
// or form.controls[name] with an empty page; null when missing.
const Json* findControl(const Json& reply, const std::string& page, const std::string& name);
// The texts of a reply's prompts, the pending one last.
std::vector<std::string> promptsOf(const Json& reply);
// Its value as text ("" when missing).
std::string valueOf(const Json& reply, const std::string& page, const std::string& name);
bool enabledOf(const Json& reply, const std::string& page, const std::string& name);
bool visibleOf(const Json& reply, const std::string& page, const std::string& name);
std::string labelOf(const Json& reply, const std::string& page, const std::string& name);
// Entries of a list or combo.
std::vector<std::string> itemsOf(const Json& reply, const std::string& page, const std::string& name);
// The tab titles of a sheet reply.
std::vector<std::string> tabTitles(const Json& reply);
// The pages of the reply that are marked changed, by title.
std::vector<std::string> changedPages(const Json& reply);

// The stores, read through the automation objects of this machine.
struct MailboxState {
  bool found = false;
  int status = -9, limit = -9, redirectStatus = -9;
  std::string redirectAddress;
};
MailboxState mailboxRecord(const std::string& postoffice, const std::string& mailbox, const std::string& host = "");
struct LoginState {
  bool found = false;
  int status = -9;
  std::string password, rights;
};
LoginState loginRecord(const std::string& userName, const std::string& host = "");
void addLogin(const std::string& postoffice, const std::string& userName, const std::string& password,
              const std::string& host = "");
// A mailbox option (scope 2); "" when not stored.
std::string mailboxOption(const std::string& postoffice, const std::string& mailbox, const std::string& name,
                          const std::string& host = "");
// The sources mapped to a destination, in the store's order.
std::vector<std::string> mappedSources(const std::string& destination, const std::string& host = "");

}  // namespace treetest

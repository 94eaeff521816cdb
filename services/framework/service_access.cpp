// Service access per postoffice and mailbox.
#include "services/framework/service_access.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/option_provider.h"
#include "common/settings/tables/system.h"
#include "platform/loader.h"
#include "platform/names.h"
#include "providers/interfaces/po_records.h"
#include "services/runtime/framework_output.h"

namespace zv::svc {

using namespace zv::runtime;


namespace {

using PostofficeGetFunction = int (*)(PostofficeRecord* record);
using MailboxGetFunction = int (*)(MailboxRecord* record);

// Decides whether a postoffice or mailbox may use a service and whether a mailbox has room for a
// message. Both questions go to the postoffice provider stored here, which is atomic so that
// sessions can read it while it is being set. An access check denies when a lookup it depends on
// fails, whereas the room check answers yes when it cannot find out.
std::atomic<void*> g_postofficeProvider{nullptr};

// Option values are decimal numbers; a set option reads as what it says.
int optionAccess(zv::options::Scope scope, const std::string& query, const char* tag) {
  if (query.size() >= zv::options::kValueSize) return 0;  // too long to be looked up: denied
  char value[zv::options::kValueSize];
  // An option that is not set allows access.
  if (!zv::options::GetOption(scope, query, tag, value)) return 1;
  // Text that does not start with a number reads as 0 and so denies.
  return std::atoi(value);
}

}  // namespace

void ServiceAccess_SetPostofficeProvider(void* postofficeProvider) { g_postofficeProvider.store(postofficeProvider); }

int CheckServiceAccess(const char* postoffice, const char* mailbox, const char* serviceTag) {
  return CheckServiceAccessWith(g_postofficeProvider.load(), postoffice, mailbox, serviceTag);
}

int CheckServiceAccessWith(void* postofficeProvider, const char* postoffice, const char* mailbox,
                           const char* serviceTag) {
  const char* po = postoffice ? postoffice : "";
  const bool haveMailbox = mailbox && mailbox[0];
  // Names become paths in the option store: a bad one is never looked up.
  if (!zv::names::isValidComponent(po) || (haveMailbox && !zv::names::isValidComponent(mailbox)) || !serviceTag)
    return 0;

  const uint32_t checkServiceAccess = zv::settings::readNumber(zv::settings::system::CheckServiceAccess);

  if (postofficeProvider) {
    auto postofficeGet =
        reinterpret_cast<PostofficeGetFunction>(zv::loader::symbol(postofficeProvider, "PostofficeGet"));
    if (postofficeGet) {
      PostofficeRecord record;
      std::memset(&record, 0, sizeof record);
      std::snprintf(record.Name, sizeof record.Name, "%s", po);
      // Only 0 means disabled, so a provider that leaves the status untouched does not cause a
      // denial.
      record.Status = -1;
      // Not found, unreachable (-1) or disabled: denied.
      if (postofficeGet(&record) != 1 || record.Status == 0) return 0;
    }
  }
  // Any setting other than 1 skips the options, but the postoffice has already had to pass the
  // checks above.
  if (checkServiceAccess != 1) return 1;

  // ZVAISO is bound once for the process and kept.
  if (!zv::options::Load()) {
    ConsolePrint("Unable to Load Provider DLL - Assumed denial\n");
    return 0;
  }
  if (!zv::options::CanGetOptions()) return 0;
  // The mailbox can only narrow what the postoffice allows: a postoffice at 0 is final and the
  // mailbox is not asked, while a postoffice at 1 leaves the answer to the mailbox. The result is
  // the option's own number, not just 0 or 1.
  int access = optionAccess(zv::options::Scope::Postoffice, po, serviceTag);
  if (haveMailbox && access != 0)
    access = optionAccess(zv::options::Scope::Mailbox, std::string(po) + "/" + mailbox, serviceTag);
  return access;
}

bool MailboxHasRoomFor(const char* postoffice, const char* mailbox, uint64_t bytes) {
  void* provider = g_postofficeProvider.load();
  if (!provider || !postoffice || !mailbox) return true;
  auto mailboxGet = reinterpret_cast<MailboxGetFunction>(zv::loader::symbol(provider, "MailboxGet"));
  if (!mailboxGet) return true;
  MailboxRecord record;
  std::memset(&record, 0, sizeof record);
  std::snprintf(record.Postoffice, sizeof record.Postoffice, "%s", postoffice);
  std::snprintf(record.Mailbox, sizeof record.Mailbox, "%s", mailbox);
  record.RedirectStatus = -1;
  record.Status = -1;
  record.SizeLimit = -1;
  record.Size = -2;
  // A failed lookup or a limit of zero or less counts as unlimited.
  if (mailboxGet(&record) != 1 || record.SizeLimit <= 0) return true;
  // Counts in kilobytes and always adds one, so 1500 bytes count as 2 and 2048 as 3. With a limit
  // of 1000 and 998 in use, the first fits exactly and the second does not.
  const uint64_t kilobytes = bytes / 1024 + 1;
  // A negative size, such as the -2 set above, counts as an empty mailbox; cast directly it would
  // become a huge unsigned number.
  return static_cast<uint64_t>(record.Size < 0 ? 0 : record.Size) + kilobytes <= static_cast<uint64_t>(record.SizeLimit);
}

}  // namespace zv::svc

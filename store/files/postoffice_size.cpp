// The postoffice total of the quota sizes.
#include "store/files/postoffice_size.h"

#include <cstdio>
#include <cstring>

#include "platform/loader.h"
#include "platform/paths.h"
#include "store/api/store_settings.h"

namespace zv::store {
namespace {

// The length is bounded by the array size, so a field filled to its last byte without a terminator
// is still read within its bounds.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

int64_t PostofficeSize(const std::string& mailRoot, const QuotaSettings& settings, const char* postoffice) {
  using FindCall = int (*)(ListedMailboxRecord*);
  std::string applicationDirectory = ApplicationDirectory();
  zv::loader::LibraryHandle provider =
      applicationDirectory.empty() ? nullptr
                                   : zv::loader::load(zv::path::join(applicationDirectory, "ZVAIPO.DLL"));
  if (provider == nullptr) {
    fputs("Unable to Load Postoffice Configuration Provider\n", stdout);
    fflush(stdout);
    return 0;
  }
  auto findFirst = reinterpret_cast<FindCall>(zv::loader::symbol(provider, "MailboxFindFirst"));
  auto findNext = reinterpret_cast<FindCall>(zv::loader::symbol(provider, "MailboxFindNext"));
  int64_t total = 0;
  if (findFirst != nullptr && findNext != nullptr) {
    // The find calls use one record for both the filter and the result, so the filter must be
    // built anew before each call. Otherwise the last mailbox's values would go in as the next
    // filter. A null postoffice becomes an empty name, and a long one is cut to 127 characters.
    auto freshFilter = [&] {
      ListedMailboxRecord filter{};
      snprintf(filter.Postoffice, sizeof filter.Postoffice, "%s", postoffice ? postoffice : "");
      filter.RedirectStatus = filter.Status = filter.SizeLimit = filter.Size = -1;
      return filter;
    };
    ListedMailboxRecord record = freshFilter();
    for (int found = findFirst(&record); found == 1; found = findNext(&record)) {
      // The values are copied out here because record is overwritten at the end of the loop body,
      // before findNext runs.
      MailboxSizing sizing{fieldText(record.Postoffice), fieldText(record.Mailbox), record.Status, record.SizeLimit,
                           record.Size};
      // A mailbox whose sizing does not return 1 adds nothing to the total, yet its line is still
      // printed.
      if (WholeMailboxSize(mailRoot, settings.calcTimeoutSeconds, sizing) == 1) total += sizing.size;
      printf("%s : %ld\n", sizing.mailbox.c_str(), static_cast<long>(sizing.size));
      record = freshFilter();
    }
    fflush(stdout);
  }
  // findFirst and findNext point into the library, so it is unloaded only after the last call
  // through them.
  zv::loader::unload(provider);
  return total;
}

}  // namespace zv::store

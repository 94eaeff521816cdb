// ZVAIPCTD, the tab-delimited backend of the POP retrieval accounts: the flat
// exports that the POP retrieval connector binds by name. Each converts its
// pointers and calls the C++ function of the same name.
#include <mutex>

#include "common/event_report.h"
#include "platform/export.h"
#include "providers/interfaces/pop_retrieval/download_history.h"
#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/pop_retrieval/account_table.h"

namespace {

// Runs once per process before the first call rather than from a load-time
// constructor, which could run before the runtime's static state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane POPC TD Provider");
    zv::tab::LoadConfigurationDirectory();
    zv::pctd::LoadMailRootDirectory();
  });
}

template <typename Call>
int withRecord(POPRetrieverRecord* record, Call call) noexcept {
  return zv::tab::CallWithRecord(attachBackend, record, call);
}

}  // namespace

ZV_EXTERN_C int POPRetreiverAdd(POPRetrieverRecord* record) {
  return withRecord(record, [](POPRetrieverRecord& r) { return zv::pctd::POPRetreiverAdd(r); });
}
ZV_EXTERN_C int POPRetreiverGet(POPRetrieverRecord* record) {
  return withRecord(record, [](POPRetrieverRecord& r) { return zv::pctd::POPRetreiverGet(r); });
}
ZV_EXTERN_C int POPRetreiverEdit(POPRetrieverRecord* query, POPRetrieverRecord* values) {
  if (values == nullptr) return 0;
  return withRecord(query, [values](POPRetrieverRecord& q) { return zv::pctd::POPRetreiverEdit(q, *values); });
}
ZV_EXTERN_C int POPRetreiverRemove(POPRetrieverRecord* query) {
  return withRecord(query, [](POPRetrieverRecord& q) { return zv::pctd::POPRetreiverRemove(q); });
}
ZV_EXTERN_C int POPRetreiverFindFirst(POPRetrieverRecord* record) {
  return withRecord(record, [](POPRetrieverRecord& r) { return zv::pctd::POPRetreiverFindFirst(r); });
}
ZV_EXTERN_C int POPRetreiverFindNext(POPRetrieverRecord* record) {
  return withRecord(record, [](POPRetrieverRecord& r) { return zv::pctd::POPRetreiverFindNext(r); });
}

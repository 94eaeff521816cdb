// Store exports that run on the selected host. Each export asks the remote
// administration decision for "ZVAISP.DLL" first: locally it does its work
// here; otherwise it sends one EXEC request named after itself with its
// records as parameters 1..n and returns the reply's parameter 0, copying
// back the records the export says (0 when the exchange fails, the records
// then untouched). The session lock is held from the decision through the
// exchange and let go before local work.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace zv::store {

constexpr const char* kStoreLibraryFileName = "ZVAISP.DLL";

struct ForwardedRecord {
  void* bytes;
  size_t size;
  bool copiedBack;  // the reply's bytes for this parameter replace the caller's
};

template <class Record>
ForwardedRecord SentRecord(Record* record) {
  return {record, sizeof(Record), false};
}
template <class Record>
ForwardedRecord ReturnedRecord(Record* record) {
  return {record, sizeof(Record), true};
}

// The remote half: the exchange under the session lock, 0 when it fails.
int ForwardStoreCall(const char* exportName, std::initializer_list<ForwardedRecord> records);

// True when this call runs here. Otherwise the call has been forwarded and
// result holds its result.
bool DecideStoreCall(const char* exportName, std::initializer_list<ForwardedRecord> records, int& result);

// Runs local() here, or forwards the call; never throws (0 on any failure).
template <class Local>
int RouteStoreCall(const char* exportName, std::initializer_list<ForwardedRecord> records, Local local) {
  try {
    int result = 0;
    if (!DecideStoreCall(exportName, records, result)) return result;
    return local();
  } catch (...) {
    return 0;
  }
}

}  // namespace zv::store

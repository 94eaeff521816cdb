// The frame of a backend's flat exports: null records give 0, the backend is
// attached once before the first call, and no exception leaves the library.
// Each backend passes its own attach routine (display name, configuration
// directory, anything else it reads once).
#pragma once

namespace zv::tab {

template <typename Attach, typename Record, typename Call>
int CallWithRecord(Attach attach, Record* record, Call call) noexcept {
  if (record == nullptr) return 0;
  try {
    attach();
    return call(*record);
  } catch (...) {
    return 0;
  }
}

template <typename Attach, typename Record, typename Call>
int CallWithRecords(Attach attach, Record* first, Record* second, Call call) noexcept {
  if (first == nullptr || second == nullptr) return 0;
  try {
    attach();
    return call(*first, *second);
  } catch (...) {
    return 0;
  }
}

}  // namespace zv::tab

// The exports' one rule: no exception leaves the library; a failure that
// raises one gives the export's failure result.
#pragma once

namespace zv::store::exports {

template <typename Call>
auto Guarded(int failure, Call call) -> decltype(call()) {
  try {
    return call();
  } catch (...) {
    return failure;
  }
}

}  // namespace zv::store::exports

// Telling a provider call that found nothing from one that got no answer.
// The provider exports return 0 both for "not found" and for a store that
// could not be asked (a table that cannot be read, a front without its
// backend). Fronts and backends that know the difference count, per thread,
// the calls that got no answer and keep the last one's reason, behind the
// export ProviderFailures (char* text, int size) -> count. A caller reads
// the count before and after its call: a count that grew means the call
// failed, whatever it returned. A library without the export counts nothing.
#pragma once

#include <string>

namespace zv::providers {

inline constexpr const char* kProviderFailuresExport = "ProviderFailures";
using ProviderFailuresFunction = int (*)(char* text, int size);

// The library's count for this thread; its last reason in reason (when
// given). 0 for a null library or one without the export.
int ProviderFailureCount(void* library, std::string* reason = nullptr);

// Copies text into a caller's buffer of size bytes (cut, always ended)
// and returns count: the body of a ProviderFailures export.
int CopyProviderFailure(int count, const std::string& text, char* out, int size);

}  // namespace zv::providers

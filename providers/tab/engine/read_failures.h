// The tables this thread could not read: each backend's count behind its
// ProviderFailures export (common/provider_failures.h), so that a caller
// tells a table that cannot be read from a record that is not there.
#pragma once

#include <string>

namespace zv::tab {

// Counts a table file that exists but could not be read (errno err).
void NoteTableReadFailure(const std::string& path, int err);

}  // namespace zv::tab

// The largest message the suite takes in (IMAP APPEND, POP retrieval,
// delivery): "Maximum Message Size" under the root key, in KB, default
// 102400 (100 MB); 0 lifts the bound.
#pragma once

#include <cstdint>

uint64_t MaximumMessageBytes();

// A tiny library that the loader tests open by its Windows name.
#include "platform/export.h"

namespace {
int loads = 0;  // each opened copy keeps its own
}

ZV_EXTERN_C int ProbeAnswer() { return 42; }
ZV_EXTERN_C int ProbeCountCalls() { return ++loads; }

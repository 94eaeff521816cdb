// A library that calls a function no library has, from an export nobody
// calls: binding at load refuses it, lazy binding loads it.
#include "platform/export.h"

extern "C" int ProbeNowhere();

ZV_EXTERN_C int ProbeAnswer() { return 42; }
ZV_EXTERN_C int ProbeCallsNowhere() { return ProbeNowhere(); }

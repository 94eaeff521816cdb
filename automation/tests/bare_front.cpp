// A postoffice front that offers host selection and nothing else.
#include "platform/export.h"

ZV_EXTERN_C int SetCurrentHost(const char*) { return 1; }

// ZVSSL: the console's certificate list. The store name is not read: the
// list is always that of the machine store.
#include <cstdint>

#include "platform/export.h"
#include "security/certificate_list.h"

ZV_EXTERN_C int32_t SSL_ListCertificates(const char*, char* text, int32_t* size) {
  if (text && size && *size > 0) ListCertificates(text, static_cast<size_t>(*size));
  return 1;
}

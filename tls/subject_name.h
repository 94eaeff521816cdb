// A certificate name as an X.500 string: the attributes in the order of the
// encoded name, ", " between them (also between the parts of a multi-valued
// name), the usual short keys (CN, O, OU, L, S, C, E, STREET, DC, ...), else
// "OID." and the dotted number, and a value in double quotes where the
// string form needs it. The certificate list and the TLS layer's look-up
// share it, so that a subject taken from the list is found again. The text
// is in the 8-bit code page (Windows-1252).
#pragma once

#include <string>

typedef struct X509_name_st X509_NAME;

namespace zv::tls {

std::string FormatSubjectName(X509_NAME* name);

}  // namespace zv::tls

// The certificate list of the machine store, as the console reads it:
// "<CERTIFICATES>", one "<CERTIFICATE ID="n">" element per certificate with
// its FRIENDLY-NAME (the subject from its first "CN=" on, when it has one)
// and DETAILS (the whole subject), then "</CERTIFICATES>". Texts are put in
// as they are, without escapes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The list of these subjects, cut before the first certificate that does not
// fit in limit bytes (terminator included); the closing tag always fits
// when limit allows the two tags at all.
std::string CertificateListText(const std::vector<std::string>& subjects, size_t limit);

// Writes the list of the store folder into text (size bytes). A store that
// cannot be read lists nothing.
void ListCertificates(char* text, size_t size);

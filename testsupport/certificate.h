// A self-signed certificate for the TLS tests: an EC P-256 key and a
// certificate whose subject CN is the text given, valid for a day, written
// as PEM files into the machine certificate store folder.
#pragma once

#include <string>

namespace testsupport {

bool MakeSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile,
                               const std::string& subject);

}  // namespace testsupport

// The checks the console's dialogs and pages run on what an administrator
// types, before anything is created or changed. Each takes the text as it
// stands (no trimming, no case folding; characters compared exactly) and
// only answers: the caller reports a refusal in its own words and decides
// what an empty text means.
//
//   IsValidDomainName       under 68 characters of A-Z a-z 0-9 "-" ".", not
//                           beginning or ending with "-" or "."; "" passes
//   IsValidEmailAddress     one "@", not first or last, not ending with ".",
//                           every character of the address set below
//   CheckEmailAddressSyntax an "@" not first, not ending with ".", every
//                           character code 35-90 or 94-126 except
//                           ( ) , : ; < > * | and the grave accent; further
//                           "@" are not looked at
//   HasOnlyNameCharacters   A-Z a-z 0-9 "-" "." "_" only; "" passes
//   IsValidMailboxName      name characters, not beginning or ending with ".";
//                           "" passes
//   FolderExists            an existing folder of this machine (a file: false)
//   CreateRandomPassword    8 characters, each a digit or a lower-case letter
//                           (class first, at even odds), from the platform's
//                           random source
#pragma once

#include <string>
#include <string_view>

namespace zv::console {

// The address characters of IsValidEmailAddress.
inline constexpr std::string_view kEmailAddressCharacters =
    ".@!#$&'*+-/0123456789=?ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz{|}~";

bool IsValidDomainName(std::string_view name);
bool IsValidEmailAddress(std::string_view address);
bool CheckEmailAddressSyntax(std::string_view address);
bool HasOnlyNameCharacters(std::string_view name);
bool IsValidMailboxName(std::string_view name);
bool FolderExists(const std::string& path);
std::string CreateRandomPassword();

}  // namespace zv::console

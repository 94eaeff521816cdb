// The editors' small checks and text helpers.
//
//   IsValidEmailAddress    an "@" at the second character or later, every
//                          character "@", a digit, an ASCII letter or one of
//                          . ! # $ & ' * + - / = ? ^ _ { | } ~ and the grave
//                          accent; "" is not valid
//   IsValidIPAddressMask   four "."-separated parts, each "*" or a number
//                          that rounds to 0..255
//   IsNumber               a number as the console reads one (sign,
//                          fraction, exponent, blanks around)
//   IsBlank                "" or blanks only
//   TrimBlanks             without leading and trailing blanks
//   SplitText, JoinTexts   at every delimiter, empty pieces kept
//   FilterFileNames        the names of the folder's files "ZVFILTER-<name>.txt"
//                          (prefix as written, extension in any case), in
//                          listing order; none when the folder is missing
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::filtering::editors {

bool IsValidEmailAddress(std::string_view text);
bool IsValidIPAddressMask(const std::string& text);
bool IsNumber(const std::string& text, double& value);
bool IsBlank(std::string_view text);
std::string TrimBlanks(std::string_view text);
std::vector<std::string> SplitText(std::string_view text, char delimiter);
std::string JoinTexts(const std::vector<std::string>& pieces, char delimiter);
std::vector<std::string> FilterFileNames(const std::string& folder);

// The files a filter editor lists and opens.
inline constexpr char kFilterFilePrefix[] = "ZVFILTER-";
// configuration directory + \filters\patterns, or the mailbox's rules
// folder; "" when a postoffice or mailbox name is no folder name.
std::string PatternFolder(const std::string& host, const std::string& postoffice, const std::string& mailbox);
std::string TemplateFolder(const std::string& host);

}  // namespace zv::filtering::editors

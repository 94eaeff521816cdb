// Download-history files of POP retrieval accounts. The connector writes and
// reads them; the backends only name them and delete them when an account
// is removed or points at another remote mailbox. An account's history is
//   <Mail Root Directory>/<LocalPostoffice>/mailroot/<LocalMailbox>/<name>.TAB
// with its own .BLK and .TMP beside it; the history lock belongs to the
// connector, so deleting takes none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::pctd {

// Reads `Mail Root Directory` of Connectors\SF (the installation's
// data/POSTOFFICES when it is not set).
void LoadMailRootDirectory();
std::string MailRootDirectory();

// A fresh GUID as ten upper-case hexadecimal numbers without leading zeros
// (Data1, Data2, Data3 and the first seven bytes of Data4): 10 to 30 characters.
std::string NewDownloadHistoryName();

// The folder of a mailbox's history files; nothing when a name is refused.
std::optional<std::string> DownloadHistoryFolder(std::string_view postoffice, std::string_view mailbox);

// Removes <name>.TAB, .BLK and .TMP; missing files are no error. Names that
// would leave the mailbox's folder are refused and nothing is touched.
void DeleteDownloadHistory(std::string_view postoffice, std::string_view mailbox, std::string_view name);

}  // namespace zv::pctd

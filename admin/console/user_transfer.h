// Mailboxes in and out of a postoffice as comma-delimited text, for the
// user import and export dialogs and their benchmark.
//
// Import lines are "emailaddress,password,quota": split at every "," (no
// quoting, no header), each field trimmed of blanks; every line, an empty
// one too, is a mailbox line. A line whose address IsValidEmailAddress
// rejects, or whose domain is no host name, marks the run invalid. An
// address's domain that no postoffice has is created for this postoffice;
// a line of another postoffice's domain, or a local part that is no
// mailbox name or path component, is passed over silently. A name longer
// than its mailbox or login record holds, or a quota field that is a
// number but none from -1 up to 2147483647, is refused (counted, nothing
// made, no map); a quota field that is no number means unlimited. A missing mailbox is created
// (an existing one keeps its quota and password); the address is mapped to
// it unless it is mapped already. A creation the operations refuse is
// reported by them, not counted, and the line's map is still added. On
// this machine the folders of the new mailboxes are made first: a mailbox
// whose folders cannot be made is reported as its creation reports that,
// counted refused, and gets no record, login or map.
//
// Export lines hold the ticked columns in the fixed column order joined by
// ",", each ended by CR LF, no header and no quoting. A postoffice export
// reads the mailbox records; the whole-server export (postoffice "") the
// folders <mail root>/<postoffice>/mailroot/<mailbox>, with Quota "0" and
// no message count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::console {

class ModMain;

// Choices of the import dialog's option groups, in their order.
enum class ImportSource : int { FromFile = 0, Default = 1, Typed = 2 };

struct TextImportSettings {
  ImportSource quota = ImportSource::FromFile;  // Default: unlimited (-1)
  int32_t typedQuota = -1;
  ImportSource password = ImportSource::FromFile;  // Default: random
  std::string typedPassword;
};

struct TextImportOutcome {
  bool invalidAddress = false;  // a line's address was rejected
  int created = 0;              // mailboxes the operations made
  int refused = 0;              // creations they refused
};

// A number as the quota boxes and fields take it: blanks around, an optional
// sign, digits with an optional fraction, rounded half to even; nullopt for
// anything else or outside 32 bits.
std::optional<int32_t> QuotaNumber(const std::string& text);
// The text has the form of such a number, whatever its size.
bool LooksLikeNumber(const std::string& text);

// Field n (from 1) of text split at every delimiter: true and the field
// when the text has one, else false and "".
bool TryGetField(const std::string& text, const std::string& delimiter, int n, std::string& field);

// A postoffice's mailbox from one line's address part: passes the name
// rules and is a single path component.
bool IsImportableMailboxName(const std::string& name);

// A domain of an import line: IsValidDomainName, not empty, and every
// label between dots present and not beginning or ending with "-".
bool IsImportableDomainName(const std::string& domain);
// The mailbox's name fits its mailbox record and its login name
// (mailbox@postoffice) its login record, with room for the ending NUL.
bool FitsMailboxRecords(const std::string& postoffice, const std::string& mailbox);
// The longest address whose map source "[SMTP:<address>]" fits its record.
inline constexpr size_t kLongestMappedAddress = 1016;

TextImportOutcome ImportUserLines(ModMain& main, const std::string& postoffice,
                                  const std::vector<std::string>& lines, const TextImportSettings& settings);

// The closing message of a run.
std::string TextImportClosingText(const TextImportOutcome& outcome);

inline const std::array<const char*, 7> kExportColumns = {
    "PostOffice", "Username", "Password", "Quota", "Mailbox Directory", "Bytes used", "Number of messages"};

struct ExportOutcome {
  std::string text;   // the lines built
  int count = 0;      // lines in text
  std::string error;  // a run-time failure's description; text holds the lines before it
};

// columns: a flag per entry of kExportColumns.
ExportOutcome BuildUserExport(ModMain& main, const std::string& postoffice, const std::array<bool, 7>& columns);

// Replaces the file whole with text, owner-only (0600) whatever it had;
// "" or the description of why it could not be written (nothing changed).
std::string WriteExportFile(const std::string& path, const std::string& text);

}  // namespace zv::console

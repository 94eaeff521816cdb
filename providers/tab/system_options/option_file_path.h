// Where an option set is kept. Options belong to the whole system (scope 0,
// one file per option set), to a postoffice (1) or to a mailbox (2); each set
// is one `OptionFile` below the configuration directory:
//   0 (and any other scope)  <config>/<set>.SYS
//   1                        <config>/POSTOFFICES/<postoffice>/POSTOFFICE.SYS
//   2                        <config>/POSTOFFICES/<postoffice>/MAILBOXES/<mailbox>.SYS
//   2, "<postoffice>/"       <config>/POSTOFFICES/<postoffice>/MAILBOX.SYS, the
//                            postoffice's template that new mailboxes copy
// A scope-2 query is "<postoffice>/<mailbox>" (anything after a second "/" is
// not used). Every name that becomes a path component must be a valid single
// component, so a query can never reach outside the configuration directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::sotd {

struct OptionFileLocation {
  // As built from the query; resolve it (without regard to case) when it is used.
  std::string file;
  // Scope 2: the postoffice's MAILBOXES folder, made before a write; else empty.
  std::string mailboxFolder;
  // The writers' machine-wide lock; the same for every letter case of the query.
  std::string lockName;
};

// nullopt when the query names no valid file or the path would be longer than
// 1023 characters.
std::optional<OptionFileLocation> LocateOptionFile(int scope, std::string_view query);

}  // namespace zv::sotd

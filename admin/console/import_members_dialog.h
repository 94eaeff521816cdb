// "Import Members": members taken from one column of a delimited text file,
// with a preview of the column for the first 50 lines. The group dialog
// (frmImportMembers.ImportMembers) and the list server's share it; a
// caller gives its import and the few points where its dialog differs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zv::console {

class Ui;

struct ImportMembersOptions {
  // The whole file's import: file, column (from 1; 0 when none is chosen),
  // separator, whether the first line is a heading. True when a line was
  // rejected; nullopt after the import's own error message.
  std::function<std::optional<bool>(const std::string& file, int16_t column, const std::string& separator,
                                    bool ignoreFirstLine)>
      import;
  // Column 1 is chosen as soon as the columns are listed (and previewed).
  bool chooseFirstColumn = true;
  // Import refuses without a chosen column ("Please select a column to import.").
  bool requireColumn = true;
  // Column entries read "1: value"; otherwise "value: 1".
  bool numberFirst = true;
};

// Shows the dialog modally; returns when it has closed.
void ShowImportMembers(Ui& ui, const ImportMembersOptions& options);

}  // namespace zv::console

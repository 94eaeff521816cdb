// The local listing of the extensions (ListLocalFolder) and the deletion of
// one of its files. A folder of this machine fills a result list: its files
// (not its subfolders) in the order the folder lists them, those whose names
// begin with the pattern (or, for the suffix variant, end with it) without
// regard to case, every file for an empty pattern. A row's key and text are
// the file name; its tag the full path (or, for the variant that has it, the
// list tag, a TAB and the full path); its cells the name, the size in bytes
// and the date of last change in the console's date form (local time). In a
// list tagged "queueitems" the size is that of the message file of the same
// name in the folder's messages subfolder, 0 when there is none.
//
// A folder that does not exist (or is empty, or is no absolute path: this
// machine's working folder is no setting) shows "Could not find path:", a
// line break and the folder, and the list stays empty; another error shows
// its description and keeps the rows made so far.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/result_view.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

struct LocalListing {
  bool suffix = false;          // the pattern is the end of the name
  bool tagWithListTag = false;  // tag = list tag TAB full path
};

void ListLocalFolder(Ui& ui, ResultView& view, const std::string& folder, const std::string& pattern,
                     const std::string& icon, const std::string& listTag, bool sorted, const LocalListing& how = {});

// The folder is an existing folder of this machine given by an absolute path.
bool IsListableFolder(const std::string& folder);

// Deletes <folder>/<fileName> on this machine, a read-only file too; the path
// joined in fullPath. 1 when deleted, 0 otherwise (a missing file, an empty
// folder, a name that is no plain file name).
int32_t DeleteFolderFile(const std::string& folder, const std::string& fileName, std::string& fullPath);

}  // namespace zv::console::ext

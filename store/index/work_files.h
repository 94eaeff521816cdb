// What writers killed half way left in a mail folder, cleared when the
// folder is opened (its index read from the file) or changed: an expunge's
// journal is finished (store/index/expunge_journal.h), and the work files of dead
// writers (the temporary names of platform/paths.h: a copy, an append or a
// delivery cut short, files an expunge set aside) are removed. A live
// writer's work file is never touched.
//
// A process looks at a folder again only once the folder changed since its
// last look, or while a writer it saw then may have died since.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zv::store {

// indexed: with the folder's index lock held, whether the index as saved
// names an ID; null without the lock (it is then taken for a journal).
void TidyFolderWorkFiles(const std::string& directory,
                         const std::function<bool(std::string_view)>* indexed = nullptr);

// Forgets what the process saw of the folders (tests: as a new process).
void ForgetFolderWorkFileLooks();

}  // namespace zv::store

// Applying a writer's changes: <table>.TMP replaces <table>.TAB whole, after a
// rolling backup into <table>.SAV, and the block is released.
#pragma once

#include <string_view>

#include "providers/tab/engine/table_block.h"

namespace zv::tab {

// 1 when the new contents replaced the table. Without a block file nothing is
// replaced: .SAV is copied to .OLD and the result is 0. The block is released
// (with the caller's handle, when given) whether or not the replace worked.
int ApplyTableChanges(std::string_view table, TableBlock* handle = nullptr);

// Copies a file whole: the target is replaced by a complete copy or not at all.
bool CopyTableFile(const std::string& from, const std::string& to);
// Makes the backup the table as it is now (before a replace), whole or not
// at all.
bool BackUpTableFile(const std::string& table, const std::string& backup);

}  // namespace zv::tab

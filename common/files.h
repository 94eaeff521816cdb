// File existence, sizes, ages and folder-tree removal.
#pragma once

#include <cstdint>

// Age of the last write: unit 1 years, 2 months, 3 days, 4 hours, 5 minutes,
// 6 seconds, 7 milliseconds (every month counted as 30 days); 0 when missing.
int64_t GetFileAge(const char* path, int unit);
int FileExists(const char* path);
int64_t GetFileSizeByName(const char* path);
// 1 when the folder itself was removed. Symbolic links inside are removed as
// links, never followed; a path that is itself a link is refused.
int DeleteDirectoryTree(const char* path);

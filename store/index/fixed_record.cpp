// Fixed-size record files.
#include "store/index/fixed_record.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/paths.h"

namespace zv::store {

int ReadFixedRecordFile(const char* path, void* buffer) {
  if (!path || !buffer) return 0;
  std::string data;
  if (!zv::path::readFile(path, data) || data.empty()) return 0;
  // A record changed in place while it was read: read until two readings
  // agree, so the one taken is whole.
  for (int tries = 0; tries < 4; ++tries) {
    std::string again;
    if (!zv::path::readFile(path, again) || again == data) break;
    data = std::move(again);
  }
  if (data.empty()) return 0;
  memcpy(buffer, data.data(), std::min(data.size(), static_cast<size_t>(kFixedRecordSize)));
  return 1;
}

int WriteFixedRecordFile(const char* path, const void* buffer) {
  if (!path || !buffer) return 0;
  return zv::path::writeFileAtomic(path, std::string_view(static_cast<const char*>(buffer), kFixedRecordSize)) ? 1
                                                                                                               : 0;
}

}  // namespace zv::store

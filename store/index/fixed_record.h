// The 48-byte status record file of a folder (`_FOLDER.DAT`), read and
// written whole in binary.
#pragma once

namespace zv::store {

constexpr int kFixedRecordSize = 48;

// 1 when at least one byte was read into the 48-byte buffer; read until
// two readings agree (a writer may change the record in place meanwhile).
int ReadFixedRecordFile(const char* path, void* buffer);
// Replaces the file whole (temporary file and rename); 1 when written.
int WriteFixedRecordFile(const char* path, const void* buffer);

}  // namespace zv::store

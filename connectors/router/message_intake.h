// Taking a message from a transfer agent's pipe into a queue: read from a
// descriptor into a hidden temporary file beside the target, its line ends
// made CR LF, flushed, and renamed to the target only once it is whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::router {

// Lone LF (or CR) line ends become CR LF; the result is appended to out.
// lastWasCR carries a CR that ended the previous piece.
void AppendCrLf(const char* data, size_t size, std::string& out, bool& lastWasCR);

// What of a received message is flushed to disk before it is named: its
// folder too, the file only, or nothing (a file that is flushed later, or
// given up, before anything depends on it).
enum class ReceiveSync { FileAndFolder, File, Nothing };

// Names a header field (by its first line, line end included) that a
// receiver leaves out, with its continuation lines.
using HeaderFieldTest = bool (*)(std::string_view line);

// How a received message gets its name once whole: renamed from the hidden
// temporary file, or (Nameless) linked from a file that had no name until
// then, so that a receiver that ends halfway leaves nothing (the temporary
// way where the file system cannot).
enum class ReceiveNaming { Renamed, Nameless };

// Reads fd to its end into target (made whole, then named), without the
// header fields leaveOut names. False when reading or writing fails;
// nothing is left named.
bool ReceiveMessage(int fd, const std::string& target, uint64_t& bytes, ReceiveSync sync = ReceiveSync::FileAndFolder,
                    HeaderFieldTest leaveOut = nullptr, ReceiveNaming naming = ReceiveNaming::Renamed);

}  // namespace zv::router

// What a privileged process may load or run. A process that runs as root,
// or that left root for the service user, takes a library or a program only
// from a file whose whole path root alone controls: every folder from "/"
// down and the file itself belong to root and nobody else may write to
// them (a process that never ran as root may also take its own user's). A folder others may write passes only with its sticky bit (as /tmp),
// where nobody else may rename what root owns in it. A link is followed only
// where it lies in such a folder, and where it leads is checked again.
//
// The check opens the file a folder at a time (openat with O_NOFOLLOW) and
// looks at what it opened (fstat), so nothing is swapped between the look
// and the use; the path it gives back can be changed by none but those
// owners, so loading or running by that path loads or runs what was checked.
// The folders of the last walk are kept for the next file of the same folder
// (a program's libraries), whose check looks at each name of the way again
// (fstatat in the folder above) instead of opening every folder anew.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/file_descriptor.h"

namespace zv::trusted {

// True when the process runs as root or left root for the service user:
// everything it loads or runs must then pass open().
bool checksCode();

struct Opened {
  zv::net::FileDescriptor fd;  // the file (or folder), read-only; invalid when refused
  std::string path;            // its path with every link resolved
  uint32_t error = 0;          // Win32-style: 2 or 3 when missing, 5 when refused
  std::string refusal;         // why it was refused, naming the file or folder
  explicit operator bool() const { return fd.valid(); }
};

enum class Kind { File, Folder };

// Opens an absolute path under the rule above: a regular file (File) or a
// folder (Folder).
Opened open(std::string_view path, Kind kind = Kind::File);

// A program to start: a name with a "/" is opened as it is (made full from
// the current folder), a bare name is looked for in each full folder of
// PATH, the first executable file found is opened.
Opened openProgram(std::string_view nameOrPath);

// Whether a file or folder's owner passes the rule for the running process:
// root, or the process's own user when it is not root and never was.
bool trustedOwner(uid_t owner);

}  // namespace zv::trusted

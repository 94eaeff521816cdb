// Modes of what the suite creates. Configuration, mail and logs are their
// owner's only: a new file is 0600 and a new folder 0700 whatever the umask
// of the process (a service started by hand or by an init system may run
// with 022). Existing files and folders keep their modes; the run command
// tightens an existing installation.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace zv::path {

inline constexpr mode_t kOwnerFileMode = 0600;
inline constexpr mode_t kOwnerFolderMode = 0700;

// open(2) with O_CLOEXEC; with O_CREAT a file it makes is owner-only, an
// existing one is opened as it is. EINTR is retried. -1 with errno.
int openFile(const std::string& path, int flags);

// A new owner-only file in folder without a name (O_TMPFILE), open for
// reading and writing: nobody sees it until nameFile gives it one, and a
// writer that ends before leaves nothing behind. -1 with errno; see
// namelessUnsupported.
int openNamelessFile(const std::string& folder);
// Gives the nameless file fd the name path, never over an existing file
// (EEXIST). 0, or -1 with errno.
int nameFile(int fd, const std::string& path);
// Whether error (of openNamelessFile or nameFile) says the file system or
// the system cannot make files this way, so the caller writes another way.
bool namelessUnsupported(int error);

// fopen(3) over openFile: "r", "w", "a" with "+", "b", "e" and "x" as fopen
// takes them; the stream is always close-on-exec. nullptr with errno.
FILE* openStream(const std::string& path, const char* mode);

// umask(2) that the creators below know of: they set a mode after creating
// only when the umask takes some of the owner's bits. The suite changes its
// umask only through this. Gives the previous mask.
mode_t setUmask(mode_t mask);

// mkdir(2) of one folder, owner-only. 0 when made, -1 with errno (EEXIST
// when something is already there).
int makeFolder(const std::string& path);
// The same as mkdirat(2) of a name in an opened folder; the mode is set
// through the new folder opened without following a link.
int makeFolderAt(int folder, const std::string& name);

// The mode a copy of a file with `sourceMode` gets: the owner's bits only,
// so a copy never opens up what it copies.
inline mode_t ownerOnlyCopyMode(mode_t sourceMode) { return sourceMode & 0700; }

}  // namespace zv::path

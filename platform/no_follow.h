// Folders of the installation reached without following a link. Mail,
// queues, logs and the run folder belong to the service user, who may put a
// link where a folder should be; whoever works there (the console, the
// tools, the stand-ins) opens each folder below a root it was given a
// component at a time with O_NOFOLLOW, so such a link is refused with a
// text that names it instead of leading elsewhere, and then works on the
// folder's files through its descriptor (openat, unlinkat), which no later
// swap can redirect.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/file_descriptor.h"

namespace zv::nofollow {

struct Folder {
  zv::net::FileDescriptor fd;  // the folder, read-only; invalid when refused
  uint32_t error = 0;          // Win32-style: 3 missing, 5 a link or no folder, else errno's code
  std::string refusal;         // names the link or what failed
  bool made = false;           // with create: its last component was made by this call
  explicit operator bool() const { return fd.valid(); }
};

// path (absolute, resolved) at or below root: root is opened as it is (it
// is configured; a link in it is followed), every component below it
// without following a link. With create, a missing component is made
// owner-only (0700).
Folder openBelow(std::string_view root, std::string_view path, bool create = false);
// The same from root opened before (by openBelow or open(2)), for many
// folders below one root; opened stays open. Without create, what one call
// does not open is walked from root by name.
Folder openBelow(const Folder& opened, std::string_view root, std::string_view path, bool create = false);

// "<path> is a link, not a folder: it is left alone".
std::string linkRefusal(std::string_view path);

// The entry of an opened folder a name means, as it is spelt there: the
// name itself when it is there, else its first spelling without regard to
// case, else the name as given.
std::string nameIn(int folder, std::string_view name);

// The whole of a regular file of an opened folder (never through a link);
// false with errno.
bool readAt(int folder, std::string_view name, std::string& out);

// A name of an opened folder, opened with O_NOFOLLOW and O_CLOEXEC added to
// flags (a new file owner-only); -1 with errno (ELOOP for a link).
int openAt(int folder, std::string_view name, int flags);

// An entry of an opened folder as its listing gives it: the name and the
// type of the entry itself (DT_DIR, DT_REG, DT_LNK, ...; DT_UNKNOWN where the
// file system does not tell).
struct Listed {
  std::string name;
  unsigned char type = 0;
};
// Every entry of an opened folder but "." and "..", in the order the folder
// gives them, read from its start through the descriptor itself (its offset
// moves). False with errno when the folder cannot be read.
bool listed(int folder, std::vector<Listed>& out);

struct Entry {
  std::string name;
  uint64_t size = 0;
  time_t modified = 0;
};
// The regular files of an opened folder whose names match the wildcard
// pattern (links, folders and the suite's temporary files left out), in
// listing order. False when the folder cannot be read.
bool regularFiles(int folder, std::string_view pattern, std::vector<Entry>& out);

// The names of an opened folder's real subfolders (links left out) and of
// the links in it, in listing order. False when the folder cannot be read.
bool subfolders(int folder, std::vector<std::string>& folders, std::vector<std::string>* links = nullptr);

// Removes a regular file or a link of an opened folder (never what a link
// leads to); false with errno.
bool removeAt(int folder, std::string_view name);

// Removes an entry of an opened folder and, for a folder, everything below
// it: each folder is opened below the one before without following a link,
// links are removed as names and never entered. False with errno (ENOENT
// when there is no such entry) when something stayed.
bool removeTreeAt(int folder, std::string_view name);

// Writes data whole as a file of an opened folder: a temporary file made
// there (O_CREAT|O_EXCL, never through a link) and renamed to name. With
// replace an entry of that name (a link too, as a name) is replaced, else it
// stays and false comes with EEXIST. False with errno; nothing half-written
// is left.
bool writeWholeAt(int folder, std::string_view name, std::string_view data, bool replace);

}  // namespace zv::nofollow

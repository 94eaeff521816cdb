// The suite's libraries as the tests reach them: opened by path and their
// exports looked up (a missing one ends the program with a message, since no
// test can go on without it), an application folder of links to built
// libraries, one that other users may read, and a provider area of the
// registry naming its backend.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// dlopen with RTLD_NOW | RTLD_LOCAL; aborts with the loader's message.
void* OpenLibraryOrDie(const char* path);
// dlsym; aborts naming the export when it is missing.
void* ExportOrDie(void* library, const char* name);

// Empties folder and links into it every *.so of the source folders; a
// later folder's library replaces an earlier one of the same name.
void LinkLibraries(const std::string& folder, const std::vector<std::string>& sourceFolders);

// The programs and libraries of an application folder where another user may
// run them: a test that makes the pipe's or a service's user run the suite
// cannot hand it the build's folder, which may lie in a home folder only its
// owner may enter. A new folder below /tmp (mode 0755) holds every file of
// sourceFolder as a hard link where the file system allows, a copy
// otherwise (and a file others may not read as a readable copy); links stay
// links. The hard links share the build's files: change no mode or owner in
// the folder. It goes again with the object (in the process that made it).
class ReadableAppFolder {
 public:
  explicit ReadableAppFolder(const std::string& sourceFolder);
  ~ReadableAppFolder();
  ReadableAppFolder(const ReadableAppFolder&) = delete;
  ReadableAppFolder& operator=(const ReadableAppFolder&) = delete;

  const std::string& path() const { return path_; }
  // False when a file could not be linked or copied (the first is in error()).
  bool complete() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
  pid_t owner_;
};

// The area key's `Current Provider` and that provider's `Provider DLL` (in
// HKLM); false when the registry refuses a value.
bool SelectProvider(const std::string& areaKey, const std::string& providerDll,
                    const std::string& provider = "Tab Delimited");

}  // namespace testsupport

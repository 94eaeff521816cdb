// Loads the suite's libraries by their Windows names. "ZVAIPOTD.DLL" (any case,
// with or without ".DLL", with or without a folder) maps to "<folder>/ZVAIPOTD.so";
// a bare name is looked for in the application directory, then on PATH.
// Libraries are opened RTLD_LOCAL so that each keeps its own state, and
// RTLD_NOW unless the caller asks for lazy binding.
// A process that runs as root (or left root) loads a library only when the
// file and every folder above it pass platform/trusted_files.h; anything
// else is refused with lastError 5 and a text that names the file.
#pragma once

#include <string>
#include <string_view>

namespace zv::loader {

using LibraryHandle = void*;

// "ZVAIPOTD.DLL", "zvaipotd", "x/ZVAIPOTD.dll" -> "ZVAIPOTD.so" (the file name
// looked for, without regard to case).
std::string sharedObjectName(std::string_view name);

// Maps a library name to the file that would be loaded ("" when not found).
// A bare name is looked for in applicationDirectory (empty: the root key's
// "Application Directory"), then in the running program's own folder (as
// Windows does), then in each folder of PATH.
std::string locate(std::string_view name, std::string_view applicationDirectory = {});

// Now: every function the library calls is bound as it loads (a missing one
// fails the load). Lazy: each is bound at its first call, for a library
// loaded once per short process (a filter plug-in per message) that calls
// few of the functions it links.
enum class Binding { Now, Lazy };

LibraryHandle load(std::string_view name, std::string_view applicationDirectory = {}, Binding binding = Binding::Now);
void* symbol(LibraryHandle lib, const char* exportName);
void unload(LibraryHandle lib);
// dlerror() text of the last failure of this thread.
std::string lastErrorText();

}  // namespace zv::loader

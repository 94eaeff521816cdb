// Loads the suite's libraries by their Windows names. "ZVAIPOTD.DLL" (any case,
// with or without ".DLL", with or without a folder) maps to "<folder>/ZVAIPOTD.so";
// a bare name is looked for in the application directory, then on PATH.
// Libraries are opened RTLD_NOW | RTLD_LOCAL so that each keeps its own state.
#pragma once

#include <string>
#include <string_view>

namespace zv::loader {

using LibraryHandle = void*;

// Maps a library name to the file that would be loaded ("" when not found).
// applicationDirectory is searched first for a bare name; empty means use the
// root key's "Application Directory".
std::string locate(std::string_view name, std::string_view applicationDirectory = {});

LibraryHandle load(std::string_view name, std::string_view applicationDirectory = {});
void* symbol(LibraryHandle lib, const char* exportName);
void unload(LibraryHandle lib);
// dlerror() text of the last failure of this thread.
std::string lastErrorText();

}  // namespace zv::loader

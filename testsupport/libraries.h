// The suite's libraries as the tests reach them: opened by path and their
// exports looked up (a missing one ends the program with a message, since no
// test can go on without it), an application folder of links to built
// libraries, and a provider area of the registry naming its backend.
#pragma once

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

// The area key's `Current Provider` and that provider's `Provider DLL` (in
// HKLM); false when the registry refuses a value.
bool SelectProvider(const std::string& areaKey, const std::string& providerDll,
                    const std::string& provider = "Tab Delimited");

}  // namespace testsupport

// An installation for the directory and address map front tests, made inside
// a child process of fronttest::runInChild: an application directory of its
// own ($ZELVANE_HOME/app, holding links to the built fronts and backends and
// the test sinks), the tab-delimited directory backend selected, a
// configuration directory with the postoffice folder POSTOFFICES/Main, and
// the two test sinks registered as VCF and LDAP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "providers/interfaces/directory/directory_records.h"

namespace directorytest {

struct InstallationOptions {
  bool sinksEnabled = true;
  // Links the stand-in ZVAISO into the application directory; its options
  // come from the lines given ("<scope>|<query>|<name>|<value>").
  bool optionsProvider = false;
  std::vector<std::string> options;

  static InstallationOptions WithoutSinks() {
    InstallationOptions options;
    options.sinksEnabled = false;
    return options;
  }
  static InstallationOptions WithOptions(std::vector<std::string> lines) {
    InstallationOptions options;
    options.optionsProvider = true;
    options.options = std::move(lines);
    return options;
  }
};

void MakeInstallation(const InstallationOptions& options = {});
std::string ApplicationDirectory();
// <configuration directory>/<relative>, "/" separated.
std::string ConfigFile(const std::string& relative);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// One line of the test sinks' call log.
struct SinkCall {
  std::string scheme;  // "VCF" or "LDAP": which sink was called
  std::string entryPoint;
  std::string first;
  std::string second;
};
std::vector<SinkCall> SinkCalls();
std::vector<SinkCall> SinkCallsOf(const std::string& entryPoint);
void ForgetSinkCalls();

// The exports of ZVAIDP.so loaded from the application directory.
struct DirectoryApi {
  void* library = nullptr;
  int (*DirectoryAdd)(DirectoryRecord*) = nullptr;
  int (*DirectoryGet)(DirectoryRecord*) = nullptr;
  int (*DirectoryEdit)(DirectoryRecord*, DirectoryRecord*) = nullptr;
  int (*DirectoryRemove)(DirectoryRecord*) = nullptr;
  int (*DirectoryFindFirst)(DirectoryRecord*) = nullptr;
  int (*DirectoryFindNext)(DirectoryRecord*) = nullptr;
  int (*DirectoryFindClose)(DirectoryRecord*) = nullptr;
  int (*SetPosition)(int32_t*) = nullptr;
  int (*GetLength)(DirectoryRecord*) = nullptr;
  int (*DirectoryGetLastError)() = nullptr;
  int (*SetCurrentHost)(const char*) = nullptr;
  int (*Directory_ClearFilter)() = nullptr;
  int (*Directory_SetFilterProperty)(const char*, const char*) = nullptr;
  int (*Directory_GetFilterProperty)() = nullptr;
  int (*Directory_FindFirstEntry)() = nullptr;
  int (*Directory_FindNextEntry)() = nullptr;
  int (*Directory_GetEntry)() = nullptr;
  int (*Directory_SelectEntry)(const char*, const char*) = nullptr;
  int (*Directory_OpenEntry)(const char*, const char*) = nullptr;
  int (*Directory_CloseEntry)() = nullptr;
  int (*Directory_CreateEntry)() = nullptr;
  int (*Directory_DeleteEntry)() = nullptr;
  int (*DirectoryEntry_Clear)() = nullptr;
  int (*DirectoryEntry_SetProperty)(const char*, const char*, const char*) = nullptr;
  int (*DirectoryEntry_GetProperty)(const char*, const char*, void**, int32_t*) = nullptr;
  int (*DirectoryEntry_FreeProperty)(void*) = nullptr;
  int (*DirectoryEntry_Commit)() = nullptr;
  int (*Directory_SinkFindFirstEntry)() = nullptr;
  int (*Directory_SinkFindNextEntry)() = nullptr;
  int (*Directory_SinkFindClose)() = nullptr;
  int (*Generate_DirectoryLocatorID)(char*, const char*) = nullptr;
  int (*GetPropertyType)(const char*) = nullptr;

  static DirectoryApi Load();
  // A property read through DirectoryEntry_GetProperty and released with
  // DirectoryEntry_FreeProperty; "<result N>" when the result was not above 0.
  std::string property(const char* locator, const char* name, int* result = nullptr, int32_t* length = nullptr) const;
};

DirectoryRecord Entry(const char* account, const char* id = "", const char* name = "", const char* mail = "",
                      int32_t type = -1, const char* locator = "");

}  // namespace directorytest

// A directory sink for the tests, built twice: as vcfprobesink (PROBE_SCHEME
// "VCF") and as ldapprobesink ("LDAP"). It keeps its entries in memory,
// locator -> property string, makes locators "<scheme>://<n>", and appends
// one line per call to the file named by PROBE_SINK_LOG:
//   <scheme> TAB <entry point> TAB <first argument> TAB <second argument>
// (a null locator is written "(null)"). GetPropertyType answers 30 for VCF
// and 31 for LDAP, so a test can tell which sink a call reached.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/export.h"

namespace {

std::map<std::string, std::string> entries;
std::vector<std::string> enumeration;
size_t enumerated = 0;
int nextNumber = 1;

void logCall(const char* entryPoint, const std::string& first = "", const std::string& second = "") {
  const char* path = getenv("PROBE_SINK_LOG");
  if (path == nullptr) return;
  FILE* log = fopen(path, "a");
  if (log == nullptr) return;
  fprintf(log, "%s\t%s\t%s\t%s\n", PROBE_SCHEME, entryPoint, first.c_str(), second.c_str());
  fclose(log);
}

std::string text(const char* value) { return value != nullptr ? value : "(null)"; }

std::string newLocator(const char* kind) { return std::string(PROBE_SCHEME) + "://" + kind + std::to_string(nextNumber++); }

bool readElement(const std::string& properties, const std::string& name, std::string& value) {
  size_t start = properties.find("<" + name + ">");
  if (start == std::string::npos) return false;
  start += name.size() + 2;
  size_t end = properties.find("</" + name + ">", start);
  if (end == std::string::npos) return false;
  value = properties.substr(start, end - start);
  return true;
}

const std::string* currentlyEnumerated() {
  return enumerated < enumeration.size() ? &enumeration[enumerated] : nullptr;
}

}  // namespace

ZV_EXTERN_C int Generate_DirectoryLocatorID(char* locator, const char* properties) {
  std::string made = newLocator("generated-");
  entries[made] = text(properties);
  logCall("Generate_DirectoryLocatorID", made, text(properties));
  strcpy(locator, made.c_str());
  return 11;
}

ZV_EXTERN_C int Directory_CreateEntry(char* locator, const char* properties) {
  std::string made = newLocator("");
  entries[made] = text(properties);
  logCall("Directory_CreateEntry", made, text(properties));
  strcpy(locator, made.c_str());
  return 1;
}

ZV_EXTERN_C int Directory_DeleteEntry(const char* locator, const char* properties) {
  logCall("Directory_DeleteEntry", text(locator), text(properties));
  return entries.erase(text(locator)) > 0 ? 1 : 0;
}

ZV_EXTERN_C int Directory_OpenEntry(const char* locator, const char* properties) {
  logCall("Directory_OpenEntry", text(locator), text(properties));
  return entries.count(text(locator)) > 0 ? 1 : 0;
}

ZV_EXTERN_C int Directory_SelectEntry(const char* locator, const char* properties) {
  logCall("Directory_SelectEntry", text(locator), text(properties));
  return entries.count(text(locator)) > 0 ? 1 : 0;
}

ZV_EXTERN_C int Directory_CloseEntry() {
  logCall("Directory_CloseEntry");
  return 5;
}

ZV_EXTERN_C int GetPropertyType(const char* name) {
  logCall("GetPropertyType", text(name));
  return PROBE_SCHEME[0] == 'L' ? 31 : 30;
}

ZV_EXTERN_C int DirectoryEntry_GetProperty(const char* locator, const char* name, void** value, int32_t* length) {
  logCall("DirectoryEntry_GetProperty", text(locator), text(name));
  const std::string* key = nullptr;
  std::string wanted;
  if (locator == nullptr) {
    key = currentlyEnumerated();
  } else if (entries.count(locator) > 0) {
    wanted = locator;
    key = &wanted;
  }
  if (key == nullptr) return 0;
  std::string answer;
  if (strcmp(name, "PRS_DLID") == 0)
    answer = *key;
  else if (!readElement(entries[*key], name, answer))
    return 0;
  char* buffer = static_cast<char*>(malloc(answer.size() + 1));
  memcpy(buffer, answer.c_str(), answer.size() + 1);
  *value = buffer;
  *length = static_cast<int32_t>(answer.size() + 1);
  return 1;
}

ZV_EXTERN_C int DirectoryEntry_SetProperty(const char* locator, const char* name, const char* value) {
  logCall("DirectoryEntry_SetProperty", text(locator), text(name) + "=" + text(value));
  auto entry = entries.find(text(locator));
  if (entry != entries.end()) entry->second += "<" + text(name) + ">" + text(value) + "</" + text(name) + ">";
  return 1;
}

ZV_EXTERN_C int DirectoryEntry_FreeProperty(void* value) {
  logCall("DirectoryEntry_FreeProperty");
  free(value);
  return 1;
}

ZV_EXTERN_C int DirectoryEntry_Commit() {
  logCall("DirectoryEntry_Commit");
  return 1;
}

ZV_EXTERN_C void* Memory_Allocate(int32_t size) {
  logCall("Memory_Allocate", std::to_string(size));
  return malloc(static_cast<size_t>(size));
}

ZV_EXTERN_C int Directory_FindFirstEntry() {
  logCall("Directory_FindFirstEntry");
  enumeration.clear();
  for (const auto& [locator, properties] : entries) enumeration.push_back(locator);
  enumerated = 0;
  return currentlyEnumerated() != nullptr ? 1 : 0;
}

ZV_EXTERN_C int Directory_FindNextEntry() {
  logCall("Directory_FindNextEntry");
  ++enumerated;
  return currentlyEnumerated() != nullptr ? 1 : 0;
}

ZV_EXTERN_C int Directory_FindClose() {
  logCall("Directory_FindClose");
  return 9;
}

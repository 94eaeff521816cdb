// Loading and calling the neighbouring fronts.
#include "providers/interfaces/logins/neighbours.h"

#include <cstring>

#include "common/sysutil.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace zv::loginfront {

namespace {

using OptionCall = int (*)(int scope, char* query, char* valueName, char* value);
using DomainCall = int (*)(SMTPDomainRecord*);
using MapCall = int (*)(AddressMapRecord*);

// Plain pointers, so nothing needs initialising before the library's
// constructor runs.
struct Loaded {
  void* options = nullptr;
  void* smtp = nullptr;
  void* addressMaps = nullptr;
  OptionCall getOption = nullptr;
  OptionCall setOption = nullptr;
  DomainCall domainFindFirst = nullptr;
  DomainCall domainFindNext = nullptr;
  MapCall addressMapAdd = nullptr;
};
constinit Loaded loaded{};

constexpr size_t kOptionBuffer = 1024;

// A text in one of the option calls' 1024-byte buffers; false when it does
// not fit.
bool intoBuffer(char (&buffer)[kOptionBuffer], std::string_view text) {
  if (text.size() >= kOptionBuffer) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

template <typename Function>
Function exportOf(void* library, const char* name) {
  return library ? reinterpret_cast<Function>(zv::loader::symbol(library, name)) : nullptr;
}

}  // namespace

void* LoadFromApplicationDirectory(const char* libraryName) {
  char applicationDirectory[1024] = "";
  if (!GetApplicationDirectory(applicationDirectory) || applicationDirectory[0] == '\0') return nullptr;
  return zv::loader::load(zv::path::join(zv::path::toNative(applicationDirectory), libraryName));
}

void LoadNeighbours() {
  loaded.options = LoadFromApplicationDirectory("ZVAISO.DLL");
  loaded.getOption = exportOf<OptionCall>(loaded.options, "GetOption");
  loaded.setOption = exportOf<OptionCall>(loaded.options, "SetOption");
  loaded.smtp = LoadFromApplicationDirectory("ZVAISM.DLL");
  loaded.domainFindFirst = exportOf<DomainCall>(loaded.smtp, "SMTPDomainFindFirst");
  loaded.domainFindNext = exportOf<DomainCall>(loaded.smtp, "SMTPDomainFindNext");
  loaded.addressMaps = LoadFromApplicationDirectory("ZVAIAM.DLL");
  loaded.addressMapAdd = exportOf<MapCall>(loaded.addressMaps, "AddressMapAdd");
}

void UnloadNeighbours() {
  for (void* library : {loaded.options, loaded.smtp, loaded.addressMaps})
    if (library != nullptr) zv::loader::unload(library);
  loaded = Loaded{};
}

std::optional<std::string> GetOption(OptionScope scope, std::string_view query, std::string_view name) {
  if (loaded.getOption == nullptr) return std::nullopt;
  char queryBuffer[kOptionBuffer], nameBuffer[kOptionBuffer], value[kOptionBuffer] = "";
  if (!intoBuffer(queryBuffer, query) || !intoBuffer(nameBuffer, name)) return std::nullopt;
  if (loaded.getOption(static_cast<int>(scope), queryBuffer, nameBuffer, value) != 1) return std::nullopt;
  value[kOptionBuffer - 1] = '\0';
  return std::string(value);
}

bool SetOption(OptionScope scope, std::string_view query, std::string_view name, std::string_view value) {
  if (loaded.setOption == nullptr) return false;
  char queryBuffer[kOptionBuffer], nameBuffer[kOptionBuffer], valueBuffer[kOptionBuffer];
  if (!intoBuffer(queryBuffer, query) || !intoBuffer(nameBuffer, name) || !intoBuffer(valueBuffer, value))
    return false;
  return loaded.setOption(static_cast<int>(scope), queryBuffer, nameBuffer, valueBuffer) == 1;
}

int SMTPDomainFindFirst(SMTPDomainRecord& record) {
  return loaded.domainFindFirst ? loaded.domainFindFirst(&record) : 0;
}

int SMTPDomainFindNext(SMTPDomainRecord& record) {
  return loaded.domainFindNext ? loaded.domainFindNext(&record) : 0;
}

int AddressMapAdd(AddressMapRecord& record) { return loaded.addressMapAdd ? loaded.addressMapAdd(&record) : 0; }

}  // namespace zv::loginfront

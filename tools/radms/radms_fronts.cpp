// Loading the fronts and running their record-style exports.
#include "tools/radms/radms_fronts.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/retrieval_backend.h"
#include "common/settings/tables/root.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace zv::radms {
namespace {

constexpr const char* kFronts[] = {"ZVAISO", "ZVAIPO", "ZVAIAU", "ZVAIAM", "ZVAISM", "ZVAISV",
                                   "ZVAIPS", "ZVAILS", "ZVAIDP", "ZVAIMF", "ZVAICP", "ZVAISP", "ZVAIPC"};

// The POP retrieval accounts have no front: "ZVAIPC" stands for the backend
// that the area's provider key names (as the connector loads it), and of it
// only the accounts' record exports are run.
constexpr char kRetrievalAccounts[] = "ZVAIPC";
// The retrieval front's configuration area (CONNECTORS\POP\Providers\Configuration).
constexpr std::string_view kRetrievalArea = "Connectors\\POP";
constexpr std::string_view kRetrievalExportPrefix = "POPRetreiver";

// The file name of the retrieval accounts' backend, "" when none is named.
std::string retrievalBackendName() {
  const std::string provider = zv::settings::readText(zv::settings::configuration_area::CurrentProvider, kRetrievalArea);
  if (provider.empty()) return {};
  return zv::settings::readText(zv::settings::retrieval_backend::ProviderDLL, provider);
}

// The store library's exports that take one record (the console's listing
// and reading of a host's folders and queue items, and its public folder
// root); no other export of it is run.
constexpr const char* kStoreRecordExports[] = {"MessagesFindFirst",       "MessagesFindNext",
                                               "CommandMessageFindFirst", "CommandMessageFindNext",
                                               "CommandMessageGet",       "FolderAdd"};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string applicationDirectory() {
  const std::string folder = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (!folder.empty()) return zv::path::toNative(folder);
  // Without the setting: the folder this program was started from.
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = '\0';
  std::string path(self);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string frontBaseName(std::string_view library) {
  std::string name = upper(library);
  if (name.find_first_of("/\\") != std::string::npos) return {};
  if (endsWith(name, ".DLL")) name.resize(name.size() - 4);
  for (const char* front : kFronts)
    if (name == front) return name;
  return {};
}

LoadedFront loadFront(std::string_view library) {
  static std::mutex lock;
  static std::map<std::string, LoadedFront> loaded;  // by the file's real path
  LoadedFront refused;
  if (library.find_first_of("/\\") != std::string_view::npos) {
    refused.error = "a library is named without a folder";
    return refused;
  }
  std::string baseName = frontBaseName(library);
  if (baseName.empty()) {
    refused.error = "not one of the suite's front libraries";
    return refused;
  }
  std::string folder = realPath(applicationDirectory());
  if (folder.empty()) {
    refused.error = "no application folder";
    return refused;
  }
  // The loader matches the name without regard to case and follows links:
  // what it finds must still be a file of the application folder itself.
  std::string file = baseName + ".DLL";
  if (baseName == kRetrievalAccounts) {
    file = retrievalBackendName();
    if (file.empty() || file.find_first_of("/\\") != std::string::npos) {
      refused.error = "no backend is named for the POP retrieval accounts";
      return refused;
    }
  }
  std::string path = realPath(zv::loader::locate(zv::path::join(folder, file)));
  if (path.empty()) {
    refused.error = "the library is not in the application folder";
    return refused;
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.substr(0, slash == 0 ? 1 : slash) != folder) {
    refused.error = "the library resolves outside the application folder";
    return refused;
  }
  std::lock_guard<std::mutex> guard(lock);
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  LoadedFront front;
  front.baseName = baseName;
  front.path = path;
  front.handle = zv::loader::load(path);
  if (front.handle == nullptr) {
    refused.error = "the library cannot be loaded";
    return refused;
  }
  loaded[path] = front;
  return front;
}

int recordExportArity(std::string_view name) {
  if (name.empty() || name.size() > 128) return 0;
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c))) return 0;
  if (name == "GetSystemOption" || name == "SetSystemOption") return 1;
  // The service control exports take one ServiceRecord.
  if (name == "ZVServiceGetStatus" || name == "ZVServiceStart" || name == "ZVServiceStop") return 1;
  for (std::string_view suffix : {"Edit", "GetByPosition"})
    if (endsWith(name, suffix)) return 2;
  for (std::string_view suffix : {"Add", "Remove", "Get", "FindFirst", "FindNext", "SetPosition", "GetLength"})
    if (endsWith(name, suffix)) return 1;
  return 0;
}

int exportArity(std::string_view front, std::string_view name) {
  if (front == kRetrievalAccounts) return name.starts_with(kRetrievalExportPrefix) ? recordExportArity(name) : 0;
  if (front != "ZVAISP") return recordExportArity(name);
  for (const char* listed : kStoreRecordExports)
    if (name == listed) return 1;
  return 0;
}

bool callFrontExport(const LoadedFront& front, const std::string& name, std::vector<Parameter>& parameters,
                     int32_t& result) {
  int arity = exportArity(front.baseName, name);
  if (front.handle == nullptr || arity == 0 || static_cast<int>(parameters.size()) != arity) return false;
  void* function = zv::loader::symbol(front.handle, name.c_str());
  if (function == nullptr) return false;
  // Only the front's own export, never one of a library it depends on.
  Dl_info info{};
  if (dladdr(function, &info) == 0 || info.dli_fname == nullptr || realPath(info.dli_fname) != front.path)
    return false;
  if (arity == 1) {
    result = reinterpret_cast<int (*)(void*)>(function)(parameters[0].bytes.data());
  } else {
    result = reinterpret_cast<int (*)(void*, void*)>(function)(parameters[0].bytes.data(), parameters[1].bytes.data());
  }
  return true;
}

}  // namespace zv::radms

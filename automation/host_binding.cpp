// Records, front binding, host selection and the creation step of the
// automation classes.
#include "automation/host_binding.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "common/charset.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/remote_host.h"
#include "common/settings/tables/root.h"
#include "platform/automation/automation_error.h"
#include "platform/loader.h"
#include "platform/registry.h"

namespace zv::automation {
namespace {

// The front keeps the host in a field of this many bytes, NUL included.
constexpr size_t kHostFieldWidth = 1024;

std::string recordTextAt(const std::vector<char>& record, const RecordField& field) {
  const char* start = record.data() + field.offset;
  const void* nul = std::memchr(start, '\0', field.width);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : field.width;
  return fromRecordText(std::string(start, length));
}

}  // namespace

std::string toRecordText(const std::string& utf8) { return zv::Utf8ToWindows1252(utf8); }
std::string fromRecordText(const std::string& windows1252) { return zv::Windows1252ToUtf8(windows1252); }

FieldValues emptyValues(const RecordLayout& layout) {
  FieldValues values;
  for (const RecordField& f : layout.fields)
    values.push_back(f.kind == FieldKind::Text ? Variant::text("") : Variant::longValue(0));
  return values;
}

bool textsFit(const RecordLayout& layout, const FieldValues& values) {
  for (size_t i = 0; i < layout.fields.size(); ++i)
    if (layout.fields[i].kind == FieldKind::Text && toRecordText(values[i].rawText()).size() >= layout.fields[i].width)
      return false;
  return true;
}

std::vector<char> buildRecord(const RecordLayout& layout, const FieldValues& values) {
  std::vector<char> record(layout.size, '\0');
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    const RecordField& f = layout.fields[i];
    char* at = record.data() + f.offset;
    if (f.kind == FieldKind::Integer) {
      int32_t v = values[i].rawNumber();
      std::memcpy(at, &v, sizeof v);
      continue;
    }
    std::string text = toRecordText(values[i].rawText());
    if (text.size() > f.width - 1) text.resize(f.width - 1);
    std::memset(at, ' ', f.width);
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
  }
  return record;
}

void copyBack(const RecordLayout& layout, const std::vector<char>& record, FieldValues& values,
              const std::vector<size_t>& which) {
  auto copyField = [&](size_t i) {
    const RecordField& f = layout.fields[i];
    if (f.kind == FieldKind::Text) {
      values[i] = Variant::text(recordTextAt(record, f));
    } else {
      int32_t v;
      std::memcpy(&v, record.data() + f.offset, sizeof v);
      values[i] = Variant::longValue(v);
    }
  };
  if (which.empty()) {
    for (size_t i = 0; i < layout.fields.size(); ++i) copyField(i);
  } else {
    for (size_t i : which) copyField(i);
  }
}

void* frontExport(const char* library, const char* exportName, const std::string& source) {
  // Each thread remembers what it has bound, so a call takes no lock; the
  // first binding of a library in the process is shared by every thread,
  // so all objects talk to the same front (and its selected host) even if
  // the application directory changes later.
  static thread_local std::map<std::string, void*> boundHere;
  std::string key = std::string(library) + '\n' + exportName;
  auto known = boundHere.find(key);
  if (known != boundHere.end()) return known->second;

  static std::mutex bindingLock;
  static std::map<std::string, loader::LibraryHandle> loaded;
  void* function = nullptr;
  {
    std::lock_guard<std::mutex> hold(bindingLock);
    loader::LibraryHandle& handle = loaded[library];
    // A library that failed is tried again on the next call.
    if (handle == nullptr) handle = loader::load(library);
    if (handle == nullptr) raise(kDllLoadFailed, source);
    function = loader::symbol(handle, exportName);
  }
  if (function == nullptr) raise(kDllEntryPointMissing, source);
  boundHere.emplace(std::move(key), function);
  return function;
}

bool hasHostEntry(const std::string& name) {
  if (name.empty() || name == "127.0.0.1") return true;
  if (name.find('\\') != std::string::npos) return false;
  const auto address = zv::settings::rawText(zv::settings::remote_host::Address, name);
  return address.has_value() && !address->empty();
}

int32_t selectHost(const char* library, const std::string& host, const std::string& source) {
  std::string name = toRecordText(host);
  // A cut name could name another host.
  if (name.size() >= kHostFieldWidth) return 0;
  // A host nobody described cannot be reached: refused here, so the
  // selection stays what it was.
  if (!hasHostEntry(name)) return 0;
  auto setCurrentHost = reinterpret_cast<int (*)(const char*)>(frontExport(library, "SetCurrentHost", source));
  return setCurrentHost(name.c_str());
}

void raiseRemoteFailure(const char* library, const std::string& host, const std::string& source) {
  if (host.empty() || host == "127.0.0.1") return;
  void* function = nullptr;
  try {
    function = frontExport(library, "RemoteAdminFailure", source);
  } catch (const AutomationError&) {
    return;  // a front without it has nothing to tell
  }
  char text[2048] = "";
  const int length = reinterpret_cast<int (*)(char*, int)>(function)(text, sizeof text);
  if (length <= 0) return;
  const std::string failure = fromRecordText(std::string(text, static_cast<size_t>(length)));
  const bool refused = failure.rfind("the host refused AUTH", 0) == 0;
  throw AutomationError(refused ? kRemotePermissionDenied : kRemoteUnavailable, source,
                        "Remote host " + host + ": " + failure);
}

void enterApplicationDirectory() {
  std::string folder = applicationDirectory();
  if (folder.empty()) return;
  if (chdir(folder.c_str()) != 0) {
    // Ignored: the working directory stays as it was.
  }
}

std::string localRegistryString(const zv::settings::Setting& setting, std::string_view subkey) {
  auto value = reg::getValue(reg::Hive::LocalMachine, zv::settings::keyOf(setting, subkey), setting.name);
  // The stored data without its last byte, the terminating NUL.
  if (!value || value->data.empty()) return {};
  return std::string(value->data.begin(), value->data.end() - 1);
}

std::string applicationDirectory() { return localRegistryString(zv::settings::root::ApplicationDirectory); }
std::string mailRootDirectory() {
  return localRegistryString(zv::settings::postoffice_connector::MailRootDirectory);
}
std::string configurationDirectory() { return localRegistryString(zv::settings::root::ConfigurationDirectory); }

}  // namespace zv::automation

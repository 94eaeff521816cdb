// The directory front's entry exports for the console.
#include "admin/console/mod_directory.h"

#include <cstring>
#include <string>

#include "admin/console/console_messages.h"
#include "automation/host_binding.h"

namespace zv::console {
namespace {

constexpr char kFront[] = "ZVAIDP.DLL";
constexpr char kSource[] = "modDirectory";

// The front takes and gives texts in the records' code page.
std::string ansi(const std::string& text) { return automation::toRecordText(text); }

template <class Function>
Function bound(const char* name) {
  return reinterpret_cast<Function>(automation::frontExport(kFront, name, kSource));
}

}  // namespace

DirectoryFront::DirectoryFront(const std::string& host) {
  automation::selectHost(kFront, isLocalHost(host) ? "" : host, kSource);
}

int32_t DirectoryFront::ClearFilter() { return bound<int (*)()>("Directory_ClearFilter")(); }

int32_t DirectoryFront::SetFilterProperty(const std::string& name, const std::string& value) {
  auto set = bound<int (*)(const char*, const char*)>("Directory_SetFilterProperty");
  return set(ansi(name).c_str(), ansi(value).c_str());
}

int32_t DirectoryFront::GetEntry() { return bound<int (*)()>("Directory_GetEntry")(); }

int32_t DirectoryFront::OpenEntry(const std::string& locator, const std::string& properties) {
  auto open = bound<int (*)(const char*, const char*)>("Directory_OpenEntry");
  return open(ansi(locator).c_str(), ansi(properties).c_str());
}

int32_t DirectoryFront::ClearEntry() { return bound<int (*)()>("DirectoryEntry_Clear")(); }

int32_t DirectoryFront::SetProperty(const std::string& locator, const std::string& name, const std::string& value) {
  return bound<int (*)(const char*, const char*, const char*)>("DirectoryEntry_SetProperty")(
      ansi(locator).c_str(), ansi(name).c_str(), ansi(value).c_str());
}

int32_t DirectoryFront::Commit() { return bound<int (*)()>("DirectoryEntry_Commit")(); }

int32_t DirectoryFront::PropertyType(const std::string& name) {
  return bound<int (*)(const char*)>("GetPropertyType")(ansi(name).c_str());
}

std::string DirectoryFront::GetEntryProperty(const std::string& locator, const std::string& name) {
  auto get = bound<int (*)(const char*, const char*, void**, int32_t*)>("DirectoryEntry_GetProperty");
  auto release = bound<int (*)(void*)>("DirectoryEntry_FreeProperty");
  void* value = nullptr;
  int32_t length = 0;
  get(ansi(locator).c_str(), ansi(name).c_str(), &value, &length);
  std::string out;
  if (value != nullptr && length > 0) {
    const auto* bytes = static_cast<const unsigned char*>(value);
    if (PropertyType(name) == 7) {
      // A little-endian 32-bit number; bytes past the value count as zero.
      uint32_t number = 0;
      for (int32_t i = 0; i < 4 && i < length; ++i) number |= static_cast<uint32_t>(bytes[i]) << (8 * i);
      if (length > 1) out = std::to_string(static_cast<int32_t>(number));
    } else if (length > 1) {
      const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length - 1));
      out = automation::fromRecordText(text);
    }
  }
  if (value != nullptr) release(value);
  return out;
}

}  // namespace zv::console

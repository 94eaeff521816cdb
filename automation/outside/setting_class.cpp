// ZVAOSO.Setting: one registry value below HKEY_LOCAL_MACHINE of the host
// the object names, over the remote registry exports of ZVAISO (this
// machine's registry for an empty host, the host's through its remote
// administration service otherwise). hKey is the key's path, not a handle;
// DWORDs travel as decimal text in Value.
//
// The readers leave Value empty when they fail, so a caller never takes a
// stale text for the value; the writers change nothing for a text that does
// not fit the front's buffers or a DWORD text that is not a number.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "automation/host_binding.h"
#include "automation/outside/system_classes.h"
#include "platform/automation/automation_object.h"

namespace zv::automation::options {
namespace {

using Type = Variant::Type;

constexpr char kFront[] = "ZVAISO.DLL";
constexpr char kSource[] = "ZVAOSO.Setting";
// Every text travels in a buffer of this many bytes, NUL included.
constexpr size_t kBuffer = 1024;

using WordCall = int (*)(char*, char*, char*, uint32_t*);
using StringCall = int (*)(char*, char*, char*, char*);

// A zero-filled buffer holding text; false when it does not fit.
bool fill(char (&buffer)[kBuffer], const std::string& utf8) {
  std::string text = toRecordText(utf8);
  if (text.size() >= kBuffer) return false;
  std::memset(buffer, 0, kBuffer);
  std::memcpy(buffer, text.data(), text.size());
  return true;
}

class SettingObject : public AutomationObject {
 public:
  explicit SettingObject(const MemberTable& table) : AutomationObject(kSource, table) {}
  std::string host, key, valueName, value;

  struct Buffers {
    char host[kBuffer], key[kBuffer], name[kBuffer];
  };
  bool buffers(Buffers& b) const { return fill(b.host, host) && fill(b.key, key) && fill(b.name, valueName); }

  int32_t getWord() {
    auto function = reinterpret_cast<WordCall>(frontExport(kFront, "GetRemoteRegistryWord", source()));
    Buffers b;
    if (!buffers(b)) return fail();
    uint32_t word = 0;
    int32_t result = function(b.host, b.key, b.name, &word);
    // Signed, so that the text converts back to a 32-bit number.
    value = result != 0 ? std::to_string(static_cast<int32_t>(word)) : std::string();
    return result;
  }

  int32_t getString() {
    auto function = reinterpret_cast<StringCall>(frontExport(kFront, "GetRemoteRegistryString", source()));
    Buffers b;
    if (!buffers(b)) return fail();
    char out[kBuffer] = {};
    int32_t result = function(b.host, b.key, b.name, out);
    value = result != 0 ? fromRecordText(std::string(out, strnlen(out, kBuffer))) : std::string();
    return result;
  }

  int32_t setWord() {
    auto function = reinterpret_cast<WordCall>(frontExport(kFront, "SetRemoteRegistryWord", source()));
    Buffers b;
    std::optional<uint32_t> word = parseDwordText(value);
    if (!word || !buffers(b)) return 0;
    uint32_t data = *word;
    return function(b.host, b.key, b.name, &data);
  }

  int32_t setString() {
    auto function = reinterpret_cast<StringCall>(frontExport(kFront, "SetRemoteRegistryString", source()));
    Buffers b;
    char text[kBuffer];
    if (!buffers(b) || !fill(text, value)) return 0;
    return function(b.host, b.key, b.name, text);
  }

 private:
  int32_t fail() {
    value.clear();
    return 0;
  }
};

SettingObject& self(AutomationObject& o) { return static_cast<SettingObject&>(o); }

const MemberTable& settingMembers() {
  static const MemberTable table = [] {
    MemberTable t;
    auto text = [&t](const char* name, std::string SettingObject::*member) {
      t.property(
          name, Type::String, [member](AutomationObject& o) { return Variant::text(self(o).*member); },
          [member](AutomationObject& o, const Variant& v) { self(o).*member = v.rawText(); });
    };
    text("Host", &SettingObject::host);
    text("hKey", &SettingObject::key);
    text("ValueName", &SettingObject::valueName);
    text("Value", &SettingObject::value);
    t.method("SetHost", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(selectHost(kFront, self(o).host, o.source()));
    });
    auto method = [&t](const char* name, int32_t (SettingObject::*call)()) {
      t.method(name, {}, [call](AutomationObject& o, std::vector<Variant>&) {
        return Variant::longValue((self(o).*call)());
      });
    };
    // Found without regard to case: GetRegistryword is GetRegistryWord.
    method("GetRegistryWord", &SettingObject::getWord);
    method("GetRegistryString", &SettingObject::getString);
    method("SetRegistryWord", &SettingObject::setWord);
    method("SetRegistryString", &SettingObject::setString);
    return t;
  }();
  return table;
}

}  // namespace

std::optional<uint32_t> parseDwordText(std::string_view text) {
  while (!text.empty() && isblank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isblank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (negative) {
    if (number > 0x80000000ull) return std::nullopt;
    return static_cast<uint32_t>(-static_cast<int64_t>(number));
  }
  if (number > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(number);
}

Dispatch* newSetting() { return new SettingObject(settingMembers()); }

}  // namespace zv::automation::options

// The keys announced on each thread, kept once per process by the program's copy.
#include "platform/look_ahead.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/program_copy.h"

namespace zv::lookahead {
namespace {

// The calls of one copy, the same in every copy of this file.
struct HubCalls {
  int version;
  void (*announce)(const char* kind, const std::vector<std::string>* keys);
  void (*withdraw)(const char* kind, const std::vector<std::string>* keys);
  // Calls take(context, key) for each key from `key` on, at most `most`.
  void (*upcoming)(const char* kind, const char* key, size_t keyLength, size_t most,
                   void (*take)(void* context, const char* key, size_t keyLength), void* context);
};
constexpr int kHubVersion = 1;

// One announcement: its keys and where each stands.
struct Announced {
  const std::vector<std::string>* keys;
  std::unordered_map<std::string_view, size_t> positions;
};

std::unordered_map<std::string, std::vector<Announced>>& threadKeys() {
  thread_local std::unordered_map<std::string, std::vector<Announced>> keys;
  return keys;
}

void localAnnounce(const char* kind, const std::vector<std::string>* keys) {
  Announced announced{keys, {}};
  announced.positions.reserve(keys->size());
  // A key given twice stands where it was first given.
  for (size_t i = 0; i < keys->size(); ++i) announced.positions.emplace((*keys)[i], i);
  threadKeys()[kind].push_back(std::move(announced));
}

void localWithdraw(const char* kind, const std::vector<std::string>* keys) {
  auto found = threadKeys().find(kind);
  if (found == threadKeys().end()) return;
  std::vector<Announced>& stack = found->second;
  for (auto at = stack.end(); at != stack.begin();) {
    --at;
    if (at->keys != keys) continue;
    stack.erase(at);
    break;
  }
  if (stack.empty()) threadKeys().erase(found);
}

void localUpcoming(const char* kind, const char* key, size_t keyLength, size_t most,
                   void (*take)(void* context, const char* key, size_t keyLength), void* context) {
  auto found = threadKeys().find(kind);
  if (found == threadKeys().end() || found->second.empty()) return;
  const Announced& announced = found->second.back();
  auto at = announced.positions.find(std::string_view(key, keyLength));
  if (at == announced.positions.end()) return;
  for (size_t i = at->second; i < announced.keys->size() && i - at->second < most; ++i)
    take(context, (*announced.keys)[i].data(), (*announced.keys)[i].size());
}

const HubCalls kLocalHub{kHubVersion, localAnnounce, localWithdraw, localUpcoming};

const HubCalls& hub() {
  static const HubCalls* const found = [] {
    auto calls = static_cast<const HubCalls*>(zv::program::programCalls("ZvLookAheadHub", kHubVersion));
    return calls != nullptr ? calls : &kLocalHub;
  }();
  return *found;
}

}  // namespace
}  // namespace zv::lookahead

// The program's keys, found by name from the libraries it loads.
extern "C" ZV_EXPORT const zv::lookahead::HubCalls* ZvLookAheadHub() { return &zv::lookahead::kLocalHub; }

namespace zv::lookahead {

Keys::Keys(const char* kind, std::vector<std::string> keys) : kind_(kind), keys_(std::move(keys)) {
  hub().announce(kind_, &keys_);
}

Keys::~Keys() { hub().withdraw(kind_, &keys_); }

std::vector<std::string> Upcoming(const char* kind, std::string_view key, size_t most) {
  std::vector<std::string> keys;
  auto take = [](void* context, const char* k, size_t length) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(k, length);
  };
  hub().upcoming(kind, key.data(), key.size(), most, take, &keys);
  return keys;
}

}  // namespace zv::lookahead

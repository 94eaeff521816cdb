// Keys a request will look up one after another (the login names of an
// export, say): a store that answers a look-up by one of them may read the
// rows of the next ones in the same statement. The keys of a thread are kept
// once for the process, by the program's copy (platform/program_copy.h), so
// the stores' libraries see what the program's code announced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv::lookahead {

// Announces the keys of a kind on this thread for the scope's lifetime (an
// inner scope of the same kind hides the outer one until it ends).
class Keys {
 public:
  Keys(const char* kind, std::vector<std::string> keys);
  ~Keys();
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

 private:
  const char* kind_;
  std::vector<std::string> keys_;
};

// The announced keys of the kind from key on (key first), at most `most`;
// empty when key is not among them.
std::vector<std::string> Upcoming(const char* kind, std::string_view key, size_t most);

}  // namespace zv::lookahead

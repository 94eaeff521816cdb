// The message boxes the console's modules show. A module is given the
// function that shows one (the console host's message box; a test's
// recorder); it returns when the box has been answered. The modules only
// tell, they never ask, so the answer is not handed back.
#pragma once

#include <functional>
#include <string>

namespace zv::console {

enum class MessageIcon { None, Critical, Exclamation, Information };

using ShowMessage = std::function<void(const std::string& text, const std::string& title, MessageIcon icon)>;

// True for a host that is this machine: empty, or "LOCALHOST" in any case.
bool isLocalHost(const std::string& host);

}  // namespace zv::console

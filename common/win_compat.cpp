// What remains of the Windows routines here: waits (there is no window
// message queue to keep flowing, so they are plain waits), error codes and
// their texts, and the "Windows folder", which is the installation's home.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "common/win_compat.h"
#include "platform/home.h"
#include "platform/paths.h"

int WaitWithMessageLoop(int waitableFd, int milliseconds) {
  if (waitableFd < 0) return 0;
  struct pollfd watch = {waitableFd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&watch, 1, milliseconds < 0 ? -1 : milliseconds);
  } while (ready < 0 && errno == EINTR);  // a restarted wait keeps the full time-out, as a message batch did
  return ready > 0 && (watch.revents & POLLIN) ? 1 : 0;
}

int SleepWithMessageLoop(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return 1;
}

void PumpMessages() {}

uint32_t HResultFromWin32(uint32_t code) {
  if (code == 0) code = zv::path::lastError();
  if (static_cast<int32_t>(code) > 0) return 0x80070000u | (code & 0xFFFFu);
  return code;
}

char* GetLastErrorText(char* output, int outputSize) {
  if (!output || outputSize <= 0) return output;
  uint32_t code = zv::path::lastError();
  std::string message = zv::path::errorText(code);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (message.empty() || static_cast<size_t>(outputSize) < message.size() + 14) {
    output[0] = '\0';
    return output;
  }
  snprintf(output, static_cast<size_t>(outputSize), "%s (0x%x)", message.c_str(), code);
  return output;
}

int GetWindowsDirectoryChecked(std::span<char> output) {
  constexpr size_t kLimit = 1023;
  if (output.empty()) return 0;
  std::string folder = zv::home::homeDirectory();
  // A cut path would name another folder.
  if (folder.size() > kLimit || folder.size() >= output.size()) {
    output[0] = '\0';
    return 0;
  }
  memcpy(output.data(), folder.c_str(), folder.size() + 1);
  return 1;
}

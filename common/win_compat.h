// Waits, error texts and folders that the Windows callers expect.
#pragma once

#include <cstdint>
#include <span>

// There is no Windows folder here: the installation's home folder (at most
// 1023 characters). 1; 0 with an empty output when it does not fit.
int GetWindowsDirectoryChecked(std::span<char> output);
// Plain waits: no window messages exist here. WaitWithMessageLoop waits until
// the descriptor (an eventfd, pidfd, pipe...) is readable: 1, or 0 on time-out
// or an invalid descriptor; a negative time-out waits for ever.
int WaitWithMessageLoop(int waitableFd, int milliseconds);
int SleepWithMessageLoop(int milliseconds);  // 1; 0 or less returns at once
void PumpMessages();
uint32_t HResultFromWin32(uint32_t code);
char* GetLastErrorText(char* output, int outputSize);

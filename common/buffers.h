// Bounded copies and growing heap buffers. Heap results are allocated with
// malloc and freed by the caller with free.
#pragma once

// Returns the buffer, or nullptr when the text had to be cut.
char* SafeStrCopy(char* buffer, const char* text, int size);
char* SafeStrCat(char* buffer, const char* text, int size);
// 1, or 0 when memory runs out (the buffer is then as it was).
int AppendToGrowBuffer(char** buffer, int* capacity, int* used, const char* text);
// nullptr when memory runs out; heapText then stays valid and unchanged.
char* AppendAllocString(char* heapText, const char* text, int* capacity);

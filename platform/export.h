// Marks a function as part of a shared library's exported API. Everything else
// is hidden, so each library keeps its own copy of the static runtimes it links.
#pragma once

#define ZV_EXPORT __attribute__((visibility("default")))
#define ZV_EXTERN_C extern "C" ZV_EXPORT

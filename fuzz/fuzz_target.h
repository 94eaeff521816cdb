// What a fuzz target defines: the entry points of libFuzzer's interface, so
// that a target also builds with libFuzzer where clang is at hand. Here they
// are driven by the suite's own engine (fuzz_driver.cpp), built with the
// suite's compiler and run under its sanitizer build.
//
// A target takes one input, exercises the code under test with it in this
// process and returns 0; a fault is a sanitizer report, a crash or a hang.
// Inputs of one run follow each other in one process: a target resets what
// an input may have changed (a folder, a session) before the next one.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Once, before the first input; argc and argv are the driver's.
int LLVMFuzzerInitialize(int* argc, char*** argv);
int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
}

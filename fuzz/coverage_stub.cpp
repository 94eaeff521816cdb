// What takes the coverage calls of an instrumented build (ZV_FUZZ_COVERAGE)
// in every program but the fuzz targets, whose driver counts them.
extern "C" __attribute__((weak, no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {}

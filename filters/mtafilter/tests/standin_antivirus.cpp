// A test stand-in for the antivirus plug-in's provider entry: each call
// appends "ProviderExecute\t<caller>\t<item>\t<connector>" to the file named
// by MTAFILTER_STANDIN_CALLS; an item whose name begins with "VIRUS" is
// reported found and cleaned.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int ProviderExecute(const char* caller, const char* item,
                                                                       const char* connector, char* result) {
  if (const char* path = std::getenv("MTAFILTER_STANDIN_CALLS")) {
    if (std::FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "ProviderExecute\t%s\t%s\t%s\n", caller, item, connector);
      std::fclose(file);
    }
  }
  if (std::strncmp(item, "VIRUS", 5) != 0) return 0;
  std::snprintf(result, 1024, "<AVACTION>Cleaned</AVACTION>");
  return 1;
}

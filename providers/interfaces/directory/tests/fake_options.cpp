// A stand-in system options provider (built as ZVAISO.so in the test fakes
// folder): GetOption answers from the file named by FAKE_OPTIONS_FILE, lines
// "<scope>|<query>|<option name>|<value>", names compared without regard to
// case.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/export.h"

ZV_EXTERN_C int GetOption(int scope, const char* query, const char* optionName, char* value) {
  value[0] = '\0';
  const char* path = getenv("FAKE_OPTIONS_FILE");
  FILE* file = path != nullptr ? fopen(path, "r") : nullptr;
  if (file == nullptr) return 0;
  char line[2048];
  int found = 0;
  while (!found && fgets(line, sizeof line, file) != nullptr) {
    line[strcspn(line, "\r\n")] = '\0';
    std::string text = line;
    size_t a = text.find('|'), b = text.find('|', a + 1), c = text.find('|', b + 1);
    if (c == std::string::npos) continue;
    if (atoi(text.substr(0, a).c_str()) == scope && strcasecmp(text.substr(a + 1, b - a - 1).c_str(), query) == 0 &&
        strcasecmp(text.substr(b + 1, c - b - 1).c_str(), optionName) == 0) {
      snprintf(value, 1024, "%s", text.substr(c + 1).c_str());
      found = value[0] != '\0';
    }
  }
  fclose(file);
  return found;
}

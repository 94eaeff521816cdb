// Test stand-in for the system options provider: GetOption answers from
// $ZELVANE_HOME/fake-options.txt, lines "<scope>|<query>|<name>|<value>".
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/export.h"

ZV_EXTERN_C int GetOption(int scope, const char* query, const char* optionName, char* output) {
  output[0] = '\0';
  const char* home = std::getenv("ZELVANE_HOME");
  if (!home) return 0;
  FILE* f = std::fopen((std::string(home) + "/fake-options.txt").c_str(), "r");
  if (!f) return 0;
  char line[2048];
  int found = 0;
  while (!found && std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    const std::string text = line;
    const size_t a = text.find('|'), b = text.find('|', a + 1), c = text.find('|', b + 1);
    if (c == std::string::npos) continue;
    if (std::atoi(text.substr(0, a).c_str()) == scope && strcasecmp(text.substr(a + 1, b - a - 1).c_str(), query) == 0 &&
        strcasecmp(text.substr(b + 1, c - b - 1).c_str(), optionName) == 0) {
      std::snprintf(output, 1024, "%s", text.substr(c + 1).c_str());
      found = output[0] != '\0';
    }
  }
  std::fclose(f);
  return found;
}

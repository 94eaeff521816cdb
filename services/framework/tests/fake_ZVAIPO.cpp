// Test stand-in for the postoffice provider: PostofficeGet answers from
// $ZELVANE_HOME/fake-postoffices.txt, lines "<name> <status>".
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/export.h"
#include "providers/interfaces/po_records.h"

ZV_EXTERN_C int PostofficeGet(PostofficeRecord* record) {
  const char* home = std::getenv("ZELVANE_HOME");
  if (!home) return -1;
  FILE* f = std::fopen((std::string(home) + "/fake-postoffices.txt").c_str(), "r");
  if (!f) return -1;
  char name[128];
  int status = 0;
  int result = 0;
  while (std::fscanf(f, "%127s %d", name, &status) == 2) {
    if (strcasecmp(name, record->Name) == 0) {
      record->Status = status;
      std::snprintf(record->Account, sizeof record->Account, "%s", name);
      result = 1;
      break;
    }
  }
  std::fclose(f);
  return result;
}

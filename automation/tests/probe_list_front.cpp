// A stand-in list front for the automation tests, in the folder of the
// stand-in postoffice front, answering as that one does (probe_log.h). It
// offers the list and list member records only.
#include <cstdint>

#include "automation/tests/probe_log.h"
#include "platform/export.h"
#include "providers/interfaces/lists/list_records.h"

using probe::upper;

static void change(ListRecord* r, int32_t by) {
  upper(r->ListName, sizeof r->ListName);
  upper(r->AccountName, sizeof r->AccountName);
  upper(r->Description, sizeof r->Description);
  upper(r->Password, sizeof r->Password);
  r->ListType += by;
  r->Status += by;
  r->FromAddressMode += by;
}

static void change(ListMemberRecord* r, int32_t by) {
  upper(r->Address, sizeof r->Address);
  upper(r->AccountName, sizeof r->AccountName);
  upper(r->ListName, sizeof r->ListName);
  r->ListMemberType += by;
  r->Status += by;
}

PROBE_SET_CURRENT_HOST_EXPORT()

PROBE_FAMILY(List, ListRecord, ListName)
PROBE_FAMILY(ListMember, ListMemberRecord, Address)

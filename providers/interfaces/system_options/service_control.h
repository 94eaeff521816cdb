// The service control exports of the system options front: list the suite's
// services (service_control_list.h) with their state, query one, start one
// and stop one, through the platform service layer on this machine or, when
// a host is selected, on that host.
//
// Locally:
//   ZVServiceFindFirst  resets the process's enumeration position, then as
//                       ZVServiceFindNext.
//   ZVServiceFindNext   the next suite service: its name, then its display
//                       name and state as ZVServiceGetStatus gives them (a
//                       state that cannot be read still returns 1, with an
//                       empty display name and Status 0). 0 when none is left.
//   ZVServiceGetStatus  Status and DisplayName of the service named by
//                       ServiceName.
//   ZVServiceStart      starts it without arguments, once its process has
//                       connected as the service; does not wait for running.
//   ZVServiceStop       sends the stop control; does not wait for stopped.
// Start and stop refuse any name that the enumeration does not yield, so
// neither a local caller nor a remote administrator can control services
// that are not the suite's own. Each step that fails writes one line on
// standard output ("ERROR: COULDN'T ACCESS SERVICE\n", ...) and returns 0.
//
// Remotely each export runs on the host under its own name with the whole
// record as parameter 1; FindFirst, FindNext and GetStatus take the host's
// record back. The enumeration position then lives on the host, and the
// host applies the same check before it starts or stops anything.
#pragma once

#include "providers/interfaces/system_options/service_control_record.h"

namespace zv::sysopt {

int ZVServiceFindFirst(ServiceRecord* record);
int ZVServiceFindNext(ServiceRecord* record);
int ZVServiceGetStatus(ServiceRecord* record);
int ZVServiceStart(ServiceRecord* record);
int ZVServiceStop(ServiceRecord* record);

}  // namespace zv::sysopt

// The election of the one server that works a queue shared by several
// servers: the master holds <cluster directory>/<service>-<role>.BLK open
// under an advisory lock for as long as its process lives, and names itself
// in <service>-<role>.ACT. Cluster mode 2 elects nobody: every process is
// master and no file is made.
#pragma once

#include <cstdint>
#include <string>

struct ClusterService {
  char ClusterDirectory[1024];
  char ServiceName[32];
  char Role[32];
  int32_t Master;
  int32_t Agent;
  int LockHandle;  // the open .BLK file, -1 when none
  int32_t ClusterMode;
};

int Cluster_Service_Initialize(ClusterService& service);
// The cluster directory, and the Cluster Mode of the service's key
// (CONNECTORS\<service> or Agents\<service>) as its table declares it.
int Cluster_Service_GetConfiguration(ClusterService& service);
// 1 when this process is master.
int Cluster_Service_AcquireRole(ClusterService& service);
int Cluster_Service_ReleaseRole(ClusterService& service);

// The cluster role of the connector.
#include "connectors/queue/cluster_role.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/buffers.h"
#include "common/clock.h"
#include "common/registry_access.h"
#include "platform/paths.h"

int Cluster_Service_Initialize(ClusterService& service) {
  std::memset(&service, 0, sizeof service);
  service.LockHandle = -1;
  service.ClusterMode = 2;
  return 1;
}

int Cluster_Service_GetConfiguration(ClusterService& service) {
  if (!service.Role[0]) SafeStrCopy(service.Role, "OU", sizeof service.Role);
  char directory[1024] = "";
  if (!ReadRegistryString(ZV_ROOT_KEY, "Cluster Directory", directory)) {
    char configuration[1024] = "";
    ReadRegistryString(ZV_ROOT_KEY, "Configuration Directory", configuration);
    std::snprintf(directory, sizeof directory, "%s", zv::path::join(configuration, "CLUSTER").c_str());
    if (configuration[0]) zv::path::createDirectories(directory);
  }
  SafeStrCopy(service.ClusterDirectory, directory, sizeof service.ClusterDirectory);
  if (!service.ServiceName[0]) {
    std::printf("Error:Cluster_Service_GetConfiguration:: You must specify a service name\n");
    return 1;
  }
  char key[256];
  std::snprintf(key, sizeof key, ZV_ROOT_KEY "\\%s\\%s", service.Agent ? "Agents" : "CONNECTORS", service.ServiceName);
  uint32_t mode = 0;
  service.ClusterMode = ReadRegistryDword(key, "Cluster Mode", &mode) ? static_cast<int32_t>(mode) : 1;
  return 1;
}

int Cluster_Service_AcquireRole(ClusterService& service) {
  if (service.ClusterMode == 2 || service.LockHandle >= 0) {
    service.Master = 1;
    return 1;
  }
  const std::string base = zv::path::join(service.ClusterDirectory, std::string(service.ServiceName) + "-" + service.Role);
  const std::string blockPath = zv::path::resolve(base + ".BLK");
  // The kernel lets the lock go when the holder dies, so a dead master's
  // file is taken over by the next node that polls.
  const int fd = ::open(blockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    service.Master = 0;
    return 0;
  }
  if (::ftruncate(fd, 0) != 0) {
    // An empty block file is only a convention; the lock is what counts.
  }
  service.LockHandle = fd;
  service.Master = 1;
  char computer[256] = "";
  GetLocalComputerName(computer);
  zv::path::writeFileAtomic(base + ".ACT", std::string("Server=") + computer);
  return 1;
}

int Cluster_Service_ReleaseRole(ClusterService& service) {
  if (!service.Master) service.LockHandle = -1;
  return 1;
}

// The cluster role of the connector.
#include "connectors/queue/cluster_role.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/buffers.h"
#include "common/clock.h"
#include "common/settings/catalog.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/root.h"
#include "platform/paths.h"

int Cluster_Service_Initialize(ClusterService& service) {
  std::memset(&service, 0, sizeof service);
  service.LockHandle = -1;
  service.ClusterMode = 2;
  return 1;
}

namespace {

// The Cluster Mode of the service's key: the declaration of the key's table,
// or for a key no table declares, the postoffice connector's read there.
uint32_t clusterModeOf(const ClusterService& service) {
  const zv::settings::Setting& model = zv::settings::postoffice_connector::ClusterMode;
  const std::string key = std::string(ZV_SETTINGS_ROOT "\\") + (service.Agent ? "Agents" : "CONNECTORS") + "\\" +
                          service.ServiceName;
  for (const zv::settings::Table* table : zv::settings::tablesFor(key))
    if (const zv::settings::Setting* declared = table->find(model.name)) return zv::settings::readNumber(*declared);
  zv::settings::Setting there = model;
  there.key = key;
  return zv::settings::readNumber(there);
}

}  // namespace

int Cluster_Service_GetConfiguration(ClusterService& service) {
  namespace root = zv::settings::root;
  if (!service.Role[0]) SafeStrCopy(service.Role, "OU", sizeof service.Role);
  std::string directory = zv::settings::readText(root::ClusterDirectory);
  if (directory.empty()) {
    const std::string configuration = zv::settings::readText(root::ConfigurationDirectory);
    directory = zv::path::join(configuration, "CLUSTER");
    if (!configuration.empty()) zv::path::createDirectories(directory);
  }
  SafeStrCopy(service.ClusterDirectory, directory.c_str(), sizeof service.ClusterDirectory);
  if (!service.ServiceName[0]) {
    std::printf("Error:Cluster_Service_GetConfiguration:: You must specify a service name\n");
    return 1;
  }
  service.ClusterMode = static_cast<int32_t>(clusterModeOf(service));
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

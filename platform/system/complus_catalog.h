// The component services catalog of the stand-ins: applications (Name,
// Key, Identity, Password, access checks, whether components may be
// removed), their components and their running instances, kept in
// <home>/system/complus.json, replaced whole at every change. Passwords are
// kept sealed (secret_box.h).
//
// A library's components are the ProgIDs listed one a line in the manifest
// beside it (<library>.manifest); without one, a single component named
// after the file ("ZVAPWMS.DLL" -> "ZVAPWMS.Component"). A library that
// does not exist cannot be installed.
//
// Instances are processes recorded as started for an application, with the
// start time and executable the system gave them then; an instance is ended
// only while its process is still that one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::system::complus {

class CatalogError : public std::runtime_error {
 public:
  CatalogError(long number, const std::string& text) : std::runtime_error(text), number_(number) {}
  long number() const { return number_; }

 private:
  long number_;
};

inline constexpr long kFileNotFound = -2147024894;    // 0x80070002
inline constexpr long kObjectNotFound = -2146368458;  // 0x80110436-like: no such application

struct Component {
  std::string name;  // the ProgID
  std::string dll;   // the library's path as installed
};

struct Instance {
  int64_t processId = 0;
  uint64_t startTime = 0;  // clock ticks after boot, as /proc gives it
  std::string executable;
};

struct Application {
  std::string name;
  std::string key;  // {GUID}
  std::string identity;
  std::string password;  // in clear in memory only
  bool accessChecks = true;
  bool removeEnabled = true;
  int shutdowns = 0;
  std::vector<Component> components;
  std::vector<Instance> instances;
};

// The applications in catalog order (made empty when missing).
std::vector<Application> applications();
// Reads the catalog under its lock, lets change alter it and writes it whole.
void update(const std::function<void(std::vector<Application>&)>& change);

// A new application's Key.
std::string newKey();
// The components a library holds; CatalogError when the file is missing.
std::vector<Component> componentsOf(const std::string& dll);

// Records a running process as an instance of the application.
bool recordInstance(const std::string& application, pid_t pid);
// The process's start time and executable; false when it is gone.
bool processIdentity(pid_t pid, uint64_t& startTime, std::string& executable);

std::string catalogFile();

}  // namespace zv::system::complus

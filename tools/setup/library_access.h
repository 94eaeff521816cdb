// Whether the services can load what they load once they run as the service
// user: every program and library of the application directory, and the
// backend each configuration area's current provider names (which may lie
// in a subfolder of it). A checkout in a home folder only its owner may enter is the
// usual reason they cannot; the services would then start without their
// providers.
#pragma once

#include <string>
#include <vector>

namespace zv::setup {

// The files the services of this installation open from the application
// directory and the provider settings (the registry of ZELVANE_HOME).
std::vector<std::string> serviceLibraries(const std::string& appDirectory);

// Opens each file as user (run as root: in a child that has become the
// user) or, with user empty, as the caller. False with error naming the
// first file that cannot be opened and why.
bool userCanOpen(const std::string& user, const std::vector<std::string>& files, std::string& error);

}  // namespace zv::setup

// Service access per postoffice and mailbox.
#include "services/framework/service_access.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/sysutil.h"
#include "platform/loader.h"
#include "platform/names.h"
#include "providers/interfaces/po_records.h"
#include "services/framework/framework_output.h"

namespace {

using PostofficeGetFunction = int (*)(PostofficeRecord* record);
using GetOptionFunction = int (*)(int scope, const char* query, const char* optionName, char* output);

std::atomic<void*> g_postofficeProvider{nullptr};

// Option values are decimal numbers; a set option reads as what it says.
int optionAccess(GetOptionFunction getOption, int scope, const std::string& query, const char* tag) {
  char value[1024] = "";
  if (!getOption(scope, query.c_str(), tag, value)) return 1;
  value[sizeof value - 1] = '\0';
  return std::atoi(value);
}

}  // namespace

void ServiceAccess_SetPostofficeProvider(void* postofficeProvider) { g_postofficeProvider.store(postofficeProvider); }

int CheckServiceAccess(const char* postoffice, const char* mailbox, const char* serviceTag) {
  return CheckServiceAccessWith(g_postofficeProvider.load(), postoffice, mailbox, serviceTag);
}

int CheckServiceAccessWith(void* postofficeProvider, const char* postoffice, const char* mailbox,
                           const char* serviceTag) {
  const char* po = postoffice ? postoffice : "";
  const bool haveMailbox = mailbox && mailbox[0];
  // Names become paths in the option store: a bad one is never looked up.
  if (!zv::names::isValidComponent(po) || (haveMailbox && !zv::names::isValidComponent(mailbox)) || !serviceTag)
    return 0;

  uint32_t checkServiceAccess = 0;
  if (!ReadRegistryDword(ZV_ROOT_KEY "\\System", "Check Service Access", &checkServiceAccess))
    checkServiceAccess = 0;

  if (postofficeProvider) {
    auto postofficeGet =
        reinterpret_cast<PostofficeGetFunction>(zv::loader::symbol(postofficeProvider, "PostofficeGet"));
    if (postofficeGet) {
      PostofficeRecord record;
      std::memset(&record, 0, sizeof record);
      std::snprintf(record.Name, sizeof record.Name, "%s", po);
      record.Status = -1;
      // Not found, unreachable (-1) or disabled: denied.
      if (postofficeGet(&record) != 1 || record.Status == 0) return 0;
    }
  }
  if (checkServiceAccess != 1) return 1;

  char applicationDirectory[1024] = "";
  ReadRegistryString(ZV_ROOT_KEY, "Application Directory", applicationDirectory);
  char path[1100];
  std::snprintf(path, sizeof path, "%s\\ZVAISO.DLL", applicationDirectory);
  void* library = applicationDirectory[0] ? zv::loader::load(path) : nullptr;
  if (!library) {
    ConsolePrint("Unable to Load Provider DLL - Assumed denial\n");
    return 0;
  }
  auto getOption = reinterpret_cast<GetOptionFunction>(zv::loader::symbol(library, "GetOption"));
  if (!getOption) {
    zv::loader::unload(library);
    return 0;
  }
  int access = optionAccess(getOption, 1, po, serviceTag);
  if (haveMailbox && access != 0) access = optionAccess(getOption, 2, std::string(po) + "/" + mailbox, serviceTag);
  zv::loader::unload(library);
  return access;
}

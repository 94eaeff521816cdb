// Loading ZVAIPOTD.so for the tests.
#include "providers/tab/tests/potd_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tabtest {

namespace {

// Loads ZVAIPOTD.so once, binds its exports to function pointers and builds the records that the
// tests pass to them. A test gets the library through PotdLibrary::get, whose first call runs
// load; a library or export that cannot be found ends the whole test program with a message, so no
// test ever calls through an unset pointer. The record builders start from zeroed records and fill
// the text fields through put.
template <typename Function>
void bind(void* handle, Function& function, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "ZVAIPOTD.so has no export %s\n", name);
    std::abort();
  }
  function = reinterpret_cast<Function>(symbol);
}

// The field's size comes from its array type. Text longer than N - 1 characters is cut without
// notice, and the closing zero is always written.
template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

}  // namespace

PotdLibrary PotdLibrary::load() {
  PotdLibrary lib;
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
  // library's names out of the program's global lookup.
  lib.handle = ::dlopen(ZV_APP_DIR "/ZVAIPOTD.so", RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) {
    std::fprintf(stderr, "cannot load ZVAIPOTD.so: %s\n", ::dlerror());
    std::abort();
  }
// The same word names the pointer member and, as a string, the export, so the two must be spelled
// alike.
#define ZV_BIND(name) bind(lib.handle, lib.name, #name)
  ZV_BIND(PostofficeAdd); ZV_BIND(PostofficeRemove); ZV_BIND(PostofficeEdit); ZV_BIND(PostofficeGet);
  ZV_BIND(PostofficeFindFirst); ZV_BIND(PostofficeFindNext); ZV_BIND(PostofficeSetPosition);
  ZV_BIND(PostofficeGetLength);
  ZV_BIND(MailboxAdd); ZV_BIND(MailboxRemove); ZV_BIND(MailboxEdit); ZV_BIND(MailboxGet);
  ZV_BIND(MailboxFindFirst); ZV_BIND(MailboxFindNext); ZV_BIND(MailboxSetPosition); ZV_BIND(MailboxGetLength);
  ZV_BIND(MailboxGetByPosition);
  ZV_BIND(GroupAdd); ZV_BIND(GroupRemove); ZV_BIND(GroupEdit); ZV_BIND(GroupGet); ZV_BIND(GroupFindFirst);
  ZV_BIND(GroupFindNext);
  ZV_BIND(GroupMemberAdd); ZV_BIND(GroupMemberRemove); ZV_BIND(GroupMemberEdit); ZV_BIND(GroupMemberGet);
  ZV_BIND(GroupMemberFindFirst); ZV_BIND(GroupMemberFindNext);
#undef ZV_BIND
  return lib;
}

const PotdLibrary& PotdLibrary::get() {
  // C++ runs this initialiser once even if several threads arrive together.
  static PotdLibrary lib = load();
  return lib;
}

// Unlike bind, this only asks and does not abort on a missing name.
bool PotdLibrary::exports(const char* name) const { return ::dlsym(handle, name) != nullptr; }

PostofficeRecord Postoffice(const char* name, int32_t status, const char* account) {
  PostofficeRecord record{};
  put(record.Name, name);
  record.Status = status;
  put(record.Account, account);
  return record;
}

MailboxRecord Mailbox(const char* postoffice, const char* mailbox, int32_t status, int32_t sizeLimit,
                      int32_t redirectStatus, const char* redirect) {
  MailboxRecord record{};
  put(record.Postoffice, postoffice);
  put(record.Mailbox, mailbox);
  put(record.RedirectAddress, redirect);
  record.RedirectStatus = redirectStatus;
  record.Status = status;
  record.SizeLimit = sizeLimit;
  // A test that wants to see Size being written must set another value first.
  record.Size = -1;
  return record;
}

GroupRecord Group(const char* postoffice, const char* recipient, const char* name, const char* file, int32_t status) {
  GroupRecord record{};
  put(record.RecipientAddress, recipient);
  put(record.Postoffice, postoffice);
  put(record.GroupName, name);
  put(record.GroupFile, file);
  record.GroupStatus = status;
  return record;
}

GroupMemberRecord Member(const char* postoffice, const char* group, const char* address) {
  GroupMemberRecord record{};
  put(record.Address, address);
  put(record.Postoffice, postoffice);
  // The member record carries the group's name in its Mailbox field.
  put(record.Mailbox, group);
  return record;
}

}  // namespace tabtest

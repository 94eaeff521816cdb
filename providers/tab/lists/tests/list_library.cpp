// Loading ZVAILSTD.so for the tests, and test records.
#include "providers/tab/lists/tests/list_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "common/scrambler.h"

namespace listtest {

namespace {

// Gives the tests the real library and the data to drive it with: ListLibrary::get loads
// ZVAILSTD.so once and resolves its exports into function pointers, stopping the process if one is
// missing. FullList and FullListLine describe the same list as a record and as a table line, so a
// change to the values or order in one must be made in the other. ListQuery and KeepEverything
// start from a record and set the markers that queries and edits use.
template <typename Function>
void bind(void* handle, Function& function, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "ZVAILSTD.so has no export %s\n", name);
    std::abort();
  }
  function = reinterpret_cast<Function>(symbol);
}

// Taking the array by reference lets the compiler supply its size, so text longer than N - 1
// characters is cut and still terminated. Bytes after the terminator are left as they were.
template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

ListLibrary load() {
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test. The handle
  // is never closed, so the pointers bound from it stay valid until the process ends.
  void* handle = ::dlopen(ZV_APP_DIR "/ZVAILSTD.so", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load ZVAILSTD.so: %s\n", ::dlerror());
    std::abort();
  }
  ListLibrary lib{};
// One token gives both the struct member and the export's name, so a pointer cannot be bound to a
// differently named export.
#define ZV_BIND(name) bind(handle, lib.name, #name)
  ZV_BIND(ListAdd); ZV_BIND(ListRemove); ZV_BIND(ListEdit); ZV_BIND(ListGet); ZV_BIND(ListFindFirst);
  ZV_BIND(ListFindNext);
  ZV_BIND(ListMemberAdd); ZV_BIND(ListMemberRemove); ZV_BIND(ListMemberEdit); ZV_BIND(ListMemberGet);
  ZV_BIND(ListMemberFindFirst); ZV_BIND(ListMemberFindNext);
#undef ZV_BIND
  return lib;
}

}  // namespace

const ListLibrary& ListLibrary::get() {
  static ListLibrary lib = load();
  return lib;
}

ListRecord FullList(const char* postoffice, const char* name) {
  std::string n = name;
  // Zeroing first leaves the tail of each text field zero, which the byte comparison in the
  // ListGet test relies on.
  ListRecord r{};
  put(r.ListName, n);
  put(r.AccountName, postoffice);
  // The numbers count from 1 to 23 in column order, so two swapped columns show up as two wrong
  // values.
  r.ListType = 1;
  put(r.ModeratorAddress, "mod-" + n);
  r.Status = 2;
  put(r.Description, "desc-" + n);
  r.HeaderAnnotationStatus = 3;
  put(r.HeaderAnnotation, n + "-HEADER");
  r.FooterAnnotationStatus = 4;
  put(r.FooterAnnotation, n + "-FOOTER");
  put(r.ListAddress, n + "@lists.example.com");
  r.SubscribeMessageFileStatus = 5;
  put(r.SubscribeMessageFile, "sub-" + n);
  r.UnsubscribeMessageFileStatus = 6;
  put(r.UnsubscribeMessageFile, "unsub-" + n);
  r.SubjectSuffixStatus = 7;
  put(r.SubjectSuffix, "suffix-" + n);
  r.SubjectPrefixStatus = 8;
  put(r.SubjectPrefix, "[" + n + "]");
  put(r.Owner, "owner-" + n);
  r.HelpMessageFileStatus = 9;
  put(r.HelpMessageFile, "help-" + n);
  r.RemovalMessageFileStatus = 10;
  put(r.RemovalMessageFile, "removal-" + n);
  r.ReplyToMode = 11;
  r.MaxMessageSize = 12;
  r.PostingMode = 13;
  r.SubScriptionMode = 14;
  r.AuthenticationMode = 15;
  put(r.Password, "pw-" + n);
  r.DigestMode = 16;
  put(r.DigestMailbox, "digest-" + n);
  r.DigestAnnotationMode = 17;
  r.DigestAttachmentMode = 18;
  r.DigestMessageSeparationMode = 19;
  r.DigestSchedulingStatus = 20;
  r.DigestSchedulingMode = 21;
  r.DigestSchedulingInterval = 22;
  r.FromAddressMode = 23;
  return r;
}

// The line has 38 columns and leaves out AccountName, which is in the path instead. Its order is
// not the record's: the moderator is column 9, after the footer, and the password is column 29.
std::string FullListLine(const char* name, const std::string& storedPassword) {
  std::string n = name;
  return n + "\t1\t2\tdesc-" + n + "\t3\t" + n + "-HEADER\t4\t" + n + "-FOOTER\tmod-" + n + "\t" + n +
         "@lists.example.com\t5\tsub-" + n + "\t6\tunsub-" + n + "\t7\tsuffix-" + n + "\t8\t[" + n + "]\towner-" + n +
         "\t9\thelp-" + n + "\t10\tremoval-" + n + "\t11\t12\t13\t14\t15\t" + storedPassword + "\t16\tdigest-" + n +
         "\t17\t18\t19\t20\t21\t22\t23";
}

ListRecord ListQuery(const char* postoffice, const char* name) {
  ListRecord r{};
  put(r.ListName, name);
  put(r.AccountName, postoffice);
  int32_t* numbers[] = {&r.ListType, &r.Status, &r.HeaderAnnotationStatus, &r.FooterAnnotationStatus,
                        &r.SubscribeMessageFileStatus, &r.UnsubscribeMessageFileStatus, &r.SubjectSuffixStatus,
                        &r.SubjectPrefixStatus, &r.HelpMessageFileStatus, &r.RemovalMessageFileStatus,
                        &r.ReplyToMode, &r.MaxMessageSize, &r.PostingMode, &r.SubScriptionMode,
                        &r.AuthenticationMode, &r.DigestMode, &r.DigestAnnotationMode, &r.DigestAttachmentMode,
                        &r.DigestMessageSeparationMode, &r.DigestSchedulingStatus, &r.DigestSchedulingMode,
                        &r.DigestSchedulingInterval, &r.FromAddressMode};
  for (int32_t* number : numbers) *number = -1;
  return r;
}

ListRecord KeepEverything(const ListRecord& values) {
  ListRecord r = values;
  // ListType, Status and the two annotation statuses are left out, because ListEdit writes those
  // as given even when they hold -1.
  for (int32_t* number : {&r.SubscribeMessageFileStatus, &r.UnsubscribeMessageFileStatus, &r.SubjectSuffixStatus,
                          &r.SubjectPrefixStatus, &r.HelpMessageFileStatus, &r.RemovalMessageFileStatus,
                          &r.ReplyToMode, &r.MaxMessageSize, &r.PostingMode, &r.SubScriptionMode,
                          &r.AuthenticationMode, &r.DigestMode, &r.DigestAnnotationMode, &r.DigestAttachmentMode,
                          &r.DigestMessageSeparationMode, &r.DigestSchedulingStatus, &r.DigestSchedulingMode,
                          &r.DigestSchedulingInterval, &r.FromAddressMode})
    *number = -1;
  // These are plain pointers, so put cannot deduce a size; a field added here must hold at least
  // 256 bytes.
  for (char* text : {r.SubscribeMessageFile, r.UnsubscribeMessageFile, r.SubjectSuffix, r.SubjectPrefix, r.Owner,
                     r.HelpMessageFile, r.RemovalMessageFile, r.Password, r.DigestMailbox})
    std::snprintf(text, 256, "(nil)");  // the marker is matched without regard to case
  return r;
}

ListMemberRecord Member(const char* postoffice, const char* list, const char* address) {
  ListMemberRecord r{};
  put(r.AccountName, postoffice);
  put(r.ListName, list);
  put(r.Address, address);
  r.ListMemberType = -1;
  r.Status = -1;
  return r;
}

// The key is asked for at each call, since a ListAdd in the middle of a test may create it.
int32_t EncryptionKey() { return zv::scrambler::encryptionKeyForReading().value_or(0); }

// Call this after the write that creates the key; before it, the text would be scrambled under 0
// and not match the table.
std::string Scrambled(const std::string& password) {
  return zv::scrambler::scramble(password, EncryptionKey());
}

}  // namespace listtest

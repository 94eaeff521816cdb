// The built ZVAILSTD.so, loaded with dlopen as the list front loads it, and
// records filled the way callers fill them.
#pragma once

#include <cstdint>
#include <string>

#include "providers/interfaces/lists/list_records.h"

namespace listtest {

struct ListLibrary {
  int (*ListAdd)(ListRecord*), (*ListRemove)(ListRecord*), (*ListGet)(ListRecord*), (*ListFindFirst)(ListRecord*),
      (*ListFindNext)(ListRecord*);
  int (*ListEdit)(ListRecord*, ListRecord*);
  int (*ListMemberAdd)(ListMemberRecord*), (*ListMemberRemove)(ListMemberRecord*), (*ListMemberGet)(ListMemberRecord*),
      (*ListMemberFindFirst)(ListMemberRecord*), (*ListMemberFindNext)(ListMemberRecord*);
  int (*ListMemberEdit)(ListMemberRecord*, ListMemberRecord*);

  // The process's copy, loaded on first use; aborts when an export is missing.
  static const ListLibrary& get();
};

// A list with every text and number set from its name, so each column of
// its line is told apart; the password is "pw-<name>".
ListRecord FullList(const char* postoffice, const char* name);
// A query: the names given, every other text empty and every number -1.
ListRecord ListQuery(const char* postoffice, const char* name);
// The keep markers in every keepable field.
ListRecord KeepEverything(const ListRecord& values);
ListMemberRecord Member(const char* postoffice, const char* list, const char* address);

// The line FullList(..., name) gives, with its password column as stored.
std::string FullListLine(const char* name, const std::string& storedPassword);

// The current `Encryption Key` (0 when there is none) and a password as the
// tables store it under that key.
int32_t EncryptionKey();
std::string Scrambled(const std::string& password);

}  // namespace listtest

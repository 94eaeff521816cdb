// Helpers of the login backend tests: the built ZVAIAUTD.so loaded as the
// login front loads it, records filled the way callers fill them, the
// installation's `Encryption Key`, and option files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "providers/interfaces/logins/login_record.h"

namespace logintest {

struct LoginBackend {
  void* handle = nullptr;
  int (*LoginAdd)(LoginRecord*) = nullptr;
  int (*LoginRemove)(LoginRecord*) = nullptr;
  int (*LoginEdit)(LoginRecord*, LoginRecord*) = nullptr;
  int (*LoginGet)(LoginRecord*) = nullptr;
  int (*LoginFindFirst)(LoginRecord*) = nullptr;
  int (*LoginFindNext)(LoginRecord*) = nullptr;

  // The process's copy, loaded on first use; aborts when an export is missing.
  static const LoginBackend& get();
};

// A record as callers fill a query or a new login: empty texts and -1.
LoginRecord Login(const char* userName, const char* password = "", const char* account = "",
                  int32_t status = -1, const char* rights = "", const char* description = "");

std::string Text(const char* field);  // a record field as text

// The seed every test stores passwords with.
inline constexpr int32_t kSeed = 424242;
void UseEncryptionKey(int32_t seed = kSeed);
void RemoveEncryptionKey();
// A password as AUTH.TAB holds it under kSeed.
std::string Scrambled(std::string_view password);

std::string AuthTable();  // the bytes of AUTH.TAB, "" when missing
void PlantAuthTable(std::string_view bytes);

// Writes an option file below the configuration directory ("AUTH.SYS",
// "POSTOFFICES\Main\POSTOFFICE.SYS") with a [General] section.
void WriteOptions(std::string_view relative, std::initializer_list<std::pair<const char*, const char*>> options);

}  // namespace logintest

// The login backend in a service program that caches AUTH.TAB: logins added
// and removed by another process arrive after the refresh interval.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "providers/tab/logins/login_table.h"
#include "providers/tab/logins/tests/login_test_support.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using logintest::Login;

// Runs a backend call in another process, through the built library as any
// other program of the machine would.
int inOtherProcess(int (*call)(LoginRecord*), LoginRecord record) {
  pid_t pid = fork();
  if (pid == 0) _exit(call(&record));
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(CachedLogins, ChangesOfAnotherProcessArriveAfterTheRefreshInterval) {
  tabtest::ResetConfiguration();
  logintest::UseEncryptionKey();
  const logintest::LoginBackend& other = logintest::LoginBackend::get();
  LoginRecord ann = Login("ann@Main", "anns-secret", "Main", 1, "USER");
  ASSERT_EQ(other.LoginAdd(&ann), 1);

  zv::tab::TableCacheSettings settings;
  settings.enabled = true;
  settings.refreshSeconds = 1;
  zv::logins::StartLoginBackend(settings);

  LoginRecord annLogin = Login("ann@Main", "anns-secret");
  EXPECT_EQ(zv::logins::LoginGet(annLogin), 1);
  EXPECT_EQ(std::string(annLogin.Password), "anns-secret");

  auto changed = std::chrono::steady_clock::now();
  ASSERT_EQ(inOtherProcess(other.LoginAdd, Login("bob@Main", "bobs-secret", "Main", 1, "USER")), 1);
  ASSERT_EQ(inOtherProcess(other.LoginRemove, Login("ann@Main")), 1);
  LoginRecord bobEarly = Login("bob@Main", "bobs-secret");
  LoginRecord annEarly = Login("ann@Main", "anns-secret");
  if (std::chrono::steady_clock::now() - changed < std::chrono::milliseconds(800)) {
    EXPECT_EQ(zv::logins::LoginGet(bobEarly), 0) << "the cache was checked before its interval";
    EXPECT_EQ(zv::logins::LoginGet(annEarly), 1);
  }

  std::this_thread::sleep_until(changed + std::chrono::milliseconds(1100));
  LoginRecord bob = Login("bob@Main", "bobs-secret");
  EXPECT_EQ(zv::logins::LoginGet(bob), 1);
  LoginRecord wrong = Login("bob@Main", "anns-secret");
  EXPECT_EQ(zv::logins::LoginGet(wrong), 0);
  LoginRecord removed = Login("ann@Main", "anns-secret");
  EXPECT_EQ(zv::logins::LoginGet(removed), 0);
  zv::logins::StopLoginBackend();
}

}  // namespace

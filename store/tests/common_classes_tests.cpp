// Exception, Array, RefPtr, the mutex wrappers and xMutexLock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <span>
#include <string>
#include <thread>

#include "store/common/array.h"
#include "store/common/exception.h"
#include "store/common/ref_counted.h"
#include "store/common/xmutex_lock.h"
#include "store/frame/mutex_wrappers.h"

namespace zv::store {
namespace {

using Clock = std::chrono::steady_clock;

// The text is built in a local buffer, so it must be copied into the returned string before the
// buffer goes. 24 bytes leave room for 16 digits and the closing zero.
std::string handleText(MutexHandle handle) {
  char text[24];
  return FormatHandle(handle, text);
}

TEST(Exception, TextJoinsMessageSourceAndLine) {
  struct Case {
    const char* message;
    const char* source;
    int line;
    const char* text;
  };
  // A message is followed by a space even when no source comes after it. The line number shows
  // only with a source and only when positive: 7 gives (f:7), -3 gives (f), and a line without a
  // source gives nothing.
  const Case cases[] = {
      {"Out of memory", "", 0, "Out of memory "},
      {"", "f", 0, "(f)"},
      {"m", "f", 7, "m (f:7)"},
      {"m", "f", -3, "m (f)"},
      {"", "", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Exception(c.message, c.source, c.line).Text(), c.text);
  Exception original("m", "f", 7);
  Exception copy = original;
  EXPECT_EQ(copy.Message(), "m");
  EXPECT_EQ(copy.SourceFile(), "f");
  EXPECT_EQ(copy.Line(), 7);
}

TEST(Array, GrowsByItsModeAndFactor) {
  struct Step {
    int32_t mode, factor;
    uint32_t start, append1, capacity1, append2, capacity2;
  };
  // Mode 0 adds the factor to the capacity, mode 1 multiplies by it, and the needed size wins
  // where it is larger. First row: 0 + 10 = 10 holds 3 bytes; 25 more need 28, above 10 + 10 = 20,
  // so 28. Last row: 17 bytes double 16 to 32; 83 more need 100, above 64, so 100.
  const Step cases[] = {
      {0, 10, 0, 3, 10, 25, 28},    // the needed size beats capacity + factor
      {0, 10, 0, 3, 10, 5, 10},     // still fits
      {0, 10, 0, 3, 10, 10, 20},    // capacity + factor
      {1, 2, 16, 17, 32, 83, 100},  // doubled, then the needed size
  };
  for (const Step& s : cases) {
    Array<char> array(nullptr, 0, s.start, s.factor, s.mode);
    std::string bytes(200, 'b');
    array.Append(bytes.data(), s.append1);
    EXPECT_EQ(array.Capacity(), s.capacity1);
    array.Append(bytes.data(), s.append2);
    EXPECT_EQ(array.Capacity(), s.capacity2);
    EXPECT_EQ(array.Length(), s.append1 + s.append2);
  }
}

TEST(Array, KeepsItsBytesAndNeverAllocatesForNothing) {
  Array<char> empty;
  // Appending nothing must not allocate: Data stays null.
  empty.Append("x", 0);
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_EQ(empty.Capacity(), 0u);

  // The start capacity of 2 is too small for the three bytes given, so it is raised to 3.
  Array<char> array("abc", 3, 2, 10, 0);
  EXPECT_EQ(array.Capacity(), 3u);
  // 5 bytes do not fit into 3, so the capacity becomes 3 + 10 = 13. Reserve(2) below does not
  // shrink it again.
  array.Append("de", 2);
  EXPECT_EQ(std::string(array.Data(), array.Length()), "abcde");
  array.Reserve(2);
  EXPECT_EQ(array.Capacity(), 13u);
}

TEST(Array, RefusesAGrowthThatDoesNotGrow) {
  // Mode 0 with factor 0 gives 8 + 0 = 8, so growing would gain no room; the call throws and
  // leaves the capacity as it was.
  Array<char> array(nullptr, 0, 8, 0, 0);
  try {
    array.Grow(4);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Reallocation attempt resulted in smaller capacity; reallocation mode and factor invalid");
    EXPECT_EQ(e.SourceFile(), "common\\Array");
    EXPECT_GT(e.Line(), 0);
  }
  EXPECT_EQ(array.Capacity(), 8u);
}

// Reports its own deletion through the caller's counter, which must outlive the object.
struct Counted : RefCounted {
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }
  bool Query(const void*, const void*) const override { return false; }
  int* deleted_;
};

TEST(RefPtr, CountsHoldersAndDeletesWithTheLast) {
  int deleted = 0;
  auto* object = new Counted(&deleted);
  {
    RefPtr<Counted> first(object);
    EXPECT_EQ(object->References(), 1);
    // Assigning the pointer it already holds must not let the count touch 0 on the way, or the
    // object would be deleted while still in use.
    first = object;  // the pointer it already holds
    EXPECT_EQ(object->References(), 1);
    {
      RefPtr<Counted> second = first;
      EXPECT_EQ(object->References(), 2);
    }
    EXPECT_EQ(object->References(), 1);
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
}

// Holds a mutex on another thread until told to let go (or to end without
// releasing it).
class OtherThread {
 public:
  // Returns only when the worker's wait is over, so a test that goes on knows the mutex is taken.
  // The wait has no time limit: if the mutex is never given up, the constructor hangs.
  OtherThread(MutexHandle handle, bool release) {
    worker_ = std::thread([this, handle, release] {
      held_.set_value(WaitForMutex(handle, -1));
      finish_.get_future().wait();
      if (release) ReleaseMutexHandle(handle);
    });
    result_ = held_.get_future().get();
  }
  // Joins before the members go, since destroying a thread that is still joinable ends the
  // program.
  ~OtherThread() { End(); }
  void End() {
    // End may run twice, once by hand and once from the destructor. A promise can be set only
    // once, so the second call must stop here.
    if (!worker_.joinable()) return;
    finish_.set_value();
    worker_.join();
  }
  int result() const { return result_; }

 private:
  std::promise<int> held_;
  std::promise<void> finish_;
  std::thread worker_;
  int result_ = 0;
};

TEST(MutexWrappers, AHandleTextIsWholeOrEmpty) {
  MutexHandle handle = OpenOrCreateMutex(nullptr);
  ASSERT_NE(handle, nullptr);
  std::string whole = handleText(handle);
  EXPECT_EQ(whole.size(), sizeof(void*) * 2);
  char area[32];
  memset(area, '#', sizeof area);
  // 16 digits fit, but the closing zero does not: the text becomes empty instead of being cut, and
  // the byte behind the span stays untouched.
  EXPECT_STREQ(FormatHandle(handle, std::span<char>(area, whole.size())), "");
  EXPECT_EQ(area[whole.size()], '#');
  EXPECT_EQ(FormatHandle(handle, std::span<char>(area, whole.size() + 1)), whole);
  CloseMutexHandle(handle);
}

TEST(MutexWrappers, WaitReleaseAndCloseLikeWindowsMutexes) {
  EXPECT_EQ(CloseMutexHandle(nullptr), 1);
  // A wait returns 0 for a bad handle, 1 when the mutex is taken, 2 on a time-out and 3 when it
  // was abandoned.
  EXPECT_EQ(WaitForMutex(nullptr, 0), 0);
  MutexHandle handle = OpenOrCreateMutex(nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ReleaseMutexHandle(handle), 0);  // not owned
  EXPECT_EQ(WaitForMutex(handle, 0), 1);
  EXPECT_EQ(WaitForMutex(handle, 0), 1);  // the owner takes it again
  EXPECT_EQ(ReleaseMutexHandle(handle), 1);
  EXPECT_EQ(ReleaseMutexHandle(handle), 1);
  // Two waits by the owner need two releases; the third finds the mutex no longer owned.
  EXPECT_EQ(ReleaseMutexHandle(handle), 0);
  {
    OtherThread other(handle, true);
    ASSERT_EQ(other.result(), 1);
    auto started = Clock::now();
    EXPECT_EQ(WaitForMutex(handle, 0), 2);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));  // did not wait for the holder
    // Only the owning thread can release, so the other thread's hold is not broken from here.
    EXPECT_EQ(ReleaseMutexHandle(handle), 0);
  }
  EXPECT_EQ(CloseMutexHandle(handle), 1);
  EXPECT_EQ(WaitForMutex(handle, 0), 0);
  // A handle already closed is refused, unlike the null handle above, whose close returns 1.
  EXPECT_EQ(CloseMutexHandle(handle), 0);
}

TEST(MutexWrappers, AMutexLeftByAnEndedThreadIsAbandoned) {
  xMutex mutex("test", nullptr);
  // The temporary takes the mutex and its thread ends without a release.
  OtherThread(mutex.Handle(), false).End();
  EXPECT_EQ(WaitForMutex(mutex.Handle(), 0), 3);  // and now owned
  EXPECT_EQ(ReleaseMutexHandle(mutex.Handle()), 1);
  // The abandoned state is reported once; after the release the next wait is an ordinary 1.
  EXPECT_EQ(WaitForMutex(mutex.Handle(), 0), 1);
  EXPECT_EQ(ReleaseMutexHandle(mutex.Handle()), 1);
}

TEST(MutexWrappers, NamedMutexesExcludeOtherThreadsThroughAnyHandle) {
  MutexHandle first = OpenOrCreateMutex("store-test-named");
  // The same name gives a second handle to the same mutex, so a hold taken through the first makes
  // a wait on the second time out.
  MutexHandle second = OpenOrCreateMutex("store-test-named");
  {
    OtherThread other(first, true);
    EXPECT_EQ(WaitForMutex(second, 50), 2);
  }
  EXPECT_EQ(WaitForMutex(second, 0), 1);
  EXPECT_EQ(ReleaseMutexHandle(second), 1);
  CloseMutexHandle(first);
  CloseMutexHandle(second);
}

TEST(xMutexLock, RaisesTheTimeOutAtOnceAndHoldsOtherwise) {
  xMutex mutex("test", nullptr);
  {
    OtherThread other(mutex.Handle(), true);
    auto started = Clock::now();
    try {
      xMutexLock lock(mutex, 0);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Failed to lock mutex " + handleText(mutex.Handle()) + ": request timed out");
      EXPECT_EQ(e.SourceFile(), "common\\xMutexLock");
    }
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));  // did not wait for the holder
  }
  {
    xMutexLock lock(mutex, 0);
    EXPECT_EQ(WaitForMutex(mutex.Handle(), 0), 1);  // recursive
    // Balances the extra wait above. Without it the lock's destructor would give back only one of
    // two holds, and the thread below, which waits without limit, would hang.
    ReleaseMutexHandle(mutex.Handle());
  }
  OtherThread after(mutex.Handle(), true);
  EXPECT_EQ(after.result(), 1);  // the lock let go
}

TEST(xMutexLock, RaisesAnAbandonedMutexAndGivesItBack) {
  xMutex mutex("test", nullptr);
  OtherThread(mutex.Handle(), false).End();
  try {
    // The failed wait still made this thread the owner. The destructor does not run for an object
    // whose constructor throws, so the constructor itself has to release; otherwise the next
    // thread would wait forever.
    xMutexLock lock(mutex, 0);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Mutex " + handleText(mutex.Handle()) + " was abandoned by another thread");
  }
  OtherThread after(mutex.Handle(), true);
  EXPECT_EQ(after.result(), 1);
}

TEST(xMutexLock, HandlesPrintAsUpperCasePointers) {
  // The number is only formatted, never used as a mutex. The text is padded with zeros to 16
  // digits and has no 0x in front.
  EXPECT_EQ(handleText(reinterpret_cast<MutexHandle>(0xab12)), "000000000000AB12");
}

}  // namespace
}  // namespace zv::store

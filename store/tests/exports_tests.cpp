// ZVAISP.so as a caller loads it: the exports by name, nothing else visible.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/registry_access.h"

namespace {

class StoreLibraryExports : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(ZV_APP_DIR "/ZVAISP.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (library_) dlclose(library_);
  }
  template <typename F>
  F bind(const char* name) {
    return reinterpret_cast<F>(dlsym(library_, name));
  }
  void* library_ = nullptr;
};

TEST_F(StoreLibraryExports, FrameExportsAnswer) {
  auto init = bind<int (*)()>("StoreLibrary_Init");
  auto threadInit = bind<int (*)()>("StoreLibrary_ThreadInit");
  auto threadRelease = bind<int (*)()>("StoreLibrary_ThreadRelease");
  auto unInit = bind<int (*)()>("StoreLibrary_UnInit");
  auto allocate = bind<void* (*)(int32_t)>("Memory_Allocate");
  auto release = bind<int (*)(void*)>("Memory_Free");
  auto setHost = bind<int (*)(const char*)>("SetCurrentHost");
  auto setLogging = bind<int (*)(intptr_t, void*, intptr_t, intptr_t)>("SetLoggingFunction");
  ASSERT_TRUE(init && threadInit && threadRelease && unInit && allocate && release && setHost && setLogging);
  EXPECT_EQ(init(), 1);
  EXPECT_EQ(threadInit(), 1);
  EXPECT_EQ(release(nullptr), 1);
  void* block = allocate(32);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(release(block), 1);
  EXPECT_EQ(setHost("127.0.0.1"), 1);
  EXPECT_EQ(setLogging(0, nullptr, 0, 0), 0);  // no option provider loaded to hand it to
  EXPECT_EQ(threadRelease(), 1);
  EXPECT_EQ(unInit(), 1);
}

TEST_F(StoreLibraryExports, GetXMLDataSplitsTheCallersText) {
  auto getXmlData = bind<char* (*)(const char*, const char*, const char*, char*)>("GetXMLData");
  ASSERT_NE(getXmlData, nullptr);
  const char* text = "12:30";
  char out[16] = "";
  EXPECT_EQ(getXmlData(text, "", ":", out), text + 3);
  EXPECT_STREQ(out, "12");
}

TEST_F(StoreLibraryExports, InternalsStayHidden) {
  EXPECT_EQ(dlsym(library_, "GetOption"), nullptr);
  EXPECT_EQ(dlsym(library_, "RemoteAdmin_SetCurrentHost"), nullptr);
  EXPECT_EQ(dlsym(library_, "ReadRegistryString"), nullptr);
  EXPECT_EQ(dlsym(library_, "_ZN2zv5store17StoreLibrary_InitEv"), nullptr);
  EXPECT_EQ(dlsym(library_, "_ZN2zv5store10GetXMLDataEPKcS2_S2_Pc"), nullptr);
}

}  // namespace

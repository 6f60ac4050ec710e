// The kernel's sibling loader: modules by library number from the module directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "loaded_module.h"
#include "test_support.h"
#include "zazuze.h"
#include "zazuze_test_hooks.h"

namespace {

// Points the kernel's loader at a folder of fake modules through an environment variable, set
// before each test and cleared after it. The tests load a module by number, register entry names,
// then query and call the registered entries. Where it matters whether the loader went to disk,
// they reset a shared counter of load attempts and read it back. One test replaces the folder with
// its own; the last checks module registration.
class KernelLoader : public testing::Test {
 protected:
  void SetUp() override { testsupport::SetEnv(ZAZUZE_MODULE_DIR_ENV, KERNEL_FAKE_DIR); }
  void TearDown() override { testsupport::UnsetEnv(ZAZUZE_MODULE_DIR_ENV); }
};

TEST_F(KernelLoader, LoadsByNumberAndResolvesRegisteredEntries) {
  V_DllLoader loader;
  EXPECT_EQ(loader.IsLoaded(), 0);
  ASSERT_NE(loader.LoadLib(VT_LIBID_FILTER, 2, nullptr), 0);  // the TIFF filter's number
  EXPECT_NE(loader.IsLoaded(), 0);
  EXPECT_NE(loader.AddFunction("fltInfo"), 0);
  EXPECT_NE(loader.AddFunction("fltLoad"), 0);
  EXPECT_NE(loader.IsFunctionOk("fltInfo"), 0);
  EXPECT_EQ(loader.IsFunctionOk("fltLoad"), 0);      // registered, absent from the module
  EXPECT_EQ(loader.IsFunctionOk("fltFreeData"), 0);  // never registered
  auto info = reinterpret_cast<FilterInfoEntry>(loader.GetFunction("fltInfo"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info(nullptr), 1);
  // Clears the attempts made by the first load, so the count below covers the repeated call alone.
  ZzTest_Reset();
  EXPECT_NE(loader.LoadLib(VT_LIBID_FILTER, 2, nullptr), 0);
  EXPECT_EQ(ZzTest_LoadAttempts(), 0);  // already loaded
}

TEST_F(KernelLoader, MissingModulesAndUnknownNumbersFailEveryTime) {
  V_DllLoader loader;
  ZzTest_Reset();
  EXPECT_EQ(loader.LoadLib(VT_LIBID_FILTER, 9, nullptr), 0);  // no WMF module there
  EXPECT_EQ(loader.LoadLib(VT_LIBID_FILTER, 9, nullptr), 0);
  // One attempt per call: a failed load is not remembered, so a module that appears later can
  // still be found.
  EXPECT_EQ(ZzTest_LoadAttempts(), 2);
  EXPECT_EQ(loader.LoadLib(VT_LIBID_FILTER, 77, nullptr), 0);
  EXPECT_EQ(loader.IsLoaded(), 0);
  EXPECT_EQ(loader.GetFunction("fltInfo"), nullptr);
  EXPECT_EQ(loader.AddFunction("a_name_far_too_long_for_the_loader"), 0);
}

TEST_F(KernelLoader, LoadsFromAFolderNamedBeyondAscii) {
  testsupport::TempDir dir;
  const std::filesystem::path folder =
      std::filesystem::path(dir.Path("")) / std::filesystem::path(u"modul-\u00E9\u65E5");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string file = testsupport::ModuleFile("Vuzari");
  std::filesystem::copy_file(std::filesystem::path(KERNEL_FAKE_DIR) / file, folder / file);
  // Overrides the folder chosen in SetUp. Only this one module was copied, so number 2 has to come
  // from the new folder.
  testsupport::SetEnvPath(ZAZUZE_MODULE_DIR_ENV, folder);
  V_DllLoader loader;
  EXPECT_NE(loader.LoadLib(VT_LIBID_FILTER, 2, nullptr), 0);
  EXPECT_NE(loader.AddFunction("fltInfo"), 0);
  EXPECT_NE(loader.IsFunctionOk("fltInfo"), 0);
}

TEST_F(KernelLoader, RegistrationRecordsTheAddress) {
  int marker = 0;
  EXPECT_EQ(V_RegisterModule(&marker), STATUS_SUCCESS);
  EXPECT_EQ(ZzTest_LastRegisteredModule(), &marker);
  EXPECT_EQ(V_RegisterModule(nullptr), STATUS_INVALID_PARAMETER);
}

}  // namespace

// Test main: every test ends with no kernel block live, no file open and no memory file.
#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new testsupport::LeakCheck);
  return RUN_ALL_TESTS();
}

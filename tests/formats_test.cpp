// The shared reading of file signatures and of the binary EPS header, on bytes alone.
#include <gtest/gtest.h>

#include "binary_eps_header.h"
#include "file_signatures.h"
#include "test_support.h"

namespace {

using testsupport::Bytes;

TEST(FileSignatures, NeedTheirWholeLengthAndExactBytes) {
  const Bytes binary = testsupport::BinaryHeader({});
  EXPECT_TRUE(formats::IsBinaryEps(binary.data(), 4));
  EXPECT_FALSE(formats::IsBinaryEps(binary.data(), 3));
  EXPECT_FALSE(formats::IsPostScriptText(binary.data(), binary.size()));
  const Bytes text = testsupport::ToBytes("%!PS-Adobe-3.0");
  EXPECT_TRUE(formats::IsPostScriptText(text.data(), 4));
  EXPECT_FALSE(formats::IsPostScriptText(text.data(), 3));
  EXPECT_FALSE(formats::IsBinaryEps(text.data(), text.size()));
  const Bytes lower = testsupport::ToBytes("%!ps");
  EXPECT_FALSE(formats::IsPostScriptText(lower.data(), lower.size()));
}

// Each section from its own two words, little-endian, as written: words of 2^31 and more stay
// unsigned, and a zero offset or length is left to the reader to judge.
TEST(BinaryEpsHeader, GivesEachSectionItsOwnWords) {
  const Bytes header = testsupport::BinaryHeader({.psOffset = 0x80000000u,
                                                  .psLength = 0xFFFFFFFFu,
                                                  .wmfOffset = 0x01020304u,
                                                  .wmfLength = 0,
                                                  .tiffOffset = 0,
                                                  .tiffLength = 0xA0B0C0D0u});
  ASSERT_EQ(header.size(), static_cast<std::size_t>(formats::kBinaryHeaderBytes));
  const formats::BinaryEpsHeader read = formats::ReadBinaryEpsHeader(header.data());
  EXPECT_EQ(read.postScript.offset, 0x80000000u);
  EXPECT_EQ(read.postScript.length, 0xFFFFFFFFu);
  EXPECT_EQ(read.wmf.offset, 0x01020304u);
  EXPECT_EQ(read.wmf.length, 0u);
  EXPECT_EQ(read.tiff.offset, 0u);
  EXPECT_EQ(read.tiff.length, 0xA0B0C0D0u);
}

}  // namespace

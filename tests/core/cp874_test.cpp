#include "core/cp874.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(Cp874, ThaiRoundTripsByteForByte) {
  const std::string utf8 = "ไม่พบแฟ้ม WDATA";
  std::string bytes = toCp874(utf8);
  // One byte per Thai character: ไ ม ่ พ บ แ ฟ ้ ม = 9 bytes, then " WDATA".
  EXPECT_EQ(bytes.size(), 9u + 6u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xE4);  // ไ
  EXPECT_EQ(toUtf8(bytes), utf8);
}

TEST(Cp874, AsciiPassesUnchanged) {
  EXPECT_EQ(toCp874("KELVO.INI"), "KELVO.INI");
  EXPECT_EQ(toUtf8("KELVO.INI"), "KELVO.INI");
}

TEST(Cp874, UnmappedBytesAreReportedNotDropped) {
  // 0xDB..0xDE and 0xFC..0xFF are undefined in code page 874.
  std::string bad = std::string("AB") + '\xDB' + "C";
  try {
    toUtf8(bad);
    FAIL() << "no error for an undefined byte";
  } catch (const TextConversionError& e) {
    EXPECT_EQ(e.offset(), 2u);
    EXPECT_NE(std::string(e.what()).find("0xDB"), std::string::npos);
  }
  EXPECT_EQ(toUtf8Lossy(bad), "AB\xEF\xBF\xBD" "C");
}

TEST(Cp874, CharactersOutsideTheCodePageAreReported) {
  EXPECT_THROW(toCp874("日本"), TextConversionError);
  EXPECT_THROW(toCp874("\xC3\x28"), TextConversionError);  // invalid UTF-8
}

}  // namespace
}  // namespace kelvo

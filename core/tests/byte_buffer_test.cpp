/*
 * Checks the overflow-checked arithmetic, then the writer that lays out bytes and the reader that
 * takes them back. The writer test compares a whole buffer byte by byte, so it pins the layout
 * without help from the reader. The reader test builds its input with the writer and then mixes
 * good and refused reads on one reader, so each expectation depends on the position the earlier
 * calls left.
 */
#include "core/byte_buffer.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarn_core {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(CheckedArithmeticTest, DetectsOverflow) {
  std::uint64_t out = 7;
  EXPECT_TRUE(checked_add(kMax - 1, 1, out));
  EXPECT_EQ(out, kMax);
  EXPECT_FALSE(checked_add(kMax, 1, out));
  EXPECT_EQ(out, kMax);  // untouched on overflow
  // The product is 2^64 - 2^32, which still fits; one more in the second factor gives exactly
  // 2^64, which does not.
  EXPECT_TRUE(checked_mul(1ull << 32, (1ull << 32) - 1, out));
  EXPECT_FALSE(checked_mul(1ull << 32, 1ull << 32, out));
  EXPECT_TRUE(checked_mul(0, kMax, out));
  EXPECT_EQ(out, 0u);
}

TEST(ByteWriterTest, LittleEndianLayoutPaddingAndPatch) {
  ByteWriter w;
  w.u8(0xAB);
  w.pad_to(4);
  w.u32(0x01020304);
  w.u64(0x1122334455667788ull);
  w.bytes(std::string_view("xy"));
  // The size runs 1, 4, 8, 16, 18, and this pads it to 24.
  w.pad_to(8);
  w.pad_to(8);  // already aligned: nothing
  EXPECT_EQ(w.size(), 24u);
  EXPECT_TRUE(w.patch_u32(0, 0xDDCCBBAA));
  EXPECT_FALSE(w.patch_u32(21, 1));  // would run past the end
  // Adding four to this offset wraps round to 2, so a bounds check on the plain sum would let it
  // through.
  EXPECT_FALSE(w.patch_u32(std::numeric_limits<std::size_t>::max() - 1, 1));
  const std::vector<std::uint8_t> expected = {0xAA, 0xBB, 0xCC, 0xDD, 4, 3, 2, 1, 0x88, 0x77, 0x66, 0x55,
                                              0x44, 0x33, 0x22, 0x11, 'x', 'y', 0,   0,   0, 0, 0, 0};
  EXPECT_EQ(w.take(), expected);
  EXPECT_EQ(w.size(), 0u);
}

TEST(ByteReaderTest, ReadsBackAndRefusesShortReads) {
  ByteWriter w;
  w.u32(7);
  w.u64(kMax);
  w.bytes(std::string_view("abc"));
  const std::vector<std::uint8_t> data = w.take();

  ByteReader r{std::span<const std::uint8_t>(data)};
  EXPECT_EQ(r.read_u32(), 7u);
  EXPECT_EQ(r.read_u64(), kMax);
  EXPECT_EQ(r.remaining(), 3u);
  EXPECT_FALSE(r.read_u32().has_value());  // only three bytes left
  std::uint64_t big = 0;
  EXPECT_FALSE(r.read_u64(big));
  EXPECT_FALSE(r.read_bytes(4).has_value());
  EXPECT_FALSE(r.read_bytes(kMax).has_value());  // a hostile length is refused, not allocated
  EXPECT_FALSE(r.skip(kMax));
  EXPECT_EQ(r.position(), 12u);  // failed reads leave the position alone
  EXPECT_EQ(r.read_string(3), "abc");
  EXPECT_TRUE(r.at_end());
  EXPECT_FALSE(r.read_u8().has_value());
  EXPECT_TRUE(r.read_bytes(0).has_value());

  // Offset 4 is the first byte of the u64 written above, all of whose bytes are 0xFF.
  EXPECT_TRUE(r.seek(4));
  EXPECT_EQ(r.read_u8(), 0xFF);
  EXPECT_FALSE(r.seek(data.size() + 1));
  EXPECT_EQ(r.position(), 5u);

  ByteReader empty{std::string_view()};
  std::uint8_t byte = 0;
  EXPECT_FALSE(empty.read_u8(byte));
}

}  // namespace
}  // namespace quarn_core

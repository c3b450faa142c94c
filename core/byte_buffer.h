#pragma once
// Little-endian byte buffers: a writer, a bounds-checked reader, and checked 64-bit arithmetic.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_core {

// False (out untouched) when the result does not fit in 64 bits.
bool checked_add(std::uint64_t a, std::uint64_t b, std::uint64_t& out);
bool checked_mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out);

class ByteWriter {
 public:
  void u8(std::uint8_t value);
  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void bytes(std::span<const std::uint8_t> data);
  void bytes(std::string_view data);
  // Zero bytes up to the next multiple of `alignment` (0 or 1: nothing).
  void pad_to(std::size_t alignment);
  // Overwrites four bytes written earlier; false when they lie outside the buffer.
  bool patch_u32(std::size_t position, std::uint32_t value);
  // Room for `total` bytes in all, so that a writer that knows its size grows the buffer once.
  void reserve(std::size_t total) { buffer_.reserve(total); }

  std::size_t size() const { return buffer_.size(); }
  const std::vector<std::uint8_t>& data() const { return buffer_; }
  std::vector<std::uint8_t> take();
  // Empties the buffer and keeps its room, for a writer used again.
  void clear() { buffer_.clear(); }

 private:
  std::vector<std::uint8_t> buffer_;
};

// Reads never run past the end: a short read fails and leaves the position unchanged.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  explicit ByteReader(std::string_view data)
      : data_(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) {}

  std::optional<std::uint8_t> read_u8();
  std::optional<std::uint32_t> read_u32();
  std::optional<std::uint64_t> read_u64();
  bool read_u8(std::uint8_t& out);
  bool read_u32(std::uint32_t& out);
  bool read_u64(std::uint64_t& out);

  // A view of the next n bytes (no copy); nullopt when fewer remain. n is checked before anything
  // is allocated or touched, so a hostile length costs nothing.
  std::optional<std::span<const std::uint8_t>> read_bytes(std::uint64_t n);
  std::optional<std::string_view> read_string(std::uint64_t n);
  bool skip(std::uint64_t n);
  // Moves to an absolute position; false when past the end.
  bool seek(std::uint64_t position);

  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  bool at_end() const { return pos_ == data_.size(); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace quarn_core

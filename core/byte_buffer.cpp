/*
 * Writes and reads little-endian integers, raw bytes and text, and does 64-bit sums and products
 * that report overflow. ByteWriter appends to buffer_ until take hands it over; ByteReader moves
 * pos_ through data_. A read that asks for too much fails and leaves pos_ where it was.
 */
#include "core/byte_buffer.h"


namespace quarn_core {

// On overflow out keeps its old value, since the wrapped sum goes to a local first.
bool checked_add(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  std::uint64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return false;
  out = sum;
  return true;
}

// For example, 2^32 times 2^32 does not fit, so the answer is false and out is untouched.
bool checked_mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  std::uint64_t product;
  if (__builtin_mul_overflow(a, b, &product)) return false;
  out = product;
  return true;
}

// ---- writer ---------------------------------------------------------------------------------------

namespace {

// Shifting makes the order independent of the host: 0x01020304 is stored as 04 03 02 01.
template <class T>
void append_le(std::vector<std::uint8_t>& buffer, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) buffer.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

void ByteWriter::u8(std::uint8_t value) { buffer_.push_back(value); }
void ByteWriter::u32(std::uint32_t value) { append_le(buffer_, value); }
void ByteWriter::u64(std::uint64_t value) { append_le(buffer_, value); }

void ByteWriter::bytes(std::span<const std::uint8_t> data) { buffer_.insert(buffer_.end(), data.begin(), data.end()); }

void ByteWriter::bytes(std::string_view data) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(data.data());
  buffer_.insert(buffer_.end(), begin, begin + data.size());
}

// With 13 bytes and an alignment of 8, rest is 5 and three zeros bring the size to 16. The early
// return also keeps a zero alignment out of the modulo.
void ByteWriter::pad_to(std::size_t alignment) {
  if (alignment <= 1) return;
  const std::size_t rest = buffer_.size() % alignment;
  if (rest != 0) buffer_.resize(buffer_.size() + (alignment - rest), 0);
}

bool ByteWriter::patch_u32(std::size_t position, std::uint32_t value) {
  // The first test keeps the subtraction from wrapping. With 10 bytes, 6 is the last position
  // accepted.
  if (position > buffer_.size() || buffer_.size() - position < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) buffer_[position + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}

std::vector<std::uint8_t> ByteWriter::take() {
  std::vector<std::uint8_t> out = std::move(buffer_);
  // A moved-from vector has unspecified content, so clearing it lets the writer start again empty.
  buffer_.clear();
  return out;
}

// ---- reader ---------------------------------------------------------------------------------------

namespace {

template <class T>
bool read_le(std::span<const std::uint8_t> data, std::size_t& pos, T& out) {
  // Relies on pos never being past the end, or the subtraction would wrap.
  if (data.size() - pos < sizeof(T)) return false;
  T value = 0;
  // The cast comes before the shift because a byte promoted to int could not be shifted by up to
  // 56 bits.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(data[pos + i]) << (8 * i);
  pos += sizeof(T);
  out = value;
  return true;
}

template <class T>
std::optional<T> optional_le(std::span<const std::uint8_t> data, std::size_t& pos) {
  T value;
  if (!read_le(data, pos, value)) return std::nullopt;
  return value;
}

}  // namespace

bool ByteReader::read_u8(std::uint8_t& out) { return read_le(data_, pos_, out); }
bool ByteReader::read_u32(std::uint32_t& out) { return read_le(data_, pos_, out); }
bool ByteReader::read_u64(std::uint64_t& out) { return read_le(data_, pos_, out); }
std::optional<std::uint8_t> ByteReader::read_u8() { return optional_le<std::uint8_t>(data_, pos_); }
std::optional<std::uint32_t> ByteReader::read_u32() { return optional_le<std::uint32_t>(data_, pos_); }
std::optional<std::uint64_t> ByteReader::read_u64() { return optional_le<std::uint64_t>(data_, pos_); }

std::optional<std::span<const std::uint8_t>> ByteReader::read_bytes(std::uint64_t n) {
  // Compared at 64 bits before narrowing, so a huge count is not cut to a small one. The result is
  // a view into the reader's data, not a copy.
  if (n > remaining()) return std::nullopt;
  const auto count = static_cast<std::size_t>(n);
  auto out = data_.subspan(pos_, count);
  pos_ += count;
  return out;
}

std::optional<std::string_view> ByteReader::read_string(std::uint64_t n) {
  auto bytes = read_bytes(n);
  if (!bytes) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

bool ByteReader::skip(std::uint64_t n) { return read_bytes(n).has_value(); }

bool ByteReader::seek(std::uint64_t position) {
  // The end itself is allowed; reading an integer there fails.
  if (position > data_.size()) return false;
  pos_ = static_cast<std::size_t>(position);
  return true;
}

}  // namespace quarn_core

#pragma once
// A string in 16 bytes, where std::string takes 32: for the names a graph holds by the hundred
// thousand (every call's name and receiver), most of them a few bytes long. Up to 15 bytes sit in
// the object itself; a longer text is held on the heap, exactly as long as it is.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace quarn_core {

class CompactString {
 public:
  CompactString() noexcept { set_inline_size(0); }
  CompactString(std::string_view text) { assign(text); }
  CompactString(const std::string& text) : CompactString(std::string_view(text)) {}
  CompactString(const char* text) : CompactString(std::string_view(text)) {}
  CompactString(const CompactString& other) : CompactString(other.view()) {}
  CompactString(CompactString&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_inline_size(0);
  }
  CompactString& operator=(const CompactString& other) {
    if (this != &other) *this = CompactString(other);
    return *this;
  }
  CompactString& operator=(CompactString&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_inline_size(0);
    }
    return *this;
  }
  CompactString& operator=(std::string_view text) { return *this = CompactString(text); }
  ~CompactString() { release(); }

  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }

  const char* data() const noexcept { return is_inline() ? reinterpret_cast<const char*>(bytes_) : heap_data(); }
  std::size_t size() const noexcept { return is_inline() ? bytes_[kMarker] : heap_size(); }
  bool empty() const noexcept { return size() == 0; }

  friend bool operator==(const CompactString& a, const CompactString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const CompactString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const CompactString& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const CompactString& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const CompactString& a, const CompactString& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::string operator+(std::string_view a, const CompactString& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const CompactString& a, std::string_view b) { return a.str().append(b); }
  friend std::ostream& operator<<(std::ostream& out, const CompactString& text) { return out << text.view(); }

 private:
  // The last byte tells the two forms apart: an inline text's size (0 to 15), or kHeap. A heap
  // text keeps its pointer in the first eight bytes and its size in the next seven.
  static constexpr std::size_t kMarker = 15;
  static constexpr std::size_t kInlineCapacity = 15;
  static constexpr unsigned char kHeap = 0xFF;

  bool is_inline() const noexcept { return bytes_[kMarker] != kHeap; }
  void set_inline_size(std::size_t size) noexcept { bytes_[kMarker] = static_cast<unsigned char>(size); }

  const char* heap_data() const noexcept {
    const char* data = nullptr;
    std::memcpy(&data, bytes_, sizeof data);
    return data;
  }
  std::size_t heap_size() const noexcept {
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < 7; ++i) size |= std::uint64_t{bytes_[8 + i]} << (8 * i);
    return static_cast<std::size_t>(size);
  }

  void assign(std::string_view text) {
    if (text.empty()) {
      // An empty view may hold no pointer at all, which memcpy must not be given.
      std::memset(bytes_, 0, sizeof bytes_);
      return;
    }
    if (text.size() <= kInlineCapacity) {
      std::memcpy(bytes_, text.data(), text.size());
      set_inline_size(text.size());
      return;
    }
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    std::memcpy(bytes_, &data, sizeof data);
    const std::uint64_t size = text.size();
    for (std::size_t i = 0; i < 7; ++i) bytes_[8 + i] = static_cast<unsigned char>(size >> (8 * i));
    bytes_[kMarker] = kHeap;
  }
  void release() noexcept {
    if (!is_inline()) delete[] heap_data();
  }

  alignas(8) unsigned char bytes_[16];
};

static_assert(sizeof(CompactString) == 16);

}  // namespace quarn_core

template <>
struct std::hash<quarn_core::CompactString> {
  std::size_t operator()(const quarn_core::CompactString& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};

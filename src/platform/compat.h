#pragma once
// The few pieces of the C++ library that the WebAssembly toolchain's library lacks
// (it has coroutines only as <experimental/coroutine>, no <memory_resource>, no
// std::bit_cast and no floating-point from_chars), filled in here so no other file
// forks by platform.
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <system_error>
#include <unordered_map>

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if __has_include(<memory_resource>)
#include <memory_resource>
#else
#include <experimental/memory_resource>
#include <experimental/unordered_map>
#endif

namespace zt {

#if __has_include(<memory_resource>)
namespace pmr {
using std::pmr::monotonic_buffer_resource;
using std::pmr::unordered_map;
}  // namespace pmr
#else
namespace pmr {
using std::experimental::pmr::unordered_map;

/// Hands out memory from growing blocks and frees it all at once, at destruction.
class monotonic_buffer_resource : public std::experimental::pmr::memory_resource {
 public:
  explicit monotonic_buffer_resource(std::size_t initial) : next_size_(initial < 64 ? 64 : initial) {}
  monotonic_buffer_resource(const monotonic_buffer_resource&) = delete;
  monotonic_buffer_resource& operator=(const monotonic_buffer_resource&) = delete;
  ~monotonic_buffer_resource() override {
    while (blocks_) {
      Block* b = blocks_;
      blocks_ = b->next;
      ::operator delete(b);
    }
  }

 private:
  struct Block {
    Block* next;
  };
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (!blocks_ || at + bytes > size_) {
      std::size_t want = bytes + align + sizeof(Block);
      std::size_t size = next_size_ > want ? next_size_ : want;
      auto* b = static_cast<Block*>(::operator new(size));
      b->next = blocks_;
      blocks_ = b;
      size_ = size;
      next_size_ = size * 2;
      at = (sizeof(Block) + align - 1) & ~(align - 1);
    }
    used_ = at + bytes;
    return reinterpret_cast<char*>(blocks_) + at;
  }
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::experimental::pmr::memory_resource& o) const noexcept override { return this == &o; }

  Block* blocks_ = nullptr;
  std::size_t size_ = 0, used_ = 0, next_size_;
};
}  // namespace pmr
#endif

/// std::from_chars for a double (general format) by way of strtod, for a library that
/// has only the integer ones: it takes the longest prefix from_chars would take and hands
/// that to strtod, which rounds correctly in both C libraries. Built everywhere, so the
/// native tests hold it to the standard one.
inline std::from_chars_result FromCharsByStrtod(const char* first, const char* last, double& value) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto word = [&](const char* p, const char* w) {
    for (; *w; ++p, ++w)
      if (p == last || lower(*p) != *w) return false;
    return true;
  };
  const char* p = first;
  if (p != last && *p == '-') ++p;
  const char* end = nullptr;
  if (word(p, "infinity")) {
    end = p + 8;
  } else if (word(p, "inf")) {
    end = p + 3;
  } else if (word(p, "nan")) {
    end = p + 3;
    const char* q = end;
    if (q != last && *q == '(') {
      for (++q; q != last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_'); ++q) {
      }
      if (q != last && *q == ')') end = q + 1;
    }
  } else {
    const char* q = p;
    auto digit = [&](const char* r) { return r != last && *r >= '0' && *r <= '9'; };
    while (digit(q)) ++q;
    bool any = q != p;
    if (q != last && *q == '.') {
      const char* d = q + 1;
      while (digit(d)) ++d;
      any = any || d != q + 1;
      q = d;
    }
    if (!any) return {first, std::errc::invalid_argument};
    if (q != last && (*q == 'e' || *q == 'E')) {
      const char* e = q + 1;
      if (e != last && (*e == '+' || *e == '-')) ++e;
      if (digit(e)) {
        while (digit(e)) ++e;
        q = e;
      }
    }
    end = q;
  }
  char small[64];
  std::size_t n = static_cast<std::size_t>(end - first);
  char* text = n < sizeof small ? small : static_cast<char*>(std::malloc(n + 1));
  if (!text) throw std::bad_alloc();
  for (std::size_t i = 0; i < n; ++i) text[i] = first[i];
  text[n] = '\0';
  int saved = errno;
  errno = 0;
  double d = std::strtod(text, nullptr);
  // strtod may flag a subnormal result too; from_chars takes those and refuses only
  // what rounds to zero or to infinity.
  bool range = errno == ERANGE && (d == 0 || d == HUGE_VAL || d == -HUGE_VAL);
  errno = saved;
  if (text != small) std::free(text);
  if (range) return {end, std::errc::result_out_of_range};
  value = d;
  return {end, std::errc()};
}

/// std::from_chars for a double, also where the library lacks it.
inline std::from_chars_result FromChars(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value);
#else
  return FromCharsByStrtod(first, last, value);
#endif
}

}  // namespace zt

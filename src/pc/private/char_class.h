#pragma once
// Character classes of the C locale, as scanf and stream extraction know them; a byte above
// 0x7F is neither.

namespace zin::detail {

constexpr bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace zin::detail

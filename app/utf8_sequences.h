#pragma once

#include <optional>

// The well-formed byte sequences of UTF-8, as Unicode's table 3-7 lists them: the one place
// that knows them, for the echo, the console's conversions and the cutting of error lines.

// What a lead byte starts: how many continuation bytes follow it, its share of the code point,
// and the range of the first continuation byte. That range is narrower than 80..BF after four
// leads, which keeps out overlong forms (after E0 and F0), the surrogates D800..DFFF (after ED)
// and code points beyond U+10FFFF (after F4).
struct utf8_lead {
  int continuation_bytes;
  char32_t code_point_bits;
  unsigned char lowest_second = 0x80;
  unsigned char highest_second = 0xBF;
};

// What `byte` starts, or nothing for a byte that starts no sequence: a continuation byte, C0 and
// C1 (which could only start overlong forms) and F5 to FF (which would start code points beyond
// U+10FFFF). An ASCII byte is a whole sequence: no continuation byte follows it.
constexpr std::optional<utf8_lead> utf8_lead_of(unsigned char byte) {
  if (byte < 0x80) {
    return utf8_lead{0, byte};
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    return utf8_lead{1, byte & 0x1Fu};
  }
  if (byte >= 0xE0 && byte <= 0xEF) {
    return utf8_lead{2, byte & 0x0Fu, static_cast<unsigned char>(byte == 0xE0 ? 0xA0 : 0x80),
                     static_cast<unsigned char>(byte == 0xED ? 0x9F : 0xBF)};
  }
  if (byte >= 0xF0 && byte <= 0xF4) {
    return utf8_lead{3, byte & 0x07u, static_cast<unsigned char>(byte == 0xF0 ? 0x90 : 0x80),
                     static_cast<unsigned char>(byte == 0xF4 ? 0x8F : 0xBF)};
  }
  return std::nullopt;
}

// Whether `byte` continues a sequence (10xxxxxx) rather than starting one.
constexpr bool is_utf8_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

#pragma once

// The conversions between the program's UTF-8 and the UTF-16 characters that a Windows console
// reads and writes (ReadConsoleW, WriteConsoleW). Pure code: every platform builds and tests it,
// and the console's calls around it only move the units.

#include <cstddef>
#include <cstdint>
#include <string_view>

// What a conversion of console output keeps for the next one: the start of a UTF-8 sequence
// whose other bytes come in a later flush, as the code point so far and what may follow.
struct utf8_decoding {
  std::uint32_t code_point = 0;
  int bytes_to_come = 0;
  // The range of the next continuation byte: narrower than 80..BF right after some lead bytes,
  // which keeps out overlong forms, surrogates and code points beyond U+10FFFF.
  unsigned char lowest_next = 0x80;
  unsigned char highest_next = 0xBF;
};

// What a conversion of console input keeps for the next one.
struct utf16_decoding {
  char16_t high_surrogate = 0;   // the first half of a pair whose second half is still to come
  bool carriage_return = false;  // a CR that becomes nothing if an LF follows it
  bool ended = false;            // Ctrl+Z was typed, or the console's input ended
};

// The room that convert_to_utf16 needs for `bytes` bytes: a unit a byte, and one more for a
// sequence carried in from the last call (its end may give two units, or a U+FFFD and a unit).
constexpr std::size_t utf16_room(std::size_t bytes) {
  return bytes + 1;
}

// Converts `bytes`, after what `state` kept of the last call, to UTF-16 in `units` (room for
// utf16_room(bytes.size())) and returns how many units it wrote. A sequence cut off at the end
// is kept in `state`; a byte that neither starts nor continues a sequence, and a sequence that
// breaks off, each become U+FFFD.
std::size_t convert_to_utf16(std::string_view bytes, utf8_decoding& state, char16_t* units);

// The room that convert_to_utf8 and finish_console_input need for `units` units: 3 bytes a
// unit, and 3 more for what was kept from the last call (a lone high surrogate's U+FFFD, a CR).
constexpr std::size_t utf8_room(std::size_t units) {
  return 3 * units + 3;
}

// Converts `units` typed at a console, after what `state` kept of the last call, to UTF-8 in
// `bytes` (room for utf8_room(units.size())) and returns how many bytes it wrote. CR LF becomes
// LF, also when a read ends between the two; a surrogate pair split between two reads is
// joined, and a lone surrogate becomes U+FFFD. Ctrl+Z (U+001A) ends the input, as the C
// runtime's text mode ends it: nothing after it is converted, now or later.
std::size_t convert_to_utf8(std::u16string_view units, utf16_decoding& state, char* bytes);

// Ends the console's input: writes what `state` still kept to `bytes` (room for utf8_room(0)),
// returns how many bytes that was, and marks the input ended.
std::size_t finish_console_input(utf16_decoding& state, char* bytes);

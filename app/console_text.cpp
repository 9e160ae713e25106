#include "console_text.h"

#include "utf8_sequences.h"

namespace {

constexpr char32_t replacement_character = 0xFFFD;
constexpr char16_t ctrl_z = 0x1A;

bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// `code_point` (at most U+10FFFF, not a surrogate) in UTF-16; returns the end of what it wrote.
char16_t* put_utf16(char32_t code_point, char16_t* units) {
  if (code_point < 0x10000) {
    *units++ = static_cast<char16_t>(code_point);
    return units;
  }
  const char32_t above = code_point - 0x10000;  // 20 bits: 10 in each half of the pair
  *units++ = static_cast<char16_t>(0xD800 + (above >> 10));
  *units++ = static_cast<char16_t>(0xDC00 + (above & 0x3FF));
  return units;
}

// `code_point` (at most U+10FFFF) in UTF-8; returns the end of what it wrote.
char* put_utf8(char32_t code_point, char* bytes) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    *bytes++ = byte(code_point);
  } else if (code_point < 0x800) {
    *bytes++ = byte(0xC0 | (code_point >> 6));
    *bytes++ = byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *bytes++ = byte(0xE0 | (code_point >> 12));
    *bytes++ = byte(0x80 | ((code_point >> 6) & 0x3F));
    *bytes++ = byte(0x80 | (code_point & 0x3F));
  } else {
    *bytes++ = byte(0xF0 | (code_point >> 18));
    *bytes++ = byte(0x80 | ((code_point >> 12) & 0x3F));
    *bytes++ = byte(0x80 | ((code_point >> 6) & 0x3F));
    *bytes++ = byte(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

// Starts a sequence at `lead`, a byte of 80 to FF: how many continuation bytes follow and the
// range of the first. Returns false for a byte that starts nothing.
bool start_sequence(unsigned char lead, utf8_decoding& state) {
  const std::optional<utf8_lead> started = utf8_lead_of(lead);
  if (!started) {
    return false;
  }
  state.bytes_to_come = started->continuation_bytes;
  state.code_point = started->code_point_bits;
  state.lowest_next = started->lowest_second;
  state.highest_next = started->highest_second;
  return true;
}

}  // namespace

std::size_t convert_to_utf16(std::string_view bytes, utf8_decoding& state, char16_t* units) {
  char16_t* const first = units;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (state.bytes_to_come > 0) {
      if (byte >= state.lowest_next && byte <= state.highest_next) {
        state.code_point = (state.code_point << 6) | (byte & 0x3F);
        state.lowest_next = 0x80;
        state.highest_next = 0xBF;
        if (--state.bytes_to_come == 0) {
          units = put_utf16(state.code_point, units);
        }
        continue;
      }
      // The sequence broke off: what came of it is one U+FFFD, and this byte starts afresh.
      units = put_utf16(replacement_character, units);
      state.bytes_to_come = 0;
    }
    if (byte < 0x80) {
      *units++ = byte;
    } else if (!start_sequence(byte, state)) {
      units = put_utf16(replacement_character, units);
    }
  }
  return static_cast<std::size_t>(units - first);
}

std::size_t convert_to_utf8(std::u16string_view units, utf16_decoding& state, char* bytes) {
  char* const first = bytes;
  for (const char16_t unit : units) {
    if (state.ended) {
      break;
    }
    if (state.carriage_return) {
      state.carriage_return = false;
      if (unit != u'\n') {
        *bytes++ = '\r';
      }
    }
    if (state.high_surrogate != 0) {
      const char32_t high = state.high_surrogate;
      state.high_surrogate = 0;
      if (is_low_surrogate(unit)) {
        bytes = put_utf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), bytes);
        continue;
      }
      bytes = put_utf8(replacement_character, bytes);
    }
    if (unit == ctrl_z) {
      state.ended = true;
    } else if (unit == u'\r') {
      state.carriage_return = true;
    } else if (is_high_surrogate(unit)) {
      state.high_surrogate = unit;
    } else {
      bytes = put_utf8(is_low_surrogate(unit) ? replacement_character : char32_t{unit}, bytes);
    }
  }
  if (state.ended) {
    bytes += finish_console_input(state, bytes);
  }
  return static_cast<std::size_t>(bytes - first);
}

std::size_t finish_console_input(utf16_decoding& state, char* bytes) {
  char* const first = bytes;
  if (state.carriage_return) {
    *bytes++ = '\r';
  }
  if (state.high_surrogate != 0) {
    bytes = put_utf8(replacement_character, bytes);
  }
  state = {.ended = true};
  return static_cast<std::size_t>(bytes - first);
}

#pragma once

// The edges of UTF-8's narrowed ranges, both sides of each, for every reader of UTF-8 among the
// tests (the echo, the console's conversions): after E0, F0, ED and F4 the first continuation
// byte has a range narrower than 80..BF (Unicode's table 3-7), which keeps out overlong forms,
// the surrogates and code points beyond U+10FFFF. A range one byte too wide or too narrow on any
// side takes one of these for the other kind.

#include <string_view>

// In the unnamed namespace of each test file that includes it, where case_name.h's PrintTo
// names its cases.
namespace {

struct utf8_edge {
  const char* name;
  std::string_view bytes;
  // The character's UTF-16 units, typed out; empty where the bytes are not well-formed, and each
  // of them is then a piece that cannot be read.
  std::u16string_view units;
};

inline constexpr utf8_edge narrowed_range_edges[] = {
    // U+07FF in three bytes, the last overlong form after E0; U+0800, the first that is not.
    {"OverlongBelowE0A0", "\xE0\x9F\xBF", u""},
    {"FirstThreeByteCharacter", "\xE0\xA0\x80", u"\u0800"},
    // U+D7FF, the last before the surrogates; U+D800, the first of them.
    {"LastBeforeTheSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
    {"FirstSurrogate", "\xED\xA0\x80", u""},
    // U+FFFF in four bytes, the last overlong form after F0; U+10000, the first that is not.
    {"OverlongBelowF090", "\xF0\x8F\xBF\xBF", u""},
    {"FirstFourByteCharacter", "\xF0\x90\x80\x80", u"\xD800\xDC00"},
    // U+10FFFF, the last code point; what would be U+110000.
    {"LastCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    {"BeyondU10FFFF", "\xF4\x90\x80\x80", u""},
};

}  // namespace

// libFuzzer target over the dialogue's handling of its input: word reading, key building,
// count settling, the search and the result line. Every input is run through run_dialogue
// and the output is checked against a plain model of the rules, written here apart from the
// dialogue's own code: the words are split by the six whitespace bytes, the count answer is
// judged by the C library's strtoull, and the key is looked for with std::search.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "combining_marks.h"
#include "dialogue.h"
#include "expected_texts.h"
#include "pi_decimals.h"

#ifndef QELVARIS_FUZZ_DECIMALS
#define QELVARIS_FUZZ_DECIMALS 100000
#endif

namespace {

// Computed once at start-up: the fuzzer runs the search against the real decimals, not a
// made-up string, without paying for the computation on every input.
const std::string* all_decimals = nullptr;
std::vector<std::uint64_t> counts_asked;

std::string decimals_prefix(std::uint64_t count) {
  counts_asked.push_back(count);
  return all_decimals->substr(0, count);
}

[[noreturn]] void property_broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "property broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void require(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) {
    property_broken(what, detail);
  }
}

bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The first two whitespace-delimited words; missing ones are empty.
std::vector<std::string> first_two_words(const std::string& input) {
  std::vector<std::string> words(2);
  std::size_t at = 0;
  for (std::string& word : words) {
    while (at < input.size() && is_whitespace(input[at])) {
      ++at;
    }
    while (at < input.size() && !is_whitespace(input[at])) {
      word += input[at++];
    }
  }
  return words;
}

// How the rules settle a count answer: a count, or a refusal for one of two reasons.
struct settled {
  std::optional<std::uint64_t> count;  // none: refused
  bool beyond_64_bits = false;         // the reason of a refusal
};

settled expected_count(const std::string& answer) {
  if (answer.empty()) {
    return {10000};
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(answer.c_str(), &end, 10);
  if (end == answer.c_str()) {
    return {std::nullopt, false};
  }
  if (errno == ERANGE) {
    return {std::nullopt, true};
  }
  if (value < 100) {
    return {100};
  }
  return {value > 100000 ? 100000 : value};
}

// ---------------------------------------------------------------------------------------------
// The echo of a refused answer, modelled from the rules

// The well-formed UTF-8 byte sequences, one row per first-byte range (the Unicode standard's
// table 3-7): each byte of a sequence must lie in its row's range for that place.
struct utf8_row {
  unsigned char low[4];
  unsigned char high[4];
  std::size_t length;
};
constexpr utf8_row well_formed[] = {
    {{0x00}, {0x7F}, 1},
    {{0xC2, 0x80}, {0xDF, 0xBF}, 2},
    {{0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}, 3},
    {{0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}, 3},
    {{0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}, 3},
    {{0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}, 3},
    {{0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}, 4},
    {{0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}, 4},
    {{0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}, 4},
};

// The well-formed character at `at`, as its code point and length; length 0 if there is none.
std::pair<char32_t, std::size_t> character_at(const std::string& text, std::size_t at) {
  for (const utf8_row& row : well_formed) {
    if (at + row.length > text.size()) {
      continue;
    }
    bool fits = true;
    char32_t point = 0;
    for (std::size_t i = 0; i < row.length; ++i) {
      const auto byte = static_cast<unsigned char>(text[at + i]);
      fits = fits && byte >= row.low[i] && byte <= row.high[i];
      point = i == 0 ? byte & (0xFF >> (row.length == 1 ? 1 : row.length + 1))
                     : point << 6 | (byte & 0x3F);
    }
    if (fits) {
      return {point, row.length};
    }
  }
  return {0, 0};
}

// Every code point the echo shows escaped: controls, the backslash and the double quote, the
// default-ignorable code points, the line and paragraph separators and the interlinear
// annotation characters.
constexpr std::pair<char32_t, char32_t> always_escaped[] = {
    {0x00, 0x1F},       {'"', '"'},       {'\\', '\\'},     {0x7F, 0x9F},       {0xAD, 0xAD},
    {0x34F, 0x34F},     {0x61C, 0x61C},   {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180B, 0x180F},
    {0x200B, 0x200F},   {0x2028, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};
// The marks (general category M), escaped where nothing they could belong to stands before
// them: at the start of the echo, or right after an escaped piece. The table is data from the
// Unicode Character Database (tools/combining_marks.py), not the echo's logic.
const auto& escaped_first = combining_marks;

template <std::size_t size>
bool listed(char32_t point, const std::pair<char32_t, char32_t> (&ranges)[size]) {
  for (const auto& [first, last] : ranges) {
    if (point >= first && point <= last) {
      return true;
    }
  }
  return false;
}

// The answer's first 64 bytes at most, cut before a character that would cross them, each
// character shown as it is or as \xHH escapes of its bytes; "…" if anything was left out.
std::string expected_echo(const std::string& answer) {
  std::string echo;
  std::size_t at = 0;
  bool previous_escaped = false;
  while (at < answer.size()) {
    const auto [point, length] = character_at(answer, at);
    const std::size_t taken = length == 0 ? 1 : length;
    if (at + taken > 64) {
      break;
    }
    const bool escaped = length == 0 || listed(point, always_escaped) ||
                         ((at == 0 || previous_escaped) && listed(point, escaped_first));
    previous_escaped = escaped;
    for (std::size_t i = at; i < at + taken; ++i) {
      if (escaped) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(answer[i]));
        echo += hex;
      } else {
        echo += answer[i];
      }
    }
    at += taken;
  }
  return at < answer.size() ? echo + "…" : echo;
}

std::string expected_refusal(const std::string& answer, bool beyond_64_bits) {
  const std::string echo = expected_echo(answer);
  return beyond_64_bits ? count_beyond_64_bits_line(echo) : refused_count_line(echo);
}

std::string without_slashes(const std::string& word) {
  std::string key;
  for (const char c : word) {
    if (c != '/') {
      key += c;
    }
  }
  return key;
}

std::string expected_result(const std::string& key, std::uint64_t count) {
  // Below the full 100000 (a development build) the source hands out what it has.
  const std::size_t searched = std::min<std::size_t>(count, all_decimals->size());
  const auto end = all_decimals->begin() + static_cast<std::ptrdiff_t>(searched);
  const auto match = std::search(all_decimals->begin(), end, key.begin(), key.end());
  if (match == end && !key.empty()) {
    return not_found;
  }
  return found_at(static_cast<std::size_t>(match - all_decimals->begin() + 1));
}

// Lead bytes announce how many continuation bytes follow, and continuation bytes appear only
// there. Coarser than full validation, but no stray or raw invalid byte gets through.
bool is_utf8_structured(const std::string& text) {
  std::size_t pending = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool continuation = (byte & 0xC0) == 0x80;
    if (pending > 0) {
      if (!continuation) {
        return false;
      }
      --pending;
    } else if (continuation || byte >= 0xF8) {
      return false;
    } else {
      pending = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    }
  }
  return pending == 0;
}

// The invisible characters that reorder a terminal line or break it, in UTF-8: U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069, U+2028 and U+2029.
const char* const line_reordering[] = {
    "\xD8\x9C",     "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA", "\xE2\x80\xAB",
    "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7",
    "\xE2\x81\xA8", "\xE2\x81\xA9", "\xE2\x80\xA8", "\xE2\x80\xA9"};

// The explanation of a rejected answer is safe to show on a terminal: one line, no control
// character (C0, DEL or C1 in its UTF-8 form) and nothing that reorders the line,
// well-structured UTF-8, and short however long the answer was.
void require_safe_explanation(const std::string& line) {
  require(!line.empty() && line.back() == '\n', "the explanation is one line", line);
  const std::string body = line.substr(0, line.size() - 1);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto byte = static_cast<unsigned char>(body[i]);
    require(byte >= 0x20 && byte != 0x7F, "no control byte reaches the terminal", line);
    const bool c1 =
        byte == 0xC2 && i + 1 < body.size() && static_cast<unsigned char>(body[i + 1]) < 0xA0;
    require(!c1, "no C1 control reaches the terminal", line);
  }
  require(is_utf8_structured(body), "the explanation is UTF-8", line);
  for (const char* character : line_reordering) {
    require(body.find(character) == std::string::npos, "nothing reorders the terminal line", line);
  }
  require(line.size() < 400, "the echo of the answer is cut short", line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const std::string decimals = pi_decimals(QELVARIS_FUZZ_DECIMALS);
  all_decimals = &decimals;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  counts_asked.clear();
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_dialogue(in, out, err, decimals_prefix);

  const std::string got = out.str();
  require(got.compare(0, prompts.size(), prompts) == 0, "output starts with title and prompts",
          got);

  const std::vector<std::string> words = first_two_words(input);
  const settled settled_count = expected_count(words[1]);
  const std::optional<std::uint64_t> count = settled_count.count;
  if (!count) {
    require(status == 1, "a rejected count answer ends with status 1");
    require(got == prompts, "a rejected count answer writes nothing after the prompts", got);
    require(counts_asked.empty(), "a rejected count answer computes nothing");
    require_safe_explanation(err.str());
    const std::string want = expected_refusal(words[1], settled_count.beyond_64_bits);
    require(err.str() == want, "the refusal echoes the answer and gives its reason",
            err.str() + "--- wanted ---\n" + want);
    return 0;
  }
  require(status == 0, "a run with a result line ends with status 0");
  require(err.str().empty(), "a run with a result line writes nothing to standard error",
          err.str());
  require(counts_asked.size() == 1 && counts_asked[0] == *count,
          "the decimals are computed once, for the settled count");
  require(*count >= 100 && *count <= 100000, "the count lies in 100..100000");
  const std::string want =
      prompts + progress(*count) + expected_result(without_slashes(words[0]), *count);
  require(got == want, "the output is prompts, progress line and the right result line",
          got + "\n--- wanted ---\n" + want);
  return 0;
}

#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// The whole conversation of one run: title, two questions, progress line, one answer.
// Each step is a function of its own so that it can be tested without a process.

inline constexpr std::uint64_t default_count = 10000;
inline constexpr std::uint64_t min_count = 100;
inline constexpr std::uint64_t max_count = 100000;

// Exit statuses other than 0: a rejected count answer, and a computation that ran out of
// memory.
inline constexpr int rejected_count_status = 1;
inline constexpr int out_of_memory_status = 2;

// Computes the first `count` decimals of pi; the dialogue calls it once per run.
using decimals_source = std::string (*)(std::uint64_t count);

// Reads one word: skips space, tab, line feed, carriage return, vertical tab and form feed,
// then takes bytes up to the next of those or the end of input. Bytes of 0x80 and above are
// never whitespace. Returns "" when input ends before a word begins.
std::string read_word(std::istream& in);

// The birthday answer with every '/' byte removed; nothing else is checked or changed.
std::string search_key(std::string_view birthday);

// "" gives the default; otherwise the answer is converted by std::stoull in base 10 (throwing
// std::invalid_argument or std::out_of_range as it does) and clamped to min_count..max_count.
std::uint64_t settle_count(const std::string& answer);

// Index of the first occurrence of `key` lying wholly inside `decimals`; "" is found at 0.
std::optional<std::size_t> find_key(std::string_view decimals, std::string_view key);

// The result line, line feed included.
std::string result_line(std::optional<std::size_t> match);

// The line written to standard error when the count answer is rejected, line feed included.
// `reason_is_range` tells a value beyond 64 bits from an answer with no number at all.
std::string rejected_count_line(std::string_view answer, bool reason_is_range);

// Runs the dialogue over the given streams. Returns the exit status: 0 after a result line,
// rejected_count_status when the count answer is rejected (then nothing is computed), and
// out_of_memory_status when the computation or the search throws std::bad_alloc (then the
// progress line is the last line on `out`, and `err` gets one line that says so).
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, decimals_source compute);

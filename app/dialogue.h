#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// The whole conversation of one run: title, two questions, progress line, one answer.
// Each step is a function of its own so that it can be tested without a process.
//
// The streams' buffers are used directly. A buffer reports a read or a write that failed by
// throwing std::system_error with the system's reason (the program's own buffers do, see
// standard_streams.h); an output buffer that accepts fewer bytes than it is given, or whose
// sync fails, has failed too, for a reason it does not say. The end of input is not a failure.

inline constexpr std::uint64_t default_count = 10000;
inline constexpr std::uint64_t min_count = 100;
inline constexpr std::uint64_t max_count = 100000;

// Exit statuses other than 0.
inline constexpr int rejected_count_status = 1;  // the count answer is not a number, or too big
inline constexpr int out_of_memory_status = 2;   // memory ran out, in the computation or elsewhere
inline constexpr int input_failed_status = 3;    // standard input could not be read
inline constexpr int output_failed_status = 4;   // standard output could not be written
// Standard output's reader went away (a broken pipe). It is the status a shell shows for a
// program that SIGPIPE ended, so that scripts which already allow for that allow for this; but
// the program ends by itself, quietly, and not by the signal.
inline constexpr int reader_gone_status = 141;

// Computes the first `count` decimals of pi; the dialogue calls it once per run.
using decimals_source = std::string (*)(std::uint64_t count);

// Thrown by the reading functions when standard input could not be read, with the reason: the
// stream's buffer threw, or the stream has no buffer at all.
class read_failure : public std::system_error {
 public:
  using std::system_error::system_error;
};

// No count is larger than max_count, so no key longer than that is ever found: a key is kept up
// to one byte beyond, and whatever follows changes nothing.
inline constexpr std::size_t longest_key = max_count + 1;

// Reads the birthday answer and returns its search key. The answer is one word: space, tab, line
// feed, carriage return, vertical tab and form feed are skipped, then the bytes up to the next of
// those or the end of input are taken (bytes of 0x80 and above are never whitespace). Every '/' is
// left out and nothing else is checked or changed; the key is cut after longest_key bytes. Returns
// "" when input ends before a word begins, and for every read after the end of input.
std::string read_search_key(std::istream& in);

// What is kept of the count answer, however long the word: enough to settle the count exactly as
// the whole word would, and enough of its start to echo it.
struct count_answer {
  bool given = false;  // a word was read
  // What std::stoull reads of the word: an optional sign, then its digits, up to the first other
  // byte. A run of leading zeros is kept as one zero, and the digits after it are cut after
  // enough of them to exceed 64 bits, which they then do whatever follows.
  std::string number;
  // The word's first bytes, enough to echo it cut short the way the whole word would be.
  std::string head;
};

// Reads the count answer, one word by the rules of read_search_key.
count_answer read_count_answer(std::istream& in);

// No answer gives the default; otherwise the answer is converted by std::stoull in base 10
// (throwing std::invalid_argument or std::out_of_range as it does) and clamped to
// min_count..max_count.
std::uint64_t settle_count(const count_answer& answer);

// Index of the first occurrence of `key` lying wholly inside `decimals`; "" is found at 0.
std::optional<std::size_t> find_key(std::string_view decimals, std::string_view key);

// The result line, line feed included.
std::string result_line(std::optional<std::size_t> match);

// The line written to standard error when the count answer is rejected, line feed included.
// `reason_is_range` tells a value beyond 64 bits from an answer with no number at all.
std::string rejected_count_line(const count_answer& answer, bool reason_is_range);

// Runs the dialogue over the given streams and returns the exit status. 0 follows a result line
// that reached `out`. Every other end writes one line to `err`, handed to its buffer in one
// sputn() of at most 512 bytes (a long reason is cut to fit), and computes nothing more. Nothing
// written to `err` throws, and its failures are ignored: the status still tells.
// - rejected_count_status: the count answer is rejected; nothing is computed.
// - out_of_memory_status: std::bad_alloc, in the computation (then the progress line is the last
//   line on `out`) or anywhere else; the line is written without allocating.
// - input_failed_status: a read failed; nothing is computed and no result line is written.
// - output_failed_status: a write to `out` failed; the run ends at once.
// - reader_gone_status: `out`'s reader went away (std::errc::broken_pipe); no line at all.
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, decimals_source compute);

// Writes the line for memory that ran out outside the computation to `err`, without allocating,
// and returns out_of_memory_status.
int report_out_of_memory(std::ostream& err);

#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "answers.h"
#include "pi_decimals.h"

// The whole conversation of one run: title, two questions, progress line, one answer.
// Each step is a function of its own so that it can be tested without a process.
//
// The streams' buffers are used directly. A buffer reports a read or a write that failed by
// throwing std::system_error with the system's reason (the program's own buffers do, see
// standard_streams.h); an output buffer that accepts fewer bytes than it is given, or whose
// sync fails, has failed too, for a reason it does not say. The end of input is not a failure.

// Exit statuses other than 0.
inline constexpr int rejected_count_status = 1;  // the count answer is not a number, or too big
inline constexpr int out_of_memory_status = 2;   // memory ran out, in the computation or elsewhere
inline constexpr int input_failed_status = 3;    // standard input could not be read
inline constexpr int output_failed_status = 4;   // standard output could not be written
// Standard output's reader went away (a broken pipe). It is the status a shell shows for a
// program that SIGPIPE ended, so that scripts which already allow for that allow for this; but
// the program ends by itself, quietly, and not by the signal.
inline constexpr int reader_gone_status = 141;

// Index of the first occurrence of `key` lying wholly inside `decimals`; "" is found at 0.
std::optional<std::size_t> find_key(std::string_view decimals, std::string_view key);

// The result line, line feed included.
std::string result_line(std::optional<std::size_t> match);

// The line written to standard error when the count answer is rejected, line feed included.
// `reason_is_range` tells a value beyond 64 bits from an answer with no number at all.
std::string rejected_count_line(const count_answer& answer, bool reason_is_range);

// Runs the dialogue over the given streams, computing the decimals once with `decimals_of`, and
// returns the exit status. 0 follows a result line that reached `out`. Every other end writes one
// line to `err`, handed to its buffer in one sputn() of at most 512 bytes (a long reason is cut to
// fit), and computes nothing more. Nothing written to `err` throws, and its failures are ignored:
// the status still tells.
// - rejected_count_status: the count answer is rejected; nothing is computed.
// - out_of_memory_status: std::bad_alloc, in the computation (then the progress line is the last
//   line on `out`) or anywhere else; the line is written without allocating.
// - input_failed_status: a read failed; nothing is computed and no result line is written.
// - output_failed_status: a write to `out` failed; the run ends at once.
// - reader_gone_status: `out`'s reader went away (std::errc::broken_pipe); no line at all.
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err,
                 decimals_source decimals_of);

// Waits for a key press; the program's own is wait_for_a_key (console_window.h).
using key_wait = void (*)();

// Ends a run whose console window closes with the program: asks on `out` for a key to close
// the window and calls `wait`, so that the last lines stay on screen until they have been read.
// A request that cannot be written is not waited on, and changes nothing of the run's status.
void keep_window_until_a_key(std::ostream& out, key_wait wait);

// Writes the line for memory that ran out outside the computation to `err`, without allocating,
// and returns out_of_memory_status.
int report_out_of_memory(std::ostream& err);

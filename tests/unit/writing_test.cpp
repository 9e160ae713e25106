// The one-line failures on standard error (writing.cpp): each handed over whole, in one call,
// cut to fit.
#include "writing.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "case_name.h"
#include "dialogue.h"
#include "dialogue_run.h"
#include "expected_texts.h"

namespace {

// An error stream that keeps apart the bytes of each call that hands it any. The program's own
// writes each call to the system at once: a line handed over in pieces would reach a shared
// standard error in pieces, torn by the lines of other processes.
class piecewise_error : public std::streambuf {
 public:
  std::vector<std::string> pieces;

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize size) override {
    pieces.emplace_back(bytes, static_cast<std::size_t>(size));
    return size;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pieces.emplace_back(1, traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }
};

// A reason far longer than a line may be: 400 two-byte characters.
class verbose_category : public std::error_category {
 public:
  const char* name() const noexcept override { return "verbose"; }
  std::string message(int) const override { return repeated("\u00E9", 400); }
};

const verbose_category verbose;

struct error_line_case {
  const char* name;
  std::string input;
  std::optional<std::error_code> read_fails;  // the reason of a read that fails at once
  bool output_fails;
  decimals_source decimals_of;
  std::string line;
};

class ErrorLine : public testing::TestWithParam<error_line_case> {};

// Every line on standard error is handed over whole, in one call, and a reason too long for a
// line is cut between two characters, so that the line still ends as it should.
TEST_P(ErrorLine, IsHandedOverInOneCall) {
  const error_line_case& c = GetParam();
  std::istringstream answers(c.input);
  failing_input unreadable("", c.read_fails.value_or(std::error_code()));
  std::istream in(c.read_fails ? static_cast<std::streambuf*>(&unreadable) : answers.rdbuf());
  full_output full;
  std::ostringstream written;
  std::ostream out(c.output_fails ? static_cast<std::streambuf*>(&full) : written.rdbuf());
  piecewise_error error;
  std::ostream err(&error);
  run_dialogue(in, out, err, c.decimals_of);
  EXPECT_EQ(error.pieces, std::vector<std::string>{c.line});
}

// 512 bytes at most: 38 before the reason and 7 after it leave room for 233 of its characters.
const std::string cut_reason = repeated("\u00E9", 233);

INSTANTIATE_TEST_SUITE_P(
    Lines, ErrorLine,
    testing::Values(
        error_line_case{
            "NotANumber", "1 abc", {}, false, reference_prefix, refused_count_line("abc")},
        error_line_case{"OutOfRange",
                        "1 99999999999999999999",
                        {},
                        false,
                        reference_prefix,
                        count_beyond_64_bits_line("99999999999999999999")},
        error_line_case{
            "OutOfMemory", "1 100", {}, false, out_of_memory_source, out_of_memory(100)},
        error_line_case{"ReadFailed", "", std::error_code(EIO, std::generic_category()), false,
                        reference_prefix, read_failed},
        error_line_case{"WriteFailed",
                        "1 100",
                        {},
                        true,
                        reference_prefix,
                        cannot_write_output + "设备上没有空间）。\n"},
        error_line_case{"ReasonCutToFit", "", std::error_code(1, verbose), false, reference_prefix,
                        cannot_read_input + cut_reason + "）。\n"}),
    case_name());

}  // namespace

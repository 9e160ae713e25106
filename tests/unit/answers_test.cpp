// The reading of the two answers (answers.cpp): directly, and through the dialogue for words
// far longer than memory could hold.
#include "answers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dialogue_run.h"
#include "expected_texts.h"

namespace {

TEST(ReadAnswers, LeaveTheRestForTheNextRead) {
  std::istringstream in("  first second\nthird");
  EXPECT_EQ(read_search_key(in), "first");
  EXPECT_EQ(in.peek(), ' ');
  EXPECT_EQ(read_count_answer(in).head, "second");
  EXPECT_EQ(read_search_key(in), "third");
  EXPECT_EQ(read_search_key(in), "");
  EXPECT_FALSE(read_count_answer(in).given);
}

TEST(ReadAnswers, KeyKeepsEveryNonWhitespaceByteButTheSlash) {
  const std::string word = std::string("a\0b\x80\xFF/\xC2\xA0\x1b", 9);
  std::istringstream in(word + "\n");
  EXPECT_EQ(read_search_key(in), std::string("a\0b\x80\xFF\xC2\xA0\x1b", 8));
}

// What is kept of the count answer for its conversion: a sign only as its first byte, and
// nothing after the first byte that does not belong to the number, however many follow. Each
// of these converts as its whole word would, and so would a sign taken anywhere: only the kept
// text tells that it stays bounded.
TEST(ReadAnswers, CountKeepsASignOnlyFirst) {
  struct kept_case {
    std::string word;
    std::string number_text;
  };
  const kept_case cases[] = {
      {"5-3", "5"},
      {"--5", "-"},
      {"+-5", "+"},
      {"-000", "-0"},
      {"00", "0"},
      {"+" + repeated("-+", 500'000), "+"},
      {"7" + repeated("+-", 500'000), "7"},
  };
  for (const kept_case& c : cases) {
    SCOPED_TRACE(c.word.substr(0, 20));
    std::istringstream in(c.word);
    EXPECT_EQ(read_count_answer(in).number_text, c.number_text);
  }
}

// A terminal can deliver more input after an end-of-input mark; the dialogue must not take it.
TEST(ReadAnswers, EndOfInputIsFinal) {
  std::stringstream in;
  EXPECT_EQ(read_search_key(in), "");
  in.rdbuf()->sputn("later", 5);
  EXPECT_EQ(read_search_key(in), "");
  EXPECT_FALSE(read_count_answer(in).given);
}

// Serves runs of bytes, however long, from a small buffer: an input far larger than anything
// the test could hold, as a file or a pipe would give it.
class generated_input : public std::streambuf {
 public:
  struct run {
    std::string bytes;
    std::size_t times;
  };
  explicit generated_input(std::vector<run> runs) : runs_(std::move(runs)) {}

 protected:
  int_type underflow() override {
    while (run_ < runs_.size() && left_of_run() == 0) {
      ++run_;
      served_ = 0;
    }
    if (run_ == runs_.size()) {
      return traits_type::eof();
    }
    const run& r = runs_[run_];
    chunk_.clear();
    while (chunk_.size() < chunk_size && served_ < r.times) {
      chunk_ += r.bytes;
      ++served_;
    }
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  static constexpr std::size_t chunk_size = 1 << 16;
  std::size_t left_of_run() const { return runs_[run_].times - served_; }

  std::vector<run> runs_;
  std::size_t run_ = 0;
  std::size_t served_ = 0;
  std::string chunk_;
};

constexpr std::size_t hundred_million = 100'000'000;

struct huge_answer_case {
  const char* name;
  std::vector<generated_input::run> input;
  std::string after_prompts;
  std::string err;
  int status;
};

class HugeAnswer : public testing::TestWithParam<huge_answer_case> {};

// Stands for the 100000 reference decimals in a case: they are read when the test runs.
const std::string every_decimal = "(every decimal)";

// However long a word, the answer is the one its every byte gives.
TEST_P(HugeAnswer, GivesTheAnswerOfTheWholeWord) {
  const huge_answer_case& c = GetParam();
  counts_asked.clear();
  std::vector<generated_input::run> runs = c.input;
  for (generated_input::run& r : runs) {
    if (r.bytes == every_decimal) {
      r.bytes = reference_decimals();
    }
  }
  generated_input buffer(runs);
  std::istream in(&buffer);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_dialogue(in, out, err, reference_prefix), c.status);
  EXPECT_EQ(out.str(), prompts + c.after_prompts);
  EXPECT_EQ(err.str(), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Words, HugeAnswer,
    testing::Values(
        huge_answer_case{"SlashesInsideBirthday",
                         {{"1953/", 1}, {"/", hundred_million}, {"09/21 424", 1}},
                         progress(424) + found_at(417),
                         "",
                         0},
        huge_answer_case{"LeadingZerosBeforeCount",
                         {{"0679 +", 1}, {"0", hundred_million}, {"100", 1}},
                         progress(100) + found_at(97),
                         "",
                         0},
        huge_answer_case{"OnlyZerosAsCount",
                         {{"1 -", 1}, {"0", hundred_million}},
                         progress(100) + found_at(1),
                         "",
                         0},
        huge_answer_case{"LeadingZerosBeforeLargestValue",
                         {{"1 ", 1}, {"0", hundred_million}, {"18446744073709551615", 1}},
                         progress(100000) + found_at(1),
                         "",
                         0},
        huge_answer_case{
            "LeadingZerosBeforeTwoToThe64",
            {{"1 ", 1}, {"0", hundred_million}, {"18446744073709551616", 1}},
            "",
            "qelvaris：搜索位数 \"" + std::string(64, '0') + "…\" 太大，超出了可以表示的范围。\n",
            1},
        huge_answer_case{
            "ManyDigitsAfterOne",
            {{"1 1", 1}, {"0", hundred_million}},
            "",
            "qelvaris：搜索位数 \"1" + std::string(63, '0') + "…\" 太大，超出了可以表示的范围。\n",
            1},
        huge_answer_case{"DigitsAfterTheNumberIgnored",
                         {{"1 500x", 1}, {"9", hundred_million}},
                         progress(500) + found_at(1),
                         "",
                         0},
        // The key's length decides what it can match: every decimal as the key, slashes and
        // all, is found at 1; one byte more, however many follow, is found nowhere.
        huge_answer_case{"AllDecimalsAsKey",
                         {{every_decimal, 1}, {"/", hundred_million}, {" 100000", 1}},
                         progress(100000) + found_at(1),
                         "",
                         0},
        huge_answer_case{"OneByteMoreThanAllDecimals",
                         {{every_decimal, 1}, {"/", hundred_million}, {"5 100000", 1}},
                         progress(100000) + not_found,
                         "",
                         0},
        huge_answer_case{"HundredMillionBytesMoreThanAllDecimals",
                         {{every_decimal, 1}, {"5", hundred_million}, {" 100000", 1}},
                         progress(100000) + not_found,
                         "",
                         0}),
    case_name());

}  // namespace

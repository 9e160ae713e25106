// Drives the real executable through pipes, as a terminal or a script would.
#include <gtest/gtest.h>

#include "child_process.h"

namespace {

const std::string title_and_birthday_prompt = "Qelvaris\n生日 yyyy/mm/dd：";
const std::string count_prompt = "搜索位数（默认 10000）：";

TEST(Executable, BirthdayThenEndOfInput) {
  const finished f = run_with_input("1953/09/21\n");
  EXPECT_EQ(f.out, title_and_birthday_prompt + count_prompt +
                       "计算中：10000 位...\n找到了！位于 π 小数点后第 417 位。\n");
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
}

TEST(Executable, NotFound) {
  const finished f = run_with_input("1990-01-02 50\n");
  EXPECT_EQ(f.out, title_and_birthday_prompt + count_prompt +
                       "计算中：100 位...\n这次还没找到，但你依然是独一无二的数字。\n");
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
}

TEST(Executable, NotFoundAtTheLargestCount) {
  const finished f = run_with_input("1990-01-02 99999999\n");
  EXPECT_EQ(f.out, title_and_birthday_prompt + count_prompt +
                       "计算中：100000 位...\n这次还没找到，但你依然是独一无二的数字。\n");
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
}

TEST(Executable, RejectedCountExitsWithOneAndComputesNothing) {
  const finished f = run_with_input("1953/09/21\nabc\n");
  EXPECT_EQ(f.out, title_and_birthday_prompt + count_prompt);
  EXPECT_EQ(f.err, "qelvaris：搜索位数 \"abc\" 不是数字。\n");
  EXPECT_EQ(f.status, 1);
}

TEST(Executable, OutOfRangeCountExitsWithOne) {
  const finished f = run_with_input("1953/09/21\n99999999999999999999\n");
  EXPECT_EQ(f.out, title_and_birthday_prompt + count_prompt);
  EXPECT_EQ(f.err, "qelvaris：搜索位数 \"99999999999999999999\" 太大，超出了可以表示的范围。\n");
  EXPECT_EQ(f.status, 1);
}

// Each prompt must reach the pipe while the program waits for its answer: the answer is sent
// only once the prompt has been read, so a missing flush leaves both sides waiting and fails.
TEST(Executable, EachPromptArrivesBeforeItsAnswer) {
  child c = spawn();
  std::string out;
  ASSERT_TRUE(read_until(c, out, title_and_birthday_prompt, std::chrono::seconds(20)))
      << "birthday prompt not flushed; got: " << out;
  send(c, "0679\n");
  ASSERT_TRUE(read_until(c, out, count_prompt, std::chrono::seconds(20)))
      << "count prompt not flushed; got: " << out;
  send(c, "100\n");
  const finished f = finish(c, out);
  EXPECT_EQ(f.out, title_and_birthday_prompt + count_prompt +
                       "计算中：100 位...\n找到了！位于 π 小数点后第 97 位。\n");
  EXPECT_EQ(f.status, 0);
}

}  // namespace

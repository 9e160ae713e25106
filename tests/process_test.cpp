// Drives the real executable through pipes, as a terminal or a script would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The program under test; QELVARIS_EXE in the environment overrides the one built beside us.
std::string executable() {
  const char* path = std::getenv("QELVARIS_EXE");
  return path != nullptr && *path != '\0' ? path : QELVARIS_EXE;
}

struct child {
  pid_t pid = -1;
  int in = -1;   // the child's standard input
  int out = -1;  // its standard output
  int err = -1;  // its standard error
};

child spawn() {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      close(fd);
    }
    const std::string path = executable();
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

void send(child& c, const std::string& bytes) {
  ASSERT_EQ(write(c.in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void close_input(child& c) {
  close(c.in);
  c.in = -1;
}

// Reads from `fd` until `collected` ends with `wanted`, the pipe closes or the time runs out.
// Returns true if `wanted` arrived.
bool read_until(int fd, std::string& collected, const std::string& wanted,
                std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (collected.size() < wanted.size() ||
         collected.compare(collected.size() - wanted.size(), wanted.size(), wanted) != 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    collected.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

struct finished {
  int status;
  std::string out;
  std::string err;
};

// Reads both output pipes to their end, then reaps the child.
finished finish(child& c, std::string out = {}) {
  if (c.in >= 0) {
    close_input(c);
  }
  std::string err;
  std::vector<pollfd> open{{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
  while (!open.empty()) {
    if (poll(open.data(), open.size(), 60000) <= 0) {
      ADD_FAILURE() << "the program did not finish";
      kill(c.pid, SIGKILL);
      break;
    }
    for (auto it = open.begin(); it != open.end();) {
      char buffer[4096];
      const ssize_t got = it->revents != 0 ? read(it->fd, buffer, sizeof buffer) : -2;
      if (got > 0) {
        (it->fd == c.out ? out : err).append(buffer, static_cast<std::size_t>(got));
      }
      if (got == 0 || got == -1) {
        close(it->fd);
        it = open.erase(it);
      } else {
        ++it;
      }
    }
  }
  int status = 0;
  waitpid(c.pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out, err};
}

finished run_with_input(const std::string& input) {
  child c = spawn();
  send(c, input);
  return finish(c);
}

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
  ASSERT_TRUE(read_until(c.out, out, title_and_birthday_prompt, std::chrono::seconds(20)))
      << "birthday prompt not flushed; got: " << out;
  send(c, "0679\n");
  ASSERT_TRUE(read_until(c.out, out, count_prompt, std::chrono::seconds(20)))
      << "count prompt not flushed; got: " << out;
  send(c, "100\n");
  const finished f = finish(c, out);
  EXPECT_EQ(f.out, title_and_birthday_prompt + count_prompt +
                       "计算中：100 位...\n找到了！位于 π 小数点后第 97 位。\n");
  EXPECT_EQ(f.status, 0);
}

}  // namespace

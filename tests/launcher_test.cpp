// The Windows launcher, "Start Qelvaris.cmd", run by Wine's cmd as a double click runs it: from
// the folder it was unpacked into, beside qelvaris.exe. The folder's name holds a space and
// Chinese characters, as a Windows user's download folder may ("下载" on Chinese Windows).
// Also alone, in a folder without qelvaris.exe, where Explorer puts it when it is
// double-clicked inside a zip that was not unpacked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "expected_texts.h"

namespace {

const std::string folder = QELVARIS_LAUNCHER_DIR;
const std::string alone_folder = QELVARIS_LAUNCHER_ALONE_DIR;
const std::string launcher_name = "Start Qelvaris.cmd";

std::string without_trailing_line_break(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// The path under which Wine's programs see a file of this machine.
std::string windows_path(const std::string& path) {
  const finished f = run_with_input("", {.command = {QELVARIS_WINE, "winepath", "-w", path}});
  EXPECT_EQ(f.status, 0) << "winepath failed: " << f.err;
  return without_trailing_line_break(f.out);
}

// `wine cmd /c <script>`, the script being in `dir`.
std::vector<std::string> cmd_running(const std::string& dir, const std::string& script) {
  return {QELVARIS_WINE, "cmd", "/c", windows_path(dir + "/" + script)};
}

std::string starting(const std::string& text, std::size_t size) {
  return text.substr(0, size);
}

struct launcher_case {
  const char* name;
  std::string input;
  std::string out_after_prompts;
  std::string err;
  int status;
};

void PrintTo(const launcher_case& c, std::ostream* os) {
  *os << c.name;
}

class Launcher : public testing::TestWithParam<launcher_case> {};

// The answers come through the launcher to the program, its texts and its status come back
// unchanged. After them come an empty line and the prompt of `pause`, in the system's
// language, which the end of input answers.
TEST_P(Launcher, CarriesTheDialogueToItsEnd) {
  const launcher_case& c = GetParam();
  const finished f = run_with_input(c.input, {.command = cmd_running(folder, launcher_name)});
  const std::string dialogue = as_written(prompts + c.out_after_prompts);
  EXPECT_EQ(starting(f.out, dialogue.size()), dialogue);
  EXPECT_EQ(f.err, as_written(c.err));
  EXPECT_EQ(f.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Launcher,
    testing::Values(launcher_case{"FoundWithTheDefaultCount", "1953/09/21\n\n",
                                  progress(10000) + found_at(417), "", 0},
                    launcher_case{"RejectedCountKeepsItsStatus", "1953/09/21 abc\n", "",
                                  "qelvaris：搜索位数 \"abc\" 不是数字。\n", 1}),
    [](const testing::TestParamInfo<launcher_case>& info) { return info.param.name; });

// Whether the process has ended; it is left to be reaped by finish.
bool has_ended(const child& c) {
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG | WNOWAIT);
  return info.si_pid != 0;
}

// A window opened by a double click closes as soon as its script ends: without a wait for a
// key, its last lines would vanish the moment they are written. `c` has written them: it must
// still be running seconds later, and then a key (Enter) is pressed.
void expect_waiting_for_a_key(child& c) {
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const bool ended_unasked = has_ended(c);
  EXPECT_FALSE(ended_unasked) << "the launcher ended without waiting for a key";
  if (!ended_unasked) {
    send(c, "\n");
  }
}

TEST(LauncherWindow, StaysUntilAKeyIsPressed) {
  child c = spawn({.command = cmd_running(folder, launcher_name)});
  // Both answers, and standard input stays open: the program needs no end of input.
  send(c, "0679 100\n");
  std::string out;
  const std::string result = as_written(found_at(97));
  ASSERT_TRUE(read_until_holding(c, out, result, std::chrono::seconds(60))) << out;
  expect_waiting_for_a_key(c);
  const finished f = finish(c, out);
  EXPECT_EQ(f.status, 0);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The launcher switches its window to UTF-8 for the run and back to the code page it found.
// Wine gives cmd a console, and so code pages, only on a terminal, where a script sets code
// page 850, runs the launcher with its input and output on files, and notes the code page
// afterwards.
TEST(LauncherWindow, GetsBackTheCodePageItHad) {
  write_file(folder + "/answers.txt", "0679 100\r\n");
  write_file(folder + "/transcript.txt", "");
  write_file(folder + "/code-page-after.txt", "");
  write_file(folder + "/code-page-check.cmd",
             "@echo off\r\n"
             "chcp 850 >nul\r\n"
             "call \"%~dp0Start Qelvaris.cmd\" <\"%~dp0answers.txt\" >\"%~dp0transcript.txt\"\r\n"
             "chcp >\"%~dp0code-page-after.txt\"\r\n");
  child c = spawn_on_terminal(cmd_running(folder, "code-page-check.cmd"));
  const finished f = finish(c);
  EXPECT_EQ(f.status, 0) << f.out;
  const std::string dialogue = as_written(prompts + progress(100) + found_at(97));
  EXPECT_EQ(starting(file_text(folder + "/transcript.txt"), dialogue.size()), dialogue);
  // "Active code page: 850", in the system's language.
  const std::string after = without_trailing_line_break(file_text(folder + "/code-page-after.txt"));
  EXPECT_TRUE(after.ends_with(" 850")) << "after the launcher: " << after;
}

// Alone, the launcher has nothing to run: it says so on standard error, waits for a key as
// after a run, and ends with status 9009, cmd's for a command it cannot find. A Windows status
// reaches this side of Wine cut to its low 8 bits, so a script in the other folder runs this
// launcher with `cmd /c`, as a double click does, and writes down the whole status.
TEST(LauncherAlone, SaysWhyWaitsForAKeyAndEndsWith9009) {
  ASSERT_FALSE(std::filesystem::exists(alone_folder + "/qelvaris.exe"));
  write_file(folder + "/status-after.txt", "");
  write_file(folder + "/status-check.cmd",
             "@echo off\r\n"
             "cmd /c \"%QELVARIS_ALONE_LAUNCHER%\"\r\n"
             ">\"%~dp0status-after.txt\" echo %errorlevel%\r\n");
  // The launcher's path reaches that script in the environment, which Wine hands over in
  // Unicode, rather than as a second quoted argument of `cmd /c`.
  std::vector<std::string> command = {
      "env", "QELVARIS_ALONE_LAUNCHER=" + windows_path(alone_folder + "/" + launcher_name)};
  for (const std::string& word : cmd_running(folder, "status-check.cmd")) {
    command.push_back(word);
  }
  child c = spawn({.command = command});
  std::string err;
  ASSERT_TRUE(read_error_until_holding(c, err, "Extract All", std::chrono::seconds(60))) << err;
  expect_waiting_for_a_key(c);
  const finished f = finish(c, "", err);

  // What the user must read: which file is missing, where it belongs, and what to do.
  for (const std::string phrase :
       {"qelvaris.exe", "same folder", "Extract All", "unpacked folder"}) {
    EXPECT_NE(f.err.find(phrase), std::string::npos) << "not on standard error: " << phrase;
    EXPECT_EQ(f.out.find(phrase), std::string::npos) << "on standard output: " << phrase;
  }
  // Plain ASCII, which every code page shows as it is.
  EXPECT_TRUE(std::ranges::all_of(f.err, [](char byte) { return (byte & 0x80) == 0; }))
      << "not ASCII on standard error: " << f.err;
  // The program did not run: none of its dialogue. (Standard output holds the prompt of
  // `pause`, in the system's language.)
  EXPECT_EQ(f.out.find(as_written(title_and_birthday_prompt)), std::string::npos) << f.out;
  EXPECT_EQ(without_trailing_line_break(file_text(folder + "/status-after.txt")), "9009");
}

}  // namespace

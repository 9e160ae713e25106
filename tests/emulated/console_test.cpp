// qelvaris.exe in a Windows console, as its user sees it: run by Wine in a terminal window,
// where Wine draws the console of a program started there. What the window shows is read back
// from the terminal, not from a pipe: the Chinese texts as characters, the answers as typed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "child_process.h"
#include "expected_texts.h"
#include "terminal_window.h"

namespace {

const std::string exe_folder = QELVARIS_WINDOWS_EXE_DIR;
const std::string wine = QELVARIS_WINE;

// Wine takes seconds to start a program on a busy machine; the computations here are small.
constexpr auto patience = std::chrono::seconds(90);

const std::string close_window = "按任意键关闭窗口。";

// Two answers typed one after the other, each once its prompt is on screen.
struct typed_answers {
  std::string birthday;
  std::string count;
};

struct console_case {
  const char* name;
  // How the program is started from the window's shell: qelvaris.exe is in its folder, and
  // ANSWERS_FILE, OUTPUT_FILE name files of this test's own.
  std::string start;
  // Typed at the console; none where standard input is not the console.
  std::optional<typed_answers> typed;
  // The whole screen at the end of the run, or (`whole_screen` false) a line it must hold.
  std::string screen;
  bool whole_screen;
  // Whether the console served the program alone, so that it asks for a key before it ends.
  bool asks_for_a_key;
  int status;
  // What standard output's file must hold afterwards, when it is one.
  std::string output_file = {};
  // Wine's cmd, after a command whose standard stream it sent to a console handle named in the
  // command line, waits for a line at the console before it ends itself (the program has ended).
  bool cmd_waits_for_a_line = false;
};

std::string wine_running(const std::string& rest) {
  return shell_quoted(wine) + " " + rest;
}

std::string screen_of(const std::string& birthday, const std::string& count,
                      const std::string& after) {
  return title_and_birthday_prompt + birthday + "\n" + count_prompt + count + "\n" + after;
}

std::string replaced(std::string text, const std::string& name, const std::string& value) {
  for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
    text.replace(at, name.size(), value);
  }
  return text;
}

bool wait_for_file_holding(const temporary_file& file, const std::string& text,
                           std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (file.text().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

class Console : public testing::TestWithParam<console_case> {};

TEST_P(Console, ShowsWhatTheUserMustSee) {
  const console_case& c = GetParam();
  temporary_file answers;
  temporary_file output;
  {
    // The answers for a run whose standard input is not the console.
    std::ofstream(answers.path(), std::ios::binary) << "1953/09/21 424\r\n";
  }
  std::string start = replaced(c.start, "ANSWERS_FILE", shell_quoted(answers.path()));
  start = replaced(start, "OUTPUT_FILE", shell_quoted(output.path()));
  terminal_window window(wine_running(start), exe_folder);

  // Each answer is typed once its prompt has been written: on screen, or in the file that is
  // standard output.
  const auto wait_for_prompt = [&](const std::string& prompt) {
    if (c.output_file.empty()) {
      return window.wait_for_screen_holding(prompt, patience);
    }
    return wait_for_file_holding(output, prompt, patience);
  };
  if (c.typed) {
    ASSERT_TRUE(wait_for_prompt("生日 yyyy/mm/dd：")) << window.screen();
    window.type_line(c.typed->birthday);
    ASSERT_TRUE(wait_for_prompt(count_prompt)) << window.screen();
    window.type_line(c.typed->count);
  }

  if (c.asks_for_a_key) {
    ASSERT_TRUE(window.wait_for_screen_holding(close_window, patience)) << window.screen();
    // It waits: the window would close with it, and its last lines with it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(window.running()) << "ended without waiting for a key\n" << window.screen();
  }
  std::optional<int> status;
  if (c.asks_for_a_key) {
    // A key pressed before it began to wait is not taken: on a busy machine the request may be
    // on screen a moment before that. Keys until it ends.
    for (int tries = 0; !status && tries < 30; ++tries) {
      window.press("x");
      status = window.wait_for_exit(std::chrono::seconds(3));
    }
  } else if (c.cmd_waits_for_a_line) {
    ASSERT_TRUE(window.wait_for_screen_holding(c.screen, patience)) << window.screen();
    // It may discard keys pressed before it waits: Enter until it ends.
    for (int tries = 0; !status && tries < 30; ++tries) {
      window.press("Enter");
      status = window.wait_for_exit(std::chrono::seconds(3));
    }
  } else {
    status = window.wait_for_exit(patience);
  }
  ASSERT_TRUE(status.has_value()) << "still running\n" << window.screen();
  EXPECT_EQ(*status, c.status);

  const std::string screen = window.screen();
  if (c.whole_screen) {
    EXPECT_EQ(screen, c.screen);
  } else {
    EXPECT_NE(screen.find(c.screen), std::string::npos) << screen;
  }
  if (!c.asks_for_a_key) {
    EXPECT_EQ(screen.find(close_window), std::string::npos) << screen;
  }
  if (!c.output_file.empty()) {
    EXPECT_EQ(output.text(), c.output_file);
  }
}

// Under Wine a program started straight from the terminal's shell has a console that serves it
// alone, as a double click's window does on Windows; started by cmd, it shares cmd's.
INSTANTIATE_TEST_SUITE_P(
    Runs, Console,
    testing::Values(
        console_case{
            "TheWholeDialogueInChinese", "qelvaris.exe", typed_answers{"1953/09/21", "424"},
            screen_of("1953/09/21", "424", progress(424) + found_at(417) + close_window) + "\n",
            true, true, 0},
        // A full-width count, as a Chinese input method types it, comes back as typed: neither
        // NUL bytes nor a code page's guess.
        console_case{"AFullWidthCountIsRefusedAsTyped", "qelvaris.exe",
                     typed_answers{"1953/09/21", "１００００"},
                     screen_of("1953/09/21", "１００００",
                               "qelvaris：搜索位数 \"１００００\" 不是数字。\n" + close_window) +
                         "\n",
                     true, true, 1},
        console_case{"StartedFromCmdItEndsAtOnce", "cmd /c qelvaris.exe",
                     typed_answers{"0679", "100"},
                     screen_of("0679", "100", progress(100) + found_at(97)), true, false, 0},
        // Standard input a file, standard output the console: its texts in characters.
        console_case{"InputFromAFile", "qelvaris.exe <ANSWERS_FILE", std::nullopt,
                     title_and_birthday_prompt + count_prompt + progress(424) + found_at(417), true,
                     false, 0},
        // Standard input the console, standard output a file: its bytes as ever, UTF-8 with
        // CR LF, and on screen only what was typed.
        console_case{"OutputToAFile", "qelvaris.exe >OUTPUT_FILE", typed_answers{"0679", "100"},
                     "0679\n100\n", true, false, 0,
                     "Qelvaris\r\n生日 yyyy/mm/dd：搜索位数（默认 10000）：计算中：100 位...\r\n"
                     "找到了！位于 π 小数点后第 97 位。\r\n"},
        // A console handle that cannot do what is asked of it: the input handle as standard
        // output, the screen as standard input. The failure is told, with its status.
        console_case{"AConsoleWriteThatFails", "cmd /c \"qelvaris.exe >CONIN$\"", std::nullopt,
                     "qelvaris：无法写入标准输出（文件描述符无效）。", false, false, 4, "",
                     true},
        console_case{"AConsoleReadThatFails", "cmd /c \"qelvaris.exe <CONOUT$\"", std::nullopt,
                     "qelvaris：无法读取标准输入（文件描述符无效）。", false, false, 3, "",
                     true}),
    case_name());

}  // namespace

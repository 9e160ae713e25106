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

// Two answers typed one after the other, each once its prompt is on screen.
struct typed_answers {
  std::string birthday;
  std::string count;
};

// `text` as the C runtime's text mode writes it to a file: every LF as CR LF.
std::string with_crlf(const std::string& text) {
  std::string bytes;
  for (const char c : text) {
    bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return bytes;
}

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
    ASSERT_TRUE(window.wait_for_screen_holding(close_window_prompt, patience)) << window.screen();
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
    EXPECT_EQ(screen.find(close_window_prompt), std::string::npos) << screen;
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
            screen_of("1953/09/21", "424", progress(424) + found_at(417) + close_window_prompt) +
                "\n",
            true, true, 0},
        // A full-width count, as a Chinese input method types it, comes back as typed: neither
        // NUL bytes nor a code page's guess.
        console_case{"AFullWidthCountIsRefusedAsTyped", "qelvaris.exe",
                     typed_answers{"1953/09/21", "１００００"},
                     screen_of("1953/09/21", "１００００",
                               refused_count_line("１００００") + close_window_prompt) +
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
                     with_crlf(prompts + progress(100) + found_at(97))},
        // A console handle that cannot do what is asked of it: the input handle as standard
        // output, the screen as standard input. The failure is told, with its status.
        console_case{"AConsoleWriteThatFails", "cmd /c \"qelvaris.exe >CONIN$\"", std::nullopt,
                     cannot_write_output + "文件描述符无效）。", false, false, 4, "", true},
        console_case{"AConsoleReadThatFails", "cmd /c \"qelvaris.exe <CONOUT$\"", std::nullopt,
                     cannot_read_input + "文件描述符无效）。", false, false, 3, "", true},
        // The console's screen opened for writing only, as cmd opens it for >CON and 2>CONOUT$:
        // still a console, written in characters.
        console_case{"OutputToCon", "cmd /c \"qelvaris.exe >CON\"", typed_answers{"0679", "100"},
                     screen_of("0679", "100", progress(100) + found_at(97)), false, false, 0, "",
                     true},
        console_case{
            "OutputToConout", "cmd /c \"qelvaris.exe >CONOUT$\"", typed_answers{"0679", "100"},
            screen_of("0679", "100", progress(100) + found_at(97)), false, false, 0, "", true},
        console_case{
            "ErrorsToConout", "cmd /c \"qelvaris.exe 2>CONOUT$\"", typed_answers{"0679", "abc"},
            screen_of("0679", "abc", refused_count_line("abc")), false, false, 1, "", true},
        // Standard error a file: the request for a key still goes to the window, which would
        // otherwise wait with nothing on screen.
        console_case{
            "ErrorsToAFileTheRequestOnScreen", "qelvaris.exe 2>OUTPUT_FILE",
            typed_answers{"0679", "100"},
            screen_of("0679", "100", progress(100) + found_at(97) + close_window_prompt) + "\n",
            true, true, 0}),
    case_name());

// Ctrl+C typed at the console ends the run with Windows' STATUS_CONTROL_C_EXIT, 0xC000013A; the
// shell sees its low byte, 0x3A. (Wine's default handler would end it with 0, as a success.)
TEST(CtrlC, AtThePromptEndsTheRunWithControlCExit) {
  // The terminal makes Ctrl+C a SIGINT for the whole shell command, which Wine turns into the
  // console's Ctrl+C event; the shell that waits for Wine must outlive it to tell the status.
  terminal_window window("trap : INT; " + wine_running("qelvaris.exe"), exe_folder);
  ASSERT_TRUE(window.wait_for_screen_holding("生日 yyyy/mm/dd：", patience)) << window.screen();
  window.press("C-c");
  const std::optional<int> status = window.wait_for_exit(patience);
  ASSERT_TRUE(status.has_value()) << "still running\n" << window.screen();
  EXPECT_EQ(*status, 0xC000013A & 0xFF);
  EXPECT_EQ(window.screen(), title_and_birthday_prompt + "\n");
}

// The window is named after the program when it is the program's own; cmd's is left alone.
TEST(WindowTitle, IsQelvarisInAWindowOfItsOwn) {
  terminal_window window(wine_running("qelvaris.exe"), exe_folder);
  ASSERT_TRUE(window.wait_for_screen_holding("生日 yyyy/mm/dd：", patience)) << window.screen();
  EXPECT_EQ(window.title(), "Qelvaris");
}

TEST(WindowTitle, IsLeftAloneInCmdsWindow) {
  terminal_window window(wine_running("cmd /c qelvaris.exe"), exe_folder);
  ASSERT_TRUE(window.wait_for_screen_holding("生日 yyyy/mm/dd：", patience)) << window.screen();
  EXPECT_NE(window.title(), "Qelvaris");
}

// ---------------------------------------------------------------------------------------------
// Input records put into the console by console_probe.exe, which starts qelvaris.exe in its
// console: the events a terminal cannot send (a modifier alone, a release, the focus, the
// mouse, a resize), keys at a chosen moment, and Ctrl+C with the exit code read whole.

const std::string probe = QELVARIS_CONSOLE_PROBE;

struct probe_case {
  const char* name;
  // Whether the probe leaves the console to the program, as a double click's window is.
  bool alone;
  std::vector<std::string> steps;  // see console_probe.cpp
  std::string status;              // what the probe writes: the exit code in decimal
  // Whether the screen at the end holds the request for a key.
  bool asked_for_a_key;
};

class Probe : public testing::TestWithParam<probe_case> {};

TEST_P(Probe, GivesTheRunItsStatus) {
  const probe_case& c = GetParam();
  temporary_file status;
  std::string command = shell_quoted(probe) + " " + shell_quoted(status.path());
  if (c.alone) {
    command += " --alone";
  }
  command += " qelvaris.exe";
  for (const std::string& step : c.steps) {
    command += ' ';
    command += shell_quoted(step);
  }
  terminal_window window(wine_running(command), exe_folder);
  const std::optional<int> probe_status = window.wait_for_exit(std::chrono::seconds(240));
  ASSERT_TRUE(probe_status.has_value()) << "still running\n" << window.screen();
  EXPECT_EQ(status.text(), c.status + "\n") << window.screen();
  EXPECT_EQ(*probe_status, 0);
  EXPECT_EQ(window.screen().find(close_window_prompt) != std::string::npos, c.asked_for_a_key)
      << window.screen();
}

const std::string birthday_typed = "keys:1953/09/21,enter";
const std::string at_the_count = "screen:" + count_prompt;
const std::string at_the_key_wait = "screen:" + close_window_prompt;
// Windows' STATUS_CONTROL_C_EXIT, as GetExitCodeProcess gives it.
const std::string control_c_exit = std::to_string(0xC000013Au);

INSTANTIATE_TEST_SUITE_P(
    Records, Probe,
    testing::Values(
        // None of these is a key press: the window stays until one comes.
        probe_case{"ModifiersReleasesAndOtherEventsDoNotClose",
                   true,
                   {"screen:生日", birthday_typed, at_the_count, "keys:424,enter", at_the_key_wait,
                    "running:1000", "keys:shift,ctrl,alt,release:x,focus,mouse,size,menu",
                    "running:2000", "keys:x"},
                   "0",
                   true},
        // Typed in the same moment as the count's answer, long before the request for a key.
        probe_case{"KeysTypedAheadDoNotClose",
                   true,
                   {"screen:生日", birthday_typed, at_the_count, "keys:424,enter,a,b,enter",
                    at_the_key_wait, "running:2000", "keys:x"},
                   "0",
                   true},
        // At the key wait Ctrl+C is a key: the run keeps its own status, 1 for the refused
        // count.
        probe_case{"CtrlCAtTheKeyWaitKeepsTheRunsStatus",
                   true,
                   {"screen:生日", birthday_typed, at_the_count, "keys:abc,enter", at_the_key_wait,
                    "running:1000", "keys:ctrl-c"},
                   "1",
                   true},
        probe_case{
            "CtrlCAtTheBirthday", false, {"screen:生日", "keys:ctrl-c"}, control_c_exit, false},
        probe_case{"CtrlCAtTheCount",
                   false,
                   {"screen:生日", birthday_typed, at_the_count, "keys:ctrl-c"},
                   control_c_exit,
                   false},
        probe_case{"CtrlCDuringTheComputation",
                   false,
                   {"screen:生日", birthday_typed, at_the_count, "keys:100000,enter",
                    "screen:计算中：100000", "keys:ctrl-c"},
                   control_c_exit,
                   false},
        // An answer of 3000 characters, pasted: more than one read of the console holds.
        probe_case{"ALongPastedAnswer",
                   false,
                   {"screen:生日", "keys:" + std::string(3000, '9') + ",enter", at_the_count,
                    "keys:100,enter", "screen:这次还没找到"},
                   "0",
                   false},
        // Started by a program that shares its console (a launcher, cmd, PowerShell): two
        // processes, so the window is not the program's own and nothing waits.
        probe_case{"StartedByALauncherItEndsAtOnce",
                   false,
                   {"screen:生日", birthday_typed, at_the_count, "keys:100,enter"},
                   "0",
                   false}),
    case_name());

}  // namespace

// The console layer over a fake console that stands in for the system's calls: what the
// standard streams and the console window ask of a Windows console, and what they make of its
// answers, on every platform. The fake counts the calls, gives what a test puts in it, and
// fails on demand.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_name.h"
#include "console_errors.h"
#include "console_window.h"
#include "standard_streams.h"
#include "stream_transfers.h"
#include "system_calls.h"
#include "windows_rules.h"

namespace {

// Windows' virtual-key codes and input modes that the tests name.
constexpr std::uint16_t vk_shift = 0x10;
constexpr std::uint16_t vk_control = 0x11;
constexpr std::uint16_t vk_menu = 0x12;
constexpr std::uint16_t vk_lwin = 0x5B;
constexpr std::uint16_t vk_rwin = 0x5C;
constexpr std::uint16_t vk_capital = 0x14;
constexpr std::uint16_t vk_numlock = 0x90;
constexpr std::uint16_t vk_scroll = 0x91;
constexpr std::uint16_t vk_x = 'X';
constexpr std::uint16_t vk_c = 'C';
constexpr unsigned long enable_processed_input = 0x0001;
constexpr unsigned long enable_line_input = 0x0002;
constexpr unsigned long enable_echo_input = 0x0004;
constexpr unsigned long cooked_mode =
    enable_processed_input | enable_line_input | enable_echo_input;

console_input_event press(std::uint16_t key) {
  return {.is_key = true, .key_down = true, .virtual_key = key};
}

console_input_event release(std::uint16_t key) {
  return {.is_key = true, .key_down = false, .virtual_key = key};
}

// A focus, mouse, menu or resize event, as the system's file hands them on: no key. Its key
// fields hold what a union's bytes would: a focus gained reads as "down".
console_input_event other_event() {
  return {.is_key = false, .key_down = true, .virtual_key = 0};
}

// One read of a console's characters: what it gives, or the errno value it fails with.
struct console_read {
  std::u16string units;
  int error = 0;
};

class fake_console final : public system_calls {
 public:
  // Standard input and output: the console, or (false) a pipe or a file.
  bool input_is_console = true;
  bool output_is_console = true;
  bool error_is_console = true;
  unsigned long processes = 1;

  // The console's input: the events that wait in it when the key wait begins, those that
  // come after, and whether a read of an event fails once they are used up.
  std::deque<console_input_event> waiting;
  std::deque<console_input_event> coming;
  bool reading_events_fails = true;
  int event_reads = 0;
  int failed_event_reads = 0;
  int discards = 0;
  // The input's mode, whether it can be read, and the mode at each read of an event.
  unsigned long mode = cooked_mode;
  bool mode_readable = true;
  std::vector<unsigned long> modes_when_read;

  // The reads of characters, in order; after them, the end of input.
  std::deque<console_read> reads;
  std::vector<std::size_t> units_asked;

  // Every write of characters, by the console handle it went to, and a failure to make.
  std::vector<std::u16string> writes;
  int write_error = 0;

  std::u16string title;

  transfer read_bytes(int, char*, std::size_t) override { return {0, EBADF}; }
  transfer write_bytes(int, const char*, std::size_t) override { return {0, EBADF}; }
  int wait_until_ready(int, bool) override { return 0; }

  void* console_behind(int descriptor) override {
    const bool is_console = descriptor == input_descriptor    ? input_is_console
                            : descriptor == output_descriptor ? output_is_console
                                                              : error_is_console;
    return is_console ? this : nullptr;
  }

  transfer read_console_units(void*, char16_t* units, std::size_t size) override {
    units_asked.push_back(size);
    // The callers' buffers hold console_read_units units: a console asked for more would
    // write past them.
    if (size > console_read_units) {
      ADD_FAILURE() << "asked for " << size << " units, more than a buffer holds";
      return {0, EIO};
    }
    if (reads.empty()) {
      return {0, 0};
    }
    console_read& next = reads.front();
    if (next.error != 0) {
      const int error = next.error;
      reads.pop_front();
      return {0, error};
    }
    // As much as the caller asked for: a console fills the whole buffer it is given.
    const std::size_t given = std::min(size, next.units.size());
    next.units.copy(units, given);
    next.units.erase(0, given);
    if (next.units.empty()) {
      reads.pop_front();
    }
    return {given, 0};
  }

  transfer write_console_units(void*, const char16_t* units, std::size_t size) override {
    if (write_error != 0) {
      return {0, write_error};
    }
    writes.emplace_back(units, size);
    return {size, 0};
  }

  unsigned long console_process_count() override { return processes; }

  void discard_console_input(void*) override {
    ++discards;
    waiting.clear();
  }

  bool read_console_input(void*, console_input_event& event) override {
    ++event_reads;
    modes_when_read.push_back(mode);
    std::deque<console_input_event>& from = waiting.empty() ? coming : waiting;
    if (from.empty()) {
      // No event left: a failed read. A wait that reads on after a failure, or past the key
      // that should have ended it, is stopped here: it would wait forever.
      EXPECT_TRUE(reading_events_fails) << "the wait read past every event";
      if (++failed_event_reads > 100) {
        throw std::runtime_error("read on after 100 failed reads");
      }
      return false;
    }
    event = from.front();
    from.pop_front();
    return true;
  }

  bool console_input_mode(void*, unsigned long& got) override {
    got = mode;
    return mode_readable;
  }

  bool set_console_input_mode(void*, unsigned long new_mode) override {
    mode = new_mode;
    return true;
  }

  void set_console_title(const char16_t* new_title) override { title = new_title; }
};

// ---------------------------------------------------------------------------------------------
// The key wait

struct key_wait_case {
  const char* name;
  std::vector<console_input_event> events;  // after the wait began
  std::size_t events_read;                  // up to and including the press that ends it
};

class KeyWait : public testing::TestWithParam<key_wait_case> {};

// Only a key pressed ends the wait: not a modifier alone (the guide tells Pinyin users to press
// Shift), not a release (the count's Enter is released as the answer appears), not the focus,
// the mouse or the window's size.
TEST_P(KeyWait, EndsAtTheFirstKeyPress) {
  const key_wait_case& c = GetParam();
  fake_console console;
  console.coming.assign(c.events.begin(), c.events.end());
  console.coming.push_back(press(vk_x));  // a key that would end it, had it read this far
  console.reading_events_fails = false;
  wait_for_a_key(console);
  EXPECT_EQ(console.event_reads, static_cast<int>(c.events_read));
}

INSTANTIATE_TEST_SUITE_P(
    Events, KeyWait,
    testing::Values(
        key_wait_case{"AKeyAtOnce", {press('A')}, 1},
        key_wait_case{
            "ModifiersAlone",
            {press(vk_shift), release(vk_shift), press(vk_control), press(vk_menu), press(vk_lwin),
             press(vk_rwin), press(vk_capital), press(vk_numlock), press(vk_scroll), press('A')},
            10},
        key_wait_case{"ShiftAlone", {press(vk_shift), press('A')}, 2},
        key_wait_case{"Releases", {release(vk_x), release('\r'), press('A')}, 3},
        key_wait_case{"FocusMouseAndSize", {other_event(), other_event(), press('A')}, 3},
        // Ctrl+C read as a key: the press of C with Ctrl held.
        key_wait_case{"CtrlC", {press(vk_control), press(vk_c)}, 2}),
    case_name());

// Keys typed while the result was on its way are no answer to a request not yet on screen.
TEST(KeyWait, KeysTypedAheadDoNotCount) {
  fake_console console;
  console.waiting = {press('A'), release('A'), press('\r')};
  console.coming = {press(vk_shift), press('B')};
  console.reading_events_fails = false;
  wait_for_a_key(console);
  EXPECT_EQ(console.discards, 1);
  EXPECT_EQ(console.event_reads, 2) << "ended on a key typed before the wait";
}

// A console whose input cannot be read ends the wait at once: read again, it would fail again,
// with all of a processor, forever.
TEST(KeyWait, AFailedReadEndsIt) {
  fake_console console;
  wait_for_a_key(console);
  EXPECT_EQ(console.event_reads, 1);
}

TEST(KeyWait, NotAtAConsole) {
  fake_console console;
  console.input_is_console = false;
  console.coming = {press('A')};
  wait_for_a_key(console);
  EXPECT_EQ(console.event_reads, 0);
  EXPECT_EQ(console.discards, 0);
}

// Ctrl+C is read as a key while the wait lasts, and the console's mode is as it was afterwards.
TEST(KeyWait, TakesCtrlCAsAKeyForTheWaitOnly) {
  fake_console console;
  console.coming = {press(vk_control), press(vk_c)};
  console.reading_events_fails = false;
  wait_for_a_key(console);
  ASSERT_EQ(console.modes_when_read.size(), 2u);
  for (const unsigned long mode : console.modes_when_read) {
    EXPECT_EQ(mode, cooked_mode & ~enable_processed_input);
  }
  EXPECT_EQ(console.mode, cooked_mode);
}

// A mode that cannot be read is left alone: setting a guess would change what the user set.
TEST(KeyWait, LeavesAModeItCannotReadAlone) {
  fake_console console;
  console.mode_readable = false;
  console.mode = enable_echo_input;
  console.coming = {press('A')};
  console.reading_events_fails = false;
  wait_for_a_key(console);
  EXPECT_EQ(console.modes_when_read, std::vector<unsigned long>{enable_echo_input});
  EXPECT_EQ(console.mode, enable_echo_input);
}

// ---------------------------------------------------------------------------------------------
// Whose window it is

struct window_case {
  const char* name;
  bool input_is_console;
  bool output_is_console;
  unsigned long processes;
  bool closes;
};

class Window : public testing::TestWithParam<window_case> {};

// The window closes with the program when its console serves the program alone: a second
// process (cmd, PowerShell, a launcher) keeps it, and so does a third.
TEST_P(Window, ClosesWithTheProgramWhenItsConsoleServesItAlone) {
  const window_case& c = GetParam();
  fake_console console;
  console.input_is_console = c.input_is_console;
  console.output_is_console = c.output_is_console;
  console.processes = c.processes;
  EXPECT_EQ(console_closes_with_program(console), c.closes);
}

INSTANTIATE_TEST_SUITE_P(Consoles, Window,
                         testing::Values(window_case{"Alone", true, true, 1, true},
                                         window_case{"WithALauncher", true, true, 2, false},
                                         window_case{"FromCmd", true, true, 3, false},
                                         window_case{"InputFromAFile", false, true, 1, false},
                                         window_case{"OutputToAFile", true, false, 1, false}),
                         case_name());

TEST(Window, IsNamedQelvaris) {
  fake_console console;
  name_the_window(console);
  EXPECT_EQ(console.title, u"Qelvaris");
}

// ---------------------------------------------------------------------------------------------
// Reading and writing a console

// What standard input reads, to the end.
std::string read_all(fake_console& console) {
  standard_input_buffer buffer(console);
  std::istream in(&buffer);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Ctrl+C or Ctrl+Break breaks a read off while the handler ends the run: that is no end of
// input, and the dialogue must not go on with empty answers meanwhile.
TEST(ConsoleInput, AReadThatCtrlCBrokeOffIsReadAgain) {
  fake_console console;
  console.reads = {{u"1953/09/21\r\n"}, {u"", EINTR}, {u"", EINTR}, {u"424\r\n"}};
  EXPECT_EQ(read_all(console), "1953/09/21\n424\n");
}

// A pasted answer longer than a read: each read asks for no more characters than its buffer
// holds, and the answer comes through whole.
TEST(ConsoleInput, ALongPasteComesThroughWhole) {
  fake_console console;
  const std::u16string pasted = std::u16string(3000, u'９') + u"\r\n";
  console.reads = {{pasted}};
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    expected += "９";
  }
  EXPECT_EQ(read_all(console), expected + "\n");
  for (const std::size_t asked : console.units_asked) {
    EXPECT_LE(asked, console_read_units);
  }
}

// A read that gives only a CR (its LF may come next) or only the first half of a surrogate pair
// converts to no bytes yet: the input goes on after it, and the character comes whole.
struct held_read_case {
  const char* name;
  std::vector<std::u16string> reads;
  std::string bytes;
};

class ConsoleInputHeld : public testing::TestWithParam<held_read_case> {};

TEST_P(ConsoleInputHeld, AReadThatConvertsToNothingIsNoEnd) {
  fake_console console;
  for (const std::u16string& units : GetParam().reads) {
    console.reads.push_back({units});
  }
  EXPECT_EQ(read_all(console), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ConsoleInputHeld,
    testing::Values(
        held_read_case{"ALoneCr", {u"1953/09/21", u"\r", u"\n424\r\n"}, "1953/09/21\n424\n"},
        held_read_case{"ALoneCrFirst", {u"\r", u"\n424\r\n"}, "\n424\n"},
        // U+1F382 as D83C DF82, its halves in reads of their own.
        held_read_case{
            "ALoneHighSurrogate", {u"x", u"\xD83C", u"\xDF82\r\n"}, "x\xF0\x9F\x8E\x82\n"},
        held_read_case{
            "ALoneHighSurrogateFirst", {u"\xD83C", u"\xDF82\r\n"}, "\xF0\x9F\x8E\x82\n"}),
    case_name());

TEST(ConsoleInput, AFailedReadIsTold) {
  fake_console console;
  console.reads = {{u"", EBADF}};
  standard_input_buffer buffer(console);
  try {
    buffer.sgetc();
    ADD_FAILURE() << "no failure";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::bad_file_descriptor);
  }
}

// A line on standard error, the longest the program writes among them, goes to the console in
// one call: lines of processes that share the console are not torn.
TEST(ConsoleError, ALineGoesInOneWrite) {
  fake_console console;
  standard_error_buffer buffer(console);
  std::string line = "qelvaris：无法读取标准输入（";
  std::u16string units = u"qelvaris：无法读取标准输入（";
  while (line.size() < 500) {
    line += "é";
    units += u'é';
  }
  line += "）。\n";
  units += u"）。\n";
  ASSERT_LE(line.size(), 512u);
  EXPECT_EQ(buffer.sputn(line.data(), static_cast<std::streamsize>(line.size())),
            static_cast<std::streamsize>(line.size()));
  EXPECT_EQ(console.writes, std::vector<std::u16string>{units});
}

TEST(ConsoleOutput, AFailedWriteIsTold) {
  fake_console console;
  console.write_error = EBADF;
  standard_output_buffer buffer(console);
  buffer.sputn("x", 1);
  try {
    buffer.pubsync();
    ADD_FAILURE() << "no failure";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::bad_file_descriptor);
  }
}

struct console_error_case {
  const char* name;
  unsigned long windows_error;  // as GetLastError() gives it (winerror.h)
  int error;
};

class ConsoleFailure : public testing::TestWithParam<console_error_case> {};

// A console call's failure is told by the errno value closest to it: a handle that is no
// console, or cannot do what it is asked, is a bad descriptor, not an I/O error.
TEST_P(ConsoleFailure, IsToldByItsErrnoValue) {
  EXPECT_EQ(errno_of_console_error(GetParam().windows_error), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Codes, ConsoleFailure,
                         testing::Values(console_error_case{"InvalidFunction", 1, EBADF},
                                         console_error_case{"AccessDenied", 5, EACCES},
                                         console_error_case{"InvalidHandle", 6, EBADF},
                                         console_error_case{"NotEnoughMemory", 8, ENOMEM},
                                         console_error_case{"OutOfMemory", 14, ENOMEM},
                                         console_error_case{"AnyOther", 31, EIO}),
                         case_name());

// ---------------------------------------------------------------------------------------------
// What the Windows calls' answers mean (windows_rules.h), with Windows' codes spelt as numbers
// here, from winerror.h and wincon.h: the rules' own constants are held to <windows.h> by the
// Windows build alone.

struct failed_write_case {
  const char* name;
  unsigned long system_error;  // _doserrno, as the C runtime keeps GetLastError()'s code
  int runtime_errno;
  int error;
};

class FailedWrite : public testing::TestWithParam<failed_write_case> {};

// A reader gone is EPIPE, which the program ends quietly with status 141, whatever errno the C
// runtime made of it: EINVAL here throughout, so that each code's own rule shows (the C runtime
// gives EPIPE for ERROR_BROKEN_PIPE alone). Every other failure keeps the C runtime's errno and
// is told.
TEST_P(FailedWrite, IsAReaderGoneOrItsErrno) {
  EXPECT_EQ(errno_of_failed_write(GetParam().system_error, GetParam().runtime_errno),
            GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FailedWrite,
    testing::Values(failed_write_case{"BrokenPipe", 109, EINVAL, EPIPE},
                    failed_write_case{"NoData", 232, EINVAL, EPIPE},
                    failed_write_case{"PipeNotConnected", 233, EINVAL, EPIPE},
                    // The codes beside them, and the failures a file or a device gives.
                    failed_write_case{"DriveLocked", 108, EINVAL, EINVAL},
                    failed_write_case{"OpenFailed", 110, EINVAL, EINVAL},
                    failed_write_case{"PipeBusy", 231, EINVAL, EINVAL},
                    failed_write_case{"MoreData", 234, EINVAL, EINVAL},
                    failed_write_case{"DiskFull", 112, ENOSPC, ENOSPC},
                    failed_write_case{"AccessDenied", 5, EACCES, EACCES},
                    failed_write_case{"InvalidHandle", 6, EBADF, EBADF}),
    case_name());

struct console_read_outcome_case {
  const char* name;
  bool succeeded;
  unsigned long characters;
  unsigned long last_error;  // cleared before the read
  std::size_t count;
  int error;
};

class ConsoleReadOutcome : public testing::TestWithParam<console_read_outcome_case> {};

TEST_P(ConsoleReadOutcome, IsCharactersEintrOrAFailure) {
  const console_read_outcome_case& c = GetParam();
  const transfer got = console_read_outcome(c.succeeded, c.characters, c.last_error);
  EXPECT_EQ(got.count, c.count);
  EXPECT_EQ(got.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ConsoleReadOutcome,
    testing::Values(
        console_read_outcome_case{"Characters", true, 12, 0, 12, 0},
        // Ctrl+C or Ctrl+Break: a success with no characters and ERROR_OPERATION_ABORTED, which
        // the handler's thread may not yet have ended the run for. Not the end of input.
        console_read_outcome_case{"BrokenOffByCtrlC", true, 0, 995, 0, EINTR},
        // Characters are characters, whatever error a call before left.
        console_read_outcome_case{"CharactersAfterAnAbortedRead", true, 3, 995, 3, 0},
        console_read_outcome_case{"NothingIsTheEnd", true, 0, 0, 0, 0},
        console_read_outcome_case{"NothingWithAnotherErrorIsTheEnd", true, 0, 996, 0, 0},
        console_read_outcome_case{"FailedOnAHandleThatIsNoConsole", false, 0, 6, 0, EBADF},
        // A failure stays one, whatever its error: asked again, it could fail forever.
        console_read_outcome_case{"FailedAborted", false, 0, 995, 0, EIO}),
    case_name());

struct control_event_case {
  const char* name;
  unsigned long event;  // wincon.h's CTRL_..._EVENT
  std::optional<unsigned long> status;
};

class ControlEvent : public testing::TestWithParam<control_event_case> {};

// Ctrl+C and Ctrl+Break end the run with STATUS_CONTROL_C_EXIT; closing the window, logging off
// and shutting down are the system's to handle, and it ends the process itself.
TEST_P(ControlEvent, EndsTheRunOrIsLeftToTheSystem) {
  EXPECT_EQ(status_ending_the_run_at(GetParam().event), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Events, ControlEvent,
                         testing::Values(control_event_case{"CtrlC", 0, 0xC000013A},
                                         control_event_case{"CtrlBreak", 1, 0xC000013A},
                                         control_event_case{"Close", 2, std::nullopt},
                                         control_event_case{"Logoff", 5, std::nullopt},
                                         control_event_case{"Shutdown", 6, std::nullopt}),
                         case_name());

}  // namespace

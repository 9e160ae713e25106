#pragma once

// The process's standard streams as stream buffers: the one place where the program calls the
// operating system, so that the dialogue reads the same on every platform.
//
// Pipes and files carry the program's bytes as they are: UTF-8 text, in the C runtime's text
// mode on Windows. A Windows console is read and written in characters instead
// (ReadConsoleW, WriteConsoleW), converted from and to UTF-8 here, so that Chinese shows and
// can be typed whatever the console's code page, which is never read or changed. A decoding
// of bytes in the console's code page would garble every text unless that page were UTF-8,
// and under code page 65001 many Windows 10 consoles read each character typed beyond ASCII
// as a NUL byte.
//
// A read or a write that the system refuses throws std::system_error with the system's error
// code, and the end of input is the end of the stream as usual: the dialogue can always tell
// the two apart, and say why a run failed. A reader of standard output that has gone away (a
// broken pipe) is the error std::errc::broken_pipe on every platform.

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string_view>
#include <system_error>

// Call once at start, before the streams are used. On POSIX it ignores SIGPIPE, so that writing
// to a pipe nobody reads fails with EPIPE instead of killing the process, and SIGXFSZ, so that
// writing a file beyond the size limit (ulimit -f) fails with EFBIG and is told like any other
// failed write.
void prepare_standard_streams();

// What a conversion of console output keeps for the next one: the start of a UTF-8 sequence
// whose other bytes come in a later flush, as the code point so far and what may follow.
struct utf8_decoding {
  std::uint32_t code_point = 0;
  int bytes_to_come = 0;
  // The range of the next continuation byte: narrower than 80..BF right after some lead bytes,
  // which keeps out overlong forms, surrogates and code points beyond U+10FFFF.
  unsigned char lowest_next = 0x80;
  unsigned char highest_next = 0xBF;
};

// What a conversion of console input keeps for the next one.
struct utf16_decoding {
  char16_t high_surrogate = 0;   // the first half of a pair whose second half is still to come
  bool carriage_return = false;  // a CR that becomes nothing if an LF follows it
  bool ended = false;            // Ctrl+Z was typed, or the console's input ended
};

// The room that convert_to_utf16 needs for `bytes` bytes: a unit a byte, and one more for a
// sequence carried in from the last call (its end may give two units, or a U+FFFD and a unit).
constexpr std::size_t utf16_room(std::size_t bytes) {
  return bytes + 1;
}

// Converts `bytes`, after what `state` kept of the last call, to UTF-16 in `units` (room for
// utf16_room(bytes.size())) and returns how many units it wrote. A sequence cut off at the end
// is kept in `state`; a byte that neither starts nor continues a sequence, and a sequence that
// breaks off, each become U+FFFD.
std::size_t convert_to_utf16(std::string_view bytes, utf8_decoding& state, char16_t* units);

// The room that convert_to_utf8 and end_of_console_input need for `units` units: 3 bytes a unit,
// and 3 more for what was kept from the last call (a lone high surrogate's U+FFFD, a CR).
constexpr std::size_t utf8_room(std::size_t units) {
  return 3 * units + 3;
}

// Converts `units` typed at a console, after what `state` kept of the last call, to UTF-8 in
// `bytes` (room for utf8_room(units.size())) and returns how many bytes it wrote. CR LF becomes
// LF, also when a read ends between the two; a surrogate pair split between two reads is
// joined, and a lone surrogate becomes U+FFFD. Ctrl+Z (U+001A) ends the input, as the C
// runtime's text mode ends it: nothing after it is converted, now or later.
std::size_t convert_to_utf8(std::u16string_view units, utf16_decoding& state, char* bytes);

// The console's input has ended: writes what `state` still kept to `bytes` (room for
// utf8_room(0)), returns how many bytes that was, and marks the input ended.
std::size_t end_of_console_input(utf16_decoding& state, char* bytes);

// Standard input. A read that would block on a descriptor left non-blocking by the parent is
// waited for and read on; an interrupted read is read again. On Windows a pipe or a file is read
// in the C runtime's text mode, where CR LF arrives as LF and Ctrl-Z ends the input; a console
// is read in characters, with the same two rules (see convert_to_utf8).
class standard_input_buffer : public std::streambuf {
 public:
  standard_input_buffer();

 protected:
  int_type underflow() override;

 private:
  char buffer_[4096];
  void* console_;  // the console that standard input is, or null: a pipe, a file, POSIX
  utf16_decoding decoding_;
};

// Standard output, buffered here and written out when the buffer fills or on pubsync(). On
// Windows a file or pipe is written in the C runtime's text mode, where every LF becomes CR LF,
// and a console in characters.
class standard_output_buffer : public std::streambuf {
 public:
  standard_output_buffer();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes the buffered bytes and empties the buffer, or throws.
  void write_out();

  char buffer_[4096];
  void* console_;  // the console that standard output is, or null
  utf8_decoding decoding_;
};

// Standard error, unbuffered: the bytes of one sputn() go to the system in one write (more only
// if the system takes fewer), so a line handed over whole is not torn by the lines of other
// processes that share the stream; on a console, one WriteConsoleW. A failed write is reported
// as the usual short count, never by an exception: whoever writes there has nowhere else to say
// that it failed.
class standard_error_buffer : public std::streambuf {
 public:
  standard_error_buffer();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize size) override;

 private:
  int write(const char* bytes, std::size_t size);

  void* console_;  // the console that standard error is, or null
  utf8_decoding decoding_;
};

// Whether the console window closes when the program ends, taking its last lines with it: on
// Windows, when standard input and output are both a console that serves this process alone,
// as the window that Explorer opens for a double click does. Not when the program was started
// from cmd, PowerShell or Windows Terminal, which share their console with it, nor on POSIX.
bool console_closes_with_program();

// Waits for one key press at the console of standard input, any key but a modifier alone
// (Shift, Ctrl, Alt...); keys pressed before the call do not count. Returns at once if the
// console's input has ended or cannot be read.
void wait_for_a_key();

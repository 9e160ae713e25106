#pragma once

// A standard stream's reads and whole writes over the system's calls, the same on every
// platform: a read or write that a signal interrupted, or that would have had to wait on a
// descriptor left non-blocking (EAGAIN), is asked again; a write goes on until every byte is
// taken; and a console is read and written in characters, converted from and to UTF-8.

#include <cstddef>

#include "console_text.h"
#include "system_calls.h"

// Reads what `descriptor` gives, at least one byte, or none at the end of input.
transfer read_from_descriptor(system_calls& system, int descriptor, char* buffer, std::size_t size);

// A console read gives at most this many units, so that their UTF-8 fits the input buffer.
inline constexpr std::size_t console_read_units = 1024;

// Reads what the console gives, at least one byte, or none at the end of input (Ctrl+Z, or a
// read of nothing). `buffer` has room for utf8_room(console_read_units) bytes.
transfer read_from_console(system_calls& system, void* console, char* buffer,
                           utf16_decoding& state);

// Writes every one of `size` bytes; returns 0, or the errno value of the failure that stopped
// it.
int write_all_to_descriptor(system_calls& system, int descriptor, const char* bytes,
                            std::size_t size);

// Writes every one of `size` bytes to the console in characters; returns 0, or the errno value
// of the failure that stopped it. Up to console_write_bytes bytes go in one WriteConsoleW.
int write_all_to_console(system_calls& system, void* console, const char* bytes, std::size_t size,
                         utf8_decoding& state);

// The bytes converted at a time: a line for standard error, at most 512 bytes, goes to the
// console in one call.
inline constexpr std::size_t console_write_bytes = 1024;

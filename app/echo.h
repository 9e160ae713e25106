#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// At most this many bytes of a rejected answer are echoed back; a pasted novel is cut short.
inline constexpr std::size_t echo_limit = 64;
// The echo needs a character that starts inside the limit whole, to tell whether it fits: the
// head of an answer reaches up to 3 bytes beyond, for a 4-byte character at the last byte.
inline constexpr std::size_t echo_head_size = echo_limit + 3;

// Shows a rejected answer on the terminal without letting its bytes act on it: control
// characters, invisible characters, the backslash, the double quote and every byte that is not
// part of well-formed UTF-8 become \xHH escapes, so what reaches the terminal is always valid UTF-8
// text. A long answer is cut after at most echo_limit of its bytes, never inside a character.
// `head` is the answer's start, echo_head_size bytes of it if it is longer.
std::string printable_echo(std::string_view head);

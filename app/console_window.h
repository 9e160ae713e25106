#pragma once

// The lifetime of the console window that the program runs in: whether it closes when the
// program ends, and the wait for a key that keeps it open until its last lines are read.

#include "system_calls.h"

// Whether the console window closes when the program ends, taking its last lines with it: on
// Windows, when standard input and output are both a console that serves this process alone,
// as the window that Explorer opens for a double click does. Not when the program was started
// from cmd, PowerShell or Windows Terminal, which share their console with it, nor on POSIX.
bool console_closes_with_program(system_calls& system);

// Names the console window "Qelvaris", in place of the path of the .exe that Windows shows. Only
// for a window that closes with the program: the title of cmd's or PowerShell's is theirs.
void name_the_window(system_calls& system);

// Waits for one key press at the console of standard input, any key but a modifier alone
// (Shift, Ctrl, Alt...); keys pressed before the call do not count. Ctrl+C is a key like any
// other here, so that the run keeps its own status. Returns at once if the console's input has
// ended or cannot be read, and where standard input is no console.
void wait_for_a_key(system_calls& system);

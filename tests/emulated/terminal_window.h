#pragma once

// A terminal window, as a user sees it: a tmux session of its own, detached, in which a shell
// command runs on a pseudo-terminal. Keys are typed into it, and its screen is read back as the
// characters shown, with every terminal control sequence already carried out by tmux. Under
// Wine a Windows program on a terminal gets a console, which Wine draws on that terminal: the
// screen read here is what the console shows.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

class terminal_window {
 public:
  // Runs `shell_command` with sh in `directory`, in a window of 100 columns and 25 lines, in
  // this process's environment. The window stays when the command ends, so that its last screen
  // and status can be read.
  terminal_window(const std::string& shell_command, const std::string& directory);
  ~terminal_window();
  terminal_window(const terminal_window&) = delete;
  terminal_window& operator=(const terminal_window&) = delete;

  // Types `text` as it stands, then presses Enter.
  void type_line(const std::string& text);
  // Presses one key, named as tmux names them ("x", "Enter", "C-z").
  void press(const std::string& key);

  // The lines shown, those scrolled up out of the window included, each without its trailing
  // spaces, down to the last one that is not empty; tmux's own note on a command that has ended
  // is not among them.
  std::string screen() const;
  // Waits until the screen holds `text`, for at most `limit`; returns whether it did.
  bool wait_for_screen_holding(const std::string& text, std::chrono::seconds limit) const;

  // The command's exit status once it has ended, waiting for at most `limit`; none if it is
  // still running then.
  std::optional<int> wait_for_exit(std::chrono::seconds limit) const;
  // Whether the command is still running: its shell has not ended yet.
  bool running() const;
  // The window's title, as the program in it last set it (tmux's pane_title; tmux's own
  // default is the machine's name).
  std::string title() const;

 private:
  // tmux with `arguments`, on this window's own server; returns what it wrote.
  std::string tmux(std::vector<std::string> arguments) const;
  // The command's exit status, once the window's shell has written it down.
  std::optional<int> status() const;

  std::string server_;
  temporary_file status_file_;
};

// `text` quoted for sh, whatever it holds.
std::string shell_quoted(const std::string& text);

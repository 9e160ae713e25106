#include "terminal_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "child_process.h"

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(200);

// A name for a tmux server of this window's own, so that windows of tests that run at the same
// time, and the user's own tmux, never meet.
std::string new_server_name() {
  static std::atomic<int> windows{0};
  return "qelvaris-test-" + std::to_string(getpid()) + "-" + std::to_string(windows++);
}

std::string without_trailing_spaces(std::string line) {
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

}  // namespace

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

terminal_window::terminal_window(const std::string& shell_command, const std::string& directory)
    : server_(new_server_name()) {
  // The command's status goes to a file of its own. tmux would tell it only once every process
  // holding the terminal has let go of it, and a process that Wine starts for the whole prefix
  // (winedevice.exe, for one) may keep the terminal of the run that started it for as long as it
  // runs. Before that, the shell waits a moment, so that tmux has read all that was written.
  const std::string command =
      "sh -c " + shell_quoted(shell_command + "; status=$?; sleep 1; echo $status >" +
                              shell_quoted(status_file_.path()));
  // The window is set to stay after its command before the command starts: no configuration
  // file, then the option, then the session, in one call.
  tmux({"start-server", ";", "set-option", "-g", "remain-on-exit", "on", ";", "new-session", "-d",
        "-x", "100", "-y", "25", "-c", directory, command});
}

terminal_window::~terminal_window() {
  tmux({"kill-server"});
}

std::string terminal_window::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-L", server_, "-f", "/dev/null"});
  const finished f = run_with_input("", {.command = arguments});
  EXPECT_EQ(f.status, 0) << "tmux " << arguments[5] << " failed: " << f.err;
  return f.out;
}

void terminal_window::type_line(const std::string& text) {
  tmux({"send-keys", "-l", text});
  press("Enter");
}

void terminal_window::press(const std::string& key) {
  tmux({"send-keys", key});
}

std::string terminal_window::screen() const {
  // From the start of the window's history: a console may scroll its lines up as it ends.
  std::istringstream lines(tmux({"capture-pane", "-p", "-S", "-"}));
  std::string shown;
  std::string pending_empty_lines;
  for (std::string line; std::getline(lines, line);) {
    line = without_trailing_spaces(line);
    if (line.starts_with("Pane is dead")) {
      break;
    }
    if (line.empty()) {
      pending_empty_lines += '\n';
      continue;
    }
    shown += pending_empty_lines + line + '\n';
    pending_empty_lines.clear();
  }
  return shown;
}

bool terminal_window::wait_for_screen_holding(const std::string& text,
                                              std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (screen().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  return true;
}

std::optional<int> terminal_window::status() const {
  const std::string written = status_file_.text();
  if (!written.ends_with('\n')) {
    return std::nullopt;
  }
  return std::stoi(written);
}

std::string terminal_window::title() const {
  std::string shown = tmux({"display-message", "-p", "#{pane_title}"});
  if (shown.ends_with('\n')) {
    shown.pop_back();
  }
  return shown;
}

bool terminal_window::running() const {
  return !status().has_value();
}

std::optional<int> terminal_window::wait_for_exit(std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running() && std::chrono::steady_clock::now() <= deadline) {
    std::this_thread::sleep_for(poll_interval);
  }
  return status();
}

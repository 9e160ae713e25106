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
  // tmux reads what a command writes while it runs, and may not read the last of it once it
  // has seen the command end: the shell waits a moment before it ends with the command's status.
  const std::string command =
      "sh -c " + shell_quoted(shell_command + "; status=$?; sleep 1; exit $status");
  // The window is set to stay after its command before the command starts: no configuration
  // file, then the option, then the session, in one call.
  std::vector<std::string> arguments = {"start-server", ";",  "set-option",  "-g", "remain-on-exit",
                                        "on",           ";",  "new-session", "-d", "-x",
                                        "100",          "-y", "25",          "-c", directory};
  arguments.push_back(command);
  tmux(arguments);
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

bool terminal_window::running() const {
  return tmux({"display-message", "-p", "#{pane_dead}"}) != "1\n";
}

std::optional<int> terminal_window::wait_for_exit(std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // "1 STATUS" once tmux has the status of the command that ended.
    const std::string dead = tmux({"display-message", "-p", "#{pane_dead} #{pane_dead_status}"});
    if (dead.starts_with("1 ") && dead.size() > 3) {
      return std::stoi(dead.substr(2));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

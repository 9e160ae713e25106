#include "child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string executable() {
  const std::string path = environment("QELVARIS_EXE");
  return path.empty() ? QELVARIS_EXE : path;
}

std::string launcher() {
  return environment("QELVARIS_LAUNCHER");
}

std::string as_written(std::string_view text) {
  const std::string newline = environment("QELVARIS_NEWLINE");
  if (newline.empty() || newline == "lf") {
    return std::string(text);
  }
  // A misspelt setting would otherwise fail every comparison for a reason nobody would guess.
  EXPECT_EQ(newline, "crlf") << "QELVARIS_NEWLINE must be lf or crlf";
  std::string written;
  for (const char c : text) {
    if (c == '\n') {
      written += '\r';
    }
    written += c;
  }
  return written;
}

child spawn() {
  // The command line is built before the fork: the child only rearranges descriptors and execs.
  const std::string program = executable();
  const std::string starter = launcher();
  std::vector<char*> argv;
  if (!starter.empty()) {
    argv.push_back(const_cast<char*>(starter.c_str()));
  }
  argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      close(fd);
    }
    // execvp looks a bare launcher name such as "wine" up in PATH.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

void send(child& c, const std::string& bytes) {
  ASSERT_EQ(write(c.in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool read_until(child& c, std::string& collected, const std::string& wanted,
                std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ends_with(collected, wanted)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd p{c.out, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t got = read(c.out, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    collected.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

namespace {

// Moves whatever the ready pipes hold into `out` or `err`; a pipe at its end leaves `open`.
// Returns whether any bytes came.
bool collect_ready(std::vector<pollfd>& open, const child& c, std::string& out, std::string& err) {
  bool any = false;
  for (auto it = open.begin(); it != open.end();) {
    char buffer[4096];
    const ssize_t got = it->revents != 0 ? read(it->fd, buffer, sizeof buffer) : -2;
    if (got > 0) {
      (it->fd == c.out ? out : err).append(buffer, static_cast<std::size_t>(got));
      any = true;
    }
    if (got == 0 || got == -1) {
      close(it->fd);
      it = open.erase(it);
    } else {
      ++it;
    }
  }
  return any;
}

}  // namespace

finished finish(child& c, std::string out) {
  if (c.in >= 0) {
    close(c.in);
    c.in = -1;
  }
  std::string err;
  std::vector<pollfd> open{{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
  constexpr auto silence_limit = std::chrono::seconds(60);
  auto deadline = std::chrono::steady_clock::now() + silence_limit;
  int status = 0;
  bool ended = false;
  // The pipes are read until the program has ended and they are empty, not until they close:
  // under Wine, helper processes that the program's start spawned hold standard error open
  // for seconds after it exits, yet write nothing to it. Everything the program wrote is in
  // the pipes by the time it has ended.
  while (!open.empty()) {
    ended = ended || waitpid(c.pid, &status, WNOHANG) == c.pid;
    const int ready = poll(open.data(), open.size(), ended ? 0 : 10);
    if (ready > 0 && collect_ready(open, c, out, err)) {
      deadline = std::chrono::steady_clock::now() + silence_limit;
    } else if (ready <= 0 && ended) {
      break;
    } else if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not finish";
      kill(c.pid, SIGKILL);
      break;
    }
  }
  for (const pollfd& p : open) {
    close(p.fd);
  }
  if (!ended) {
    waitpid(c.pid, &status, 0);
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out, err};
}

finished run_with_input(const std::string& input) {
  child c = spawn();
  send(c, input);
  return finish(c);
}

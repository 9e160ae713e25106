/*
 * Runs a program as a child process, its standard streams on pipes or on the other ends the
 * options name, and gathers its output, exit status and peak memory. spawn forks and returns the
 * parent's pipe ends, send and read_until carry on a conversation over them, and finish closes the
 * input, drains both outputs and reaps the process, so it comes last. A descriptor of -1 marks an
 * end that is already closed.
 */
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

// An empty environment variable counts as unset: the path then comes from the macro, fixed at
// compile time.
std::string executable() {
  const char* path = std::getenv("QELVARIS_EXE");
  return path != nullptr && *path != '\0' ? path : QELVARIS_EXE;
}

child spawn() {
  return spawn(spawn_options{});
}

namespace {

// Setting -1 makes a second call harmless; otherwise it could close an unrelated descriptor that
// had since received the same number.
void close_if_open(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_program(const spawn_options& options, const std::string& path,
                                 int (&in)[2], int (&out)[2], int (&err)[2]) {
  // An ignored signal stays ignored across exec: give the program the default SIGPIPE that a
  // shell would, so that it is the program's own choice that is tested.
  std::signal(SIGPIPE, SIG_DFL);
  if (options.in == input_end::closed) {
    close(STDIN_FILENO);
  } else if (options.in == input_end::file) {
    const int file = open(options.input_file.c_str(), O_RDONLY);
    if (file < 0) {
      _exit(126);
    }
    dup2(file, STDIN_FILENO);
    close(file);
  } else {
    dup2(in[0], STDIN_FILENO);
  }
  if (options.out == output_end::full_device) {
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) {
      _exit(126);
    }
    dup2(full, STDOUT_FILENO);
    close(full);
  } else {
    dup2(out[1], STDOUT_FILENO);
  }
  dup2(err[1], STDERR_FILENO);
  // Without this the program would itself hold the write end of its input pipe and never see end
  // of input.
  for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) {
    close_if_open(*fd);
  }
  execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
  // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from the
  // parent.
  _exit(127);
}

}  // namespace

child spawn(const spawn_options& options) {
  // A program that stops reading early must fail the test, not kill it with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  // Closed before the fork, so that no process holds the read end when the program writes.
  if (options.out == output_end::reader_gone) {
    close_if_open(out[0]);
  }
  // Worked out before the fork, because getenv and string allocation are not async-signal-safe.
  const std::string path = executable();
  const pid_t pid = fork();
  if (pid == 0) {
    become_program(options, path, in, out, err);
  }
  // While the parent kept a write end open, its reads would never reach end of file.
  close_if_open(in[0]);
  close_if_open(out[1]);
  close_if_open(err[1]);
  if (options.in != input_end::pipe) {
    close_if_open(in[1]);
  }
  if (options.out != output_end::pipe) {
    close_if_open(out[0]);
  }
  return {pid, in[1], out[0], err[0]};
}

// write may take only part of the bytes, hence the loop. With SIGPIPE ignored, a vanished reader
// shows up as -1 and fails the assertion.
void send(child& c, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = write(c.in, bytes.data() + sent, bytes.size() - sent);
    ASSERT_GT(wrote, 0) << "the program stopped reading after " << sent << " bytes";
    sent += static_cast<std::size_t>(wrote);
  }
}

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Matches only when the collected text ends with the wanted text, so output running past it keeps
// the wait going. False means time ran out, the output ended or a read failed; what arrived stays
// in collected.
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
    // A timeout or an interrupted poll goes back to recompute the time left.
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

finished finish(child& c, std::string out) {
  if (c.in >= 0) {
    close(c.in);
    c.in = -1;
  }
  std::string err;
  std::vector<pollfd> open;
  for (const int fd : {c.out, c.err}) {
    if (fd >= 0) {
      open.push_back({fd, POLLIN, 0});
    }
  }
  // Both streams are polled together, so a program blocked on one full pipe cannot stall a parent
  // waiting on the other.
  while (!open.empty()) {
    // The 60 seconds apply to each wait, not to the whole run.
    if (poll(open.data(), open.size(), 60000) <= 0) {
      ADD_FAILURE() << "the program did not finish";
      kill(c.pid, SIGKILL);
      break;
    }
    for (auto it = open.begin(); it != open.end();) {
      char buffer[4096];
      // -2 means nothing to read yet, distinct from 0 (end of file) and -1 (error), which both
      // retire the stream.
      const ssize_t got = it->revents != 0 ? read(it->fd, buffer, sizeof buffer) : -2;
      if (got > 0) {
        (it->fd == c.out ? out : err).append(buffer, static_cast<std::size_t>(got));
      }
      if (got == 0 || got == -1) {
        close(it->fd);
        it = open.erase(it);
      } else {
        ++it;
      }
    }
  }
  int status = 0;
  rusage usage{};
  wait4(c.pid, &status, 0, &usage);
  // Death by signal is reported as a shell does: SIGKILL, signal 9, gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out, err,
          usage.ru_maxrss};
}

finished run_with_input(const std::string& input) {
  return run_with_input(input, spawn_options{});
}

finished run_with_input(const std::string& input, const spawn_options& options) {
  child c = spawn(options);
  if (options.in == input_end::pipe) {
    send(c, input);
  }
  return finish(c);
}

#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// How long a running program may write nothing before it counts as hung: 140 s, just below a
// test's own 150 s, so that a program that never ends is still reported here with what it
// wrote; or QELVARIS_SILENCE_LIMIT seconds for a launcher that makes it slower (under qemu-user
// the ARM64 program and the x86 one without AVX2 compute count 100000 in silence for minutes
// when many jobs share the machine).
std::chrono::seconds silence_limit() {
  const std::string seconds = environment("QELVARIS_SILENCE_LIMIT");
  if (seconds.empty()) {
    return std::chrono::seconds(140);
  }
  // A misspelt setting would otherwise pass for no limit at all, or for the default.
  char* end = nullptr;
  const long value = std::strtol(seconds.c_str(), &end, 10);
  EXPECT_TRUE(*end == '\0' && value > 0) << "QELVARIS_SILENCE_LIMIT must be a number of seconds";
  return std::chrono::seconds(value > 0 ? value : 140);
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
  return spawn(spawn_options{});
}

namespace {

void close_if_open(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// In the child: opens `path` as descriptor `target`, or gives up with status 126.
void open_as(const char* path, int flags, int target) {
  const int fd = open(path, flags);
  if (fd < 0) {
    _exit(126);
  }
  dup2(fd, target);
  close(fd);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_program(const spawn_options& options, char* const argv[], char** envp,
                                 int (&in)[2], int (&out)[2], int (&err)[2]) {
  // An ignored signal stays ignored across exec: give the program the default SIGPIPE and
  // SIGXFSZ that a shell would, so that it is the program's own choice that is tested.
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGXFSZ, SIG_DFL);
  if (options.in == input_end::closed) {
    close(STDIN_FILENO);
  } else if (options.in == input_end::file) {
    open_as(options.input_file.c_str(), O_RDONLY, STDIN_FILENO);
  } else if (options.in == input_end::directory) {
    open_as("/", O_RDONLY, STDIN_FILENO);
  } else if (options.in == input_end::write_only) {
    open_as("/dev/null", O_WRONLY, STDIN_FILENO);
  } else {
    dup2(in[0], STDIN_FILENO);
    if (options.in == input_end::nonblocking_pipe) {
      fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
  }
  if (options.out == output_end::full_device) {
    open_as("/dev/full", O_WRONLY, STDOUT_FILENO);
  } else if (options.out == output_end::closed) {
    close(STDOUT_FILENO);
  } else if (options.out == output_end::file) {
    open_as(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
  } else {
    dup2(out[1], STDOUT_FILENO);
  }
  if (options.err == error_end::full_device) {
    open_as("/dev/full", O_WRONLY, STDERR_FILENO);
  } else if (options.err == error_end::closed) {
    close(STDERR_FILENO);
  } else {
    dup2(err[1], STDERR_FILENO);
  }
  for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) {
    close_if_open(*fd);
  }
  if (options.file_size_limit) {
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      _exit(126);
    }
  }
  // Last, so that nothing before exec runs under the limit.
  if (options.address_space_limit) {
    const rlimit limit{*options.address_space_limit, *options.address_space_limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
      _exit(126);
    }
  }
  environ = envp;
  // execvp looks a bare launcher name such as "wine" up in PATH.
  execvp(argv[0], argv);
  _exit(127);
}

// The program under test, preceded by its launcher if there is one.
std::vector<std::string> default_command() {
  std::vector<std::string> command;
  if (!launcher().empty()) {
    command.push_back(launcher());
  }
  command.push_back(executable());
  return command;
}

// This process's environment with `added` (NAME=VALUE) in place of any of the same names.
std::vector<std::string> environment_with(const std::vector<std::string>& added) {
  std::vector<std::string> all;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting(*entry);
    const std::string_view name = setting.substr(0, setting.find('=') + 1);
    const bool replaced = std::any_of(added.begin(), added.end(),
                                      [&](const std::string& a) { return a.starts_with(name); });
    if (!replaced) {
      all.emplace_back(setting);
    }
  }
  all.insert(all.end(), added.begin(), added.end());
  return all;
}

// execvp's view of `command`, valid as long as `command` is.
std::vector<char*> argv_of(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

child spawn(const spawn_options& options) {
  // A program that stops reading early must fail the test, not kill it with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // The command line is built before the fork: the child only rearranges descriptors and execs.
  const std::vector<std::string> command =
      options.command.empty() ? default_command() : options.command;
  std::vector<char*> argv = argv_of(command);
  const std::vector<std::string> settings = environment_with(options.environment);
  std::vector<char*> envp = argv_of(settings);

  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  // Closed before the fork, so that no process holds the read end when the program writes.
  if (options.out == output_end::reader_gone) {
    close_if_open(out[0]);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    become_program(options, argv.data(), envp.data(), in, out, err);
  }
  close_if_open(in[0]);
  close_if_open(out[1]);
  close_if_open(err[1]);
  if (options.in != input_end::pipe && options.in != input_end::nonblocking_pipe) {
    close_if_open(in[1]);
  }
  if (options.out != output_end::pipe) {
    close_if_open(out[0]);
  }
  if (options.err != error_end::pipe) {
    close_if_open(err[0]);
  }
  return {pid, in[1], out[0], err[0]};
}

void send(child& c, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = write(c.in, bytes.data() + sent, bytes.size() - sent);
    ASSERT_GT(wrote, 0) << "the program stopped reading after " << sent << " bytes";
    sent += static_cast<std::size_t>(wrote);
  }
}

void send(child& c, const long_input& input) {
  send(c, input.before);
  const std::string chunk(std::min<std::size_t>(input.times, 1 << 20), input.byte);
  for (std::size_t left = input.times; left > 0 && !testing::Test::HasFatalFailure();) {
    const std::size_t now = std::min(left, chunk.size());
    send(c, std::string_view(chunk).substr(0, now));
    left -= now;
  }
  if (!testing::Test::HasFatalFailure()) {
    send(c, input.after);
  }
}

bool read_until(int from, std::string& collected,
                const std::function<bool(const std::string&)>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done(collected)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd p{from, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    collected.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

std::function<bool(const std::string&)> ending_with(std::string tail) {
  return [tail = std::move(tail)](const std::string& text) { return text.ends_with(tail); };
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

finished finish(child& c, std::string out, std::string err) {
  if (c.in >= 0) {
    close(c.in);
    c.in = -1;
  }
  std::vector<pollfd> open;
  for (const int fd : {c.out, c.err}) {
    if (fd >= 0) {
      open.push_back({fd, POLLIN, 0});
    }
  }
  const auto silence = silence_limit();
  auto deadline = std::chrono::steady_clock::now() + silence;
  int status = 0;
  rusage usage{};
  bool ended = false;
  // The pipes are read until the program has ended and they are empty, not until they close:
  // under Wine, helper processes that the program's start spawned hold standard error open
  // for seconds after it exits, yet write nothing to it. Everything the program wrote is in
  // the pipes by the time it has ended.
  while (!open.empty()) {
    ended = ended || wait4(c.pid, &status, WNOHANG, &usage) == c.pid;
    const int ready = poll(open.data(), open.size(), ended ? 0 : 10);
    if (ready > 0 && collect_ready(open, c, out, err)) {
      deadline = std::chrono::steady_clock::now() + silence;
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
    wait4(c.pid, &status, 0, &usage);
  }
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + signal, out, err, usage.ru_maxrss, signal,
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

finished run_with_input(const std::string& input) {
  return run_with_input(input, spawn_options{});
}

finished run_with_input(const std::string& input, const spawn_options& options) {
  child c = spawn(options);
  if (options.in == input_end::pipe || options.in == input_end::nonblocking_pipe) {
    send(c, input);
  }
  return finish(c);
}

finished run_with_input_from_file(const std::string& input, spawn_options options) {
  const temporary_file file;
  { std::ofstream(file.path(), std::ios::binary) << input; }
  EXPECT_EQ(file.text(), input) << "cannot write the input to " << file.path();
  options.in = input_end::file;
  options.input_file = file.path();
  return run_with_input("", options);
}

temporary_file::temporary_file() {
  const char* dir = std::getenv("TMPDIR");
  path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qelvaris-XXXXXX";
  const int fd = mkstemp(path_.data());
  EXPECT_GE(fd, 0) << "cannot create " << path_;
  if (fd >= 0) {
    close(fd);
  }
}

temporary_file::~temporary_file() {
  unlink(path_.c_str());
}

std::string temporary_file::text() const {
  std::ifstream file(path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs a program and reports its peak resident memory, as GNU time's %M does:
//
//   peak_memory_of REPORT PROGRAM [ARGUMENT...]
//
// The program inherits this process's standard streams; its peak in KiB goes to the file
// REPORT, and this process exits with the program's status. A process's peak counts the
// memory it had before exec, and a test process that forked it directly would lend it its
// own: started from here, the program's peak starts from this small process's instead.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_memory_of REPORT PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
    return 125;
  }
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr || std::fprintf(report, "%ld\n", usage.ru_maxrss) < 0 ||
      std::fclose(report) != 0) {
    return 125;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

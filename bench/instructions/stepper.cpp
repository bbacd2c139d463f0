// Counts the instructions that a program executes in user space between
// its first SIGUSR1 and the SIGUSR2 after it, exactly, by single-stepping
// it under ptrace: for processors whose counters are out of reach (no
// perf events in a virtual machine) and instruction sets that valgrind
// cannot run. Usage: stepper PROGRAM ARGS...; prints the count on stderr
// as "instructions N", then lets the program run to its end.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stepper PROGRAM ARGS...\n");
    return 2;
  }
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[1], argv + 1);
    std::perror("execv");
    _exit(127);
  }
  int status = 0;
  bool stepping = false;
  std::uint64_t count = 0;
  long pass = 0;               // a signal to hand on to the program at the next resume
  waitpid(child, &status, 0);  // the stop at exec
  for (;;) {
    const auto request = stepping ? PTRACE_SINGLESTEP : PTRACE_CONT;
    if (ptrace(request, child, nullptr, reinterpret_cast<void*>(pass)) != 0) break;
    pass = 0;
    if (waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    if (sig == SIGTRAP) {
      if (stepping) ++count;
    } else if (sig == SIGUSR1) {
      stepping = true;
      count = 0;
    } else if (sig == SIGUSR2) {
      stepping = false;
      std::fprintf(stderr, "instructions %llu\n", static_cast<unsigned long long>(count));
    } else {
      pass = sig;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 1;
}

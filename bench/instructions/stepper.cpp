// Counts the instructions that a program executes in user space between
// its first SIGUSR1 and the SIGUSR2 after it, exactly, by single-stepping
// it under ptrace: for processors whose counters are out of reach (no
// perf events in a virtual machine) and instruction sets that valgrind
// cannot run. Usage: stepper PROGRAM ARGS...; prints the count on stderr
// as "instructions N", then lets the program run to its end. With
// STEPPER_PROFILE=FILE, also writes how often each instruction address ran
// there ("ADDRESS COUNT" in hex and decimal), for addr2line to place; the
// program's base address is in "base" (from /proc/PID/maps).
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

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
  long pass = 0;  // a signal to hand on to the program at the next resume
  const char* profile = std::getenv("STEPPER_PROFILE");
  std::map<unsigned long long, std::uint64_t> at;
  waitpid(child, &status, 0);  // the stop at exec
  for (;;) {
    const auto request = stepping ? PTRACE_SINGLESTEP : PTRACE_CONT;
    if (ptrace(request, child, nullptr, reinterpret_cast<void*>(pass)) != 0) break;
    pass = 0;
    if (waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    if (sig == SIGTRAP) {
      if (stepping) {
        ++count;
        if (profile != nullptr) {
          user_regs_struct regs{};
          if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) == 0) ++at[regs.rip];
        }
      }
    } else if (sig == SIGUSR1) {
      stepping = true;
      count = 0;
    } else if (sig == SIGUSR2) {
      stepping = false;
      std::fprintf(stderr, "instructions %llu\n", static_cast<unsigned long long>(count));
      if (profile != nullptr) {
        if (FILE* out = std::fopen(profile, "w")) {
          char maps[64];
          std::snprintf(maps, sizeof maps, "/proc/%d/maps", static_cast<int>(child));
          if (FILE* in = std::fopen(maps, "r")) {
            unsigned long long base = 0;
            if (std::fscanf(in, "%llx", &base) == 1) std::fprintf(out, "base %llx\n", base);
            std::fclose(in);
          }
          for (const auto& [rip, n] : at) std::fprintf(out, "%llx %llu\n", rip, static_cast<unsigned long long>(n));
          std::fclose(out);
        }
      }
    } else {
      pass = sig;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 1;
}

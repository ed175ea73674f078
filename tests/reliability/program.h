#pragma once
// Runs the real program as a child process: arguments without a shell, a wall-clock
// limit so a hang fails the test instead of stalling it, stdout and stderr kept apart.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "support/fresh_dir.h"

namespace zt::test {

namespace fs = std::filesystem;

inline std::string ProgramPath() { return std::string(ZT_BINARY_DIR) + "/zigtail"; }

struct Child {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;
  std::string out, err;

  std::vector<std::string> ErrLines() const {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < err.size()) {
      size_t nl = err.find('\n', pos);
      lines.push_back(err.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
      pos = nl == std::string::npos ? err.size() : nl + 1;
    }
    return lines;
  }
  /// The last JSON line on stdout (the end-of-run report), or null.
  nlohmann::json LastReport() const {
    size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos) return nullptr;
    size_t start = out.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return nlohmann::json::parse(out.substr(start, end + 1 - start), nullptr, false);
  }
};

/// Starts `argv` (argv[0] is the program) with `env` added to the environment, stdout
/// and stderr on pipes. Returns the pid; the read ends go to *out_fd and *err_fd.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* out_fd,
                   int* err_fd) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  *out_fd = out[0];
  *err_fd = err[0];
  return pid;
}

/// Runs to the end, or kills the child after `limit_sec` of wall time.
inline Child RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                 double limit_sec = 120) {
  Child c;
  int out_fd = -1, err_fd = -1;
  pid_t pid = Spawn(argv, env, &out_fd, &err_fd);
  if (pid < 0) return c;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_sec);
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&c.out, &c.err};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      c.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) c.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) c.signal = WTERMSIG(status);
  return c;
}

inline fs::path FreshDir(const std::string& name) { return zt::test::FreshDir("reliability", name); }

inline std::string WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

}  // namespace zt::test

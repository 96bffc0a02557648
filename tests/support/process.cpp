/*
 * Runs child processes for the tests and gathers their output. process_spawn starts a program with
 * both output streams on pipes, and process_wait drains those pipes until the child exits or the
 * deadline passes, then empties the ChildProcess. A child never waited for is killed by its
 * destructor. The stream queries use the same pair to run pactl and parse what it prints.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

double process_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Overwritten by each spawn and read by process_wait, so the reported seconds count from the
// latest process_spawn.
static double spawn_started;

// Safe to repeat, since the fields end at -1. The pid check matters because kill(-1, ...) would
// signal every process the user may signal.
static void process_end(ChildProcess& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  for (int fd : {child.out_fd, child.err_fd}) {
    if (fd >= 0) close(fd);
  }
  child.pid = child.out_fd = child.err_fd = -1;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      out_fd(std::exchange(other.out_fd, -1)),
      err_fd(std::exchange(other.err_fd, -1)) {}

// The child already held is killed and reaped before the new one is taken over; the self check
// keeps an object from killing its own child.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    process_end(*this);
    pid = std::exchange(other.pid, -1);
    out_fd = std::exchange(other.out_fd, -1);
    err_fd = std::exchange(other.err_fd, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  process_end(*this);
}

EnvSetting::EnvSetting(const char* name, const char* value) : name_(name) {
  // Copied before the change, as setenv may invalidate getenv's pointer. The flag tells a variable
  // set to an empty value from one that was unset.
  if (const char* now = std::getenv(name)) {
    previous_ = now;
    had_previous_ = true;
  }
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

EnvSetting::~EnvSetting() {
  if (had_previous_) setenv(name_.c_str(), previous_.c_str(), 1);
  else unsetenv(name_.c_str());
}

ChildProcess process_spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  for (const std::string& change : env) {
    const std::string name = change.substr(0, change.find('='));
    // Comparing with the '=' included keeps longer names: "LC_ALL=C" drops "LC_ALL=de" but not
    // "LC_ALL_X=1".
    std::erase_if(environment, [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  // These pointers refer into environment and argv_copy, so neither may change before posix_spawn
  // returns.
  std::vector<char*> envp, args;
  for (std::string& s : environment) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  int out[2], err[2];
  // O_CLOEXEC closes the original pipe ends in the child; the dup2 copies on 1 and 2 stay open
  // across exec.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ChildProcess child;
  spawn_started = process_now();
  if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, its reads would never see end of file.
  close(out[1]);
  close(err[1]);
  child.out_fd = out[0];
  child.err_fd = err[0];
  return child;
}

ProcessResult process_wait(ChildProcess& child, double timeout_seconds) {
  ProcessResult result;
  if (child.pid <= 0) return result;
  const double deadline = process_now() + timeout_seconds;
  bool out_open = true, err_open = true;
  char buffer[4096];
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    // Tested before the deadline, so a child that has already exited counts as exited even when
    // that is noticed late.
    if (done == child.pid) {
      result.exited = WIFEXITED(status);
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      break;
    }
    if (process_now() > deadline) {
      result.timed_out = true;
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      break;
    }
    // poll ignores a negative fd. Without that, a stream at end of file would report POLLHUP at
    // once every time and the loop would spin. The 20 ms limit bounds how long an exit goes
    // unnoticed.
    pollfd fds[2] = {{out_open ? child.out_fd : -1, POLLIN, 0}, {err_open ? child.err_fd : -1, POLLIN, 0}};
    poll(fds, 2, 20);
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      else (i == 0 ? out_open : err_open) = false;
    }
  }
  result.seconds = process_now() - spawn_started;
  // Whatever is still buffered after the exit.
  for (int fd : {child.out_fd, child.err_fd}) {
    // A descendant of the child may still hold the write end open, and a blocking read would then
    // wait for it.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) (fd == child.out_fd ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    close(fd);
  }
  child.pid = child.out_fd = child.err_fd = -1;
  return result;
}

double process_exited_after(const ChildProcess& child, double since, double timeout_seconds) {
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the exit status for process_wait to collect. With WNOHANG and no exit yet,
    // the call succeeds and si_pid stays 0.
    if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return -1.0;
    const double now = process_now();
    if (info.si_pid == child.pid) return now - since;
    if (now - since > timeout_seconds) return -1.0;
    usleep(1000);
  }
}

std::vector<pid_t> playing_stream_pids() {
  ChildProcess pactl = process_spawn({"/usr/bin/pactl", "list", "sink-inputs"}, {"LC_ALL=C"});
  const ProcessResult listed = process_wait(pactl, 5.0);
  std::vector<pid_t> pids;
  const std::string key = "application.process.id = \"";
  for (std::size_t at = listed.out.find(key); at != std::string::npos; at = listed.out.find(key, at + 1)) {
    // atol stops at the closing quote, so `application.process.id = "4242"` gives 4242.
    pids.push_back(static_cast<pid_t>(std::atol(listed.out.c_str() + at + key.size())));
  }
  return pids;
}

bool process_plays_a_stream(pid_t pid) {
  const std::vector<pid_t> pids = playing_stream_pids();
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

std::string process_describe(const ProcessResult& result) {
  char line[160];
  // Timeout comes first: such a result has signal 0 and status -1, and would otherwise read as an
  // exit with status -1.
  if (result.timed_out) std::snprintf(line, sizeof line, "still running after %.1f s", result.seconds);
  else if (result.signal != 0) std::snprintf(line, sizeof line, "killed by signal %d after %.1f s", result.signal, result.seconds);
  else std::snprintf(line, sizeof line, "exited with status %d after %.1f s", result.status, result.seconds);
  constexpr size_t err_tail = 2000;  // characters
  // Keeps the end, where the last messages are: of 2500 characters, the first 500 are dropped.
  const std::string err = result.err.size() > err_tail ? result.err.substr(result.err.size() - err_tail) : result.err;
  return std::string(line) + (err.empty() ? "; nothing on stderr" : "; stderr ends: " + err);
}

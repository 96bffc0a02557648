// Starting the real executable as a viewer would, and collecting what it did.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Owns what it started: a child still running when this goes (a failed ASSERT) is killed and reaped.
struct ChildProcess {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;

  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
};

struct ProcessResult {
  bool exited = false;     // false: killed by a signal, or still running at the deadline (then killed)
  bool timed_out = false;  // still running at the deadline
  int status = -1;         // exit status when exited normally; -1 otherwise
  int signal = 0;          // the signal that ended it before the deadline, else 0
  std::string out, err;
  double seconds = 0.0;  // wall time from spawn to exit (or to the kill)
};

// How a process that did not exit normally ended, with the end of what it wrote to stderr, for a
// failed assertion's message.
std::string process_describe(const ProcessResult& result);

// env: "NAME=value" sets, "NAME" alone removes, on top of this process's environment.
ChildProcess process_spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
ProcessResult process_wait(ChildProcess& child, double timeout_seconds);
// Seconds from `since` until the child exited, left unreaped for process_wait; negative if it was
// still running `timeout_seconds` after `since`. Polls every millisecond.
double process_exited_after(const ChildProcess& child, double since, double timeout_seconds);
double process_now();  // monotonic seconds

// Sets (or with no value, removes) one variable of this process's environment for a scope, then
// puts back what was there.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value);
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;
  ~EnvSetting();

 private:
  std::string name_, previous_;
  bool had_previous_ = false;
};

// The process ids of the streams playing on the sound server the environment names, as
// `pactl list sink-inputs` says; and whether process `pid` has one among them.
std::vector<pid_t> playing_stream_pids();
bool process_plays_a_stream(pid_t pid);

// How the show is started: its executable, or the Windows build under wine when the environment
// names one in HALCYRA_WINDOWS_EXE (the wine variants of the tests that drive the show), started by
// tests/wine/wine-show or by the launcher HALCYRA_WINDOWS_LAUNCHER names (the 32-bit build's).
std::vector<std::string> show_command();
// The show's boot and end entries alone, ending by themselves `seconds` after the music starts (the
// programme's natural end, at a moment of the caller's choosing); under wine with HALCYRA_WINDOWS_EXE,
// the Windows build's driver beside it.
std::vector<std::string> end_driver_command(double seconds);

// The show runs under emulation when HALCYRA_SHOW_EMULATED is set: the 32-bit Windows build through
// qemu-i386 (tests/win32), 5 to 20 times slower than on a PC. There a wait that only tells a hang
// from a slow start or end lasts show_wait_s(seconds), and how quickly the show answers is not
// checked: emulation cannot promise it.
bool show_emulated();
double show_wait_s(double seconds);

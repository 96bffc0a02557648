#include "sound_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

namespace {

constexpr int answer_attempts = 100;
constexpr auto answer_retry = std::chrono::milliseconds(50);
constexpr double probe_timeout_s = 5.0;
constexpr double reap_timeout_s = 5.0;

}  // namespace

ScratchDir::ScratchDir() {
  char dir_template[] = "/tmp/halcyra-sound-XXXXXX";
  if (!mkdtemp(dir_template)) return;
  path = dir_template;
  mkdir((path + "/pulse").c_str(), 0700);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

SoundServer& SoundServer::operator=(SoundServer&& other) noexcept {
  if (this != &other) {
    server_kill(*this);
    process = std::move(other.process);
    socket = std::exchange(other.socket, "");
  }
  return *this;
}

SoundServer::~SoundServer() {
  server_kill(*this);
}

SoundServer server_start(const std::string& dir) {
  SoundServer server;
  // No shared memory, as scripts/test's server: PulseAudio 16.1 aborts on its count of blocks imported
  // from clients that come and go.
  server.process = process_spawn(
      {"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
       "--log-level=error",
       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir + "/native",
       "--load=module-null-sink sink_name=recovery_sink rate=44100 channels=2"},
      {"XDG_RUNTIME_DIR=" + dir, "PULSE_RUNTIME_PATH=" + dir + "/pulse", "PULSE_SERVER"});
  const std::string socket = "unix:" + dir + "/native";
  for (int i = 0; i < answer_attempts; ++i) {
    ChildProcess probe = process_spawn({"/usr/bin/pactl", "info"}, {"PULSE_SERVER=" + socket});
    if (process_wait(probe, probe_timeout_s).status == 0) {
      server.socket = socket;
      break;
    }
    std::this_thread::sleep_for(answer_retry);
  }
  return server;
}

void server_kill(SoundServer& server) {
  if (server.process.pid > 0) {
    kill(server.process.pid, SIGCONT);
    kill(server.process.pid, SIGKILL);
    process_wait(server.process, reap_timeout_s);
  }
  server.socket.clear();
}

void server_freeze(SoundServer& server) {
  if (server.process.pid > 0) kill(server.process.pid, SIGSTOP);
}

void server_thaw(SoundServer& server) {
  if (server.process.pid > 0) kill(server.process.pid, SIGCONT);
}

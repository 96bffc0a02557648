/*
 * Starts a private PulseAudio daemon in a scratch folder and polls it with pactl until it answers,
 * so a non-empty socket means a server that has replied. Reassignment and destruction both end the
 * daemon through server_kill. The folder holds the socket, so a ScratchDir is declared before its
 * SoundServer and outlives it.
 */
#include "sound_server.h"

#include <signal.h>
#include <stdlib.h>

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
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

SoundServer& SoundServer::operator=(SoundServer&& other) noexcept {
  if (this != &other) {
    // The new daemon is already running here; with a shared folder, call server_kill before
    // server_start to avoid overlap.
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
  server.process = process_spawn({HALCYRA_SOURCE_DIR "/tests/support/sound-server", dir, "recovery_sink", "44100",
                                  "--log-level=error"});
  const std::string socket = "unix:" + dir + "/pulse/native";
  // The pauses alone add up to 100 x 50 ms = 5 s; slow probes lengthen that.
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
  // A pid of 0 would signal the caller's own process group.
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

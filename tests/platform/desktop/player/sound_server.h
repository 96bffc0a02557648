// A private PulseAudio daemon with one null sink, for the tests that kill, freeze or restart the sound
// server; the machine's own server and its other clients are never touched.
#pragma once
#include <string>

#include "support/process.h"

// A fresh folder for a private server's socket and runtime files, removed with its contents when this goes.
struct ScratchDir {
  std::string path;  // empty if none could be made

  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
};

// Owns the daemon: when this goes, a frozen one is thawed first, then it is killed and reaped.
struct SoundServer {
  ChildProcess process;
  std::string socket;  // "unix:<path>" for PULSE_SERVER; empty when it did not start

  SoundServer() = default;
  SoundServer(SoundServer&& other) noexcept = default;
  SoundServer& operator=(SoundServer&& other) noexcept;
  ~SoundServer();
};

// The daemon with its socket in `dir`, once it answers; empty socket if it did not within seconds.
SoundServer server_start(const std::string& dir);
void server_kill(SoundServer& server);    // as a crash would: its clients see the connection drop
void server_freeze(SoundServer& server);  // SIGSTOP: connections stay open and nothing answers
void server_thaw(SoundServer& server);    // SIGCONT

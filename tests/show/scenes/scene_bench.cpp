// Benchmark, not a test: how long each scene takes per frame and per start on this machine's OpenGL, and
// how much memory a whole run of the real executable peaks at. Prints figures; judges nothing.
//   scene_bench [frames] [--only SCENE] [--full-run]
//   scene_bench --programme   the show itself, music and all, its frame rate by scene kind
//   scene_bench --fill LAYERS the renderer's fill rate alone (see bench_fill)
// Needs a 1280x720 X display (Mesa llvmpipe under Xvfb here; set LP_NUM_THREADS to fix its threads).
// Each scene plays its whole programme entry over the given number of frames (default 300), every frame
// cleared, rendered and presented as the sequencer does it.
#include "audio/beat.h"
#include "display/display.h"
#include "display/draw.h"
#include "display/gl.h"
#include "priority.h"
#include "programme.h"
#include "scenes/scenes.h"
#include "timeline.h"

#ifdef _WIN32
#include <windows.h>  // before gl.h, which needs its calling conventions
#else
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace {

constexpr double frame_budget_ms = 1000.0 / 60.0;
constexpr int beat_every_frames = 30;  // a beat now and then, so the listening scenes kick as in the show

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
  return values[index];
}

struct Scene {
  const char* name;
  void (*init)();
  void (*render)(float);
  float duration;  // seconds: the programme entry it plays
};

// The start as the sequencer makes it, finished on the GPU side so the upload is counted.
double time_start(void (*init)()) {
  const double t0 = now_ms();
  init();
  glFinish();
  return now_ms() - t0;
}

void bench_scene(const Scene& scene, int frames) {
  const double start_ms = time_start(scene.init);
  const float dt = scene.duration / static_cast<float>(frames);
  std::vector<double> frame_ms;
  frame_ms.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    if (i % beat_every_frames == beat_every_frames - 1) beat_pending = 1;
    const double t0 = now_ms();
    frame_clear();
    scene.render(dt);
    frame_present();
    frame_ms.push_back(now_ms() - t0);
  }
  beat_pending = 0;
  const double median = percentile(frame_ms, 0.5), p99 = percentile(frame_ms, 0.99);
  std::printf("%-16s %9.2f %9.2f %9.2f   %s\n", scene.name, median, p99, start_ms,
              median <= frame_budget_ms && start_ms < frame_budget_ms ? "ok" : "over budget");
}

// The show's own loop (as its main runs it, boot and end entries bringing the display and music up and
// down), every tick timed and put to the scene kind it drew. Prints one line per kind:
//   programme KIND FRAMES FRAMES_PER_S AT_60_HZ MEDIAN_MS P99_MS LONGEST_MS
// frames per second being the kind's frames over the time they took, and AT_60_HZ the rate the same
// frames would make on a 60 Hz screen that shows each at the first refresh after it is drawn (a frame
// of 18 ms is shown for two refreshes). Xvfb has no refresh to wait for.
// The browser benchmark reads these lines.
int bench_programme() {
  constexpr size_t most_frames = 1 << 20;
  constexpr double refresh_ms = 1000.0 / 60.0;
  struct Tick {
    unsigned entry;
    double ms;
  };
  std::vector<Tick> ticks;
  ticks.reserve(most_frames);
  raise_priority();
  programme_start();
  double frame_time = 0.0;
  std::string renderer = "(none)";  // read while the show's context is current
  do {
    const double tick_start = display_time();
    timeline_tick(static_cast<float>(frame_time));
    frame_time = display_time() - tick_start;
    ticks.push_back({timeline.current, frame_time * 1000.0});
    if (ticks.size() == 2 && display_is_open()) renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  } while (!display_esc_down() && display_is_open() && ticks.size() < most_frames);
  std::printf("renderer: %s, LP_NUM_THREADS=%s, the show's programme at %dx%d\n", renderer.c_str(),
              std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(unset)", display_width,
              display_height);
  std::vector<std::string> kinds;
  for (unsigned i = 0; i < programme_entry_count(); ++i) {
    const std::string kind = programme_entry_kind(i);
    if (kind != "boot" && kind != "end" && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
      kinds.push_back(kind);
  }
  for (const std::string& kind : kinds) {
    std::vector<double> ms;
    double total_ms = 0.0, paced_ms = 0.0;
    for (const Tick& tick : ticks) {
      if (kind != programme_entry_kind(tick.entry)) continue;
      ms.push_back(tick.ms);
      total_ms += tick.ms;
      paced_ms += std::max(1.0, std::ceil(tick.ms / refresh_ms)) * refresh_ms;
    }
    if (ms.empty()) continue;
    std::printf("programme %-16s %6zu %8.1f %8.1f %8.2f %8.2f %8.2f\n", kind.c_str(), ms.size(),
                ms.size() * 1000.0 / total_ms, ms.size() * 1000.0 / paced_ms, percentile(ms, 0.5),
                percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()));
  }
  return ticks.empty() ? 1 : 0;
}

// The renderer's fill rate alone, to set beside a plain WebGL page doing the same
// (tests/web/frame_rate_bench.py draws that one the same way): each frame a clear and LAYERS quads
// filling the picture, textured with a 256x256 checker at half opacity, blended and depth-tested as the
// show draws, then finished. Prints "fill LAYERS MEDIAN_MS".
int bench_fill(int layers) {
  constexpr int size = 256, square = 32, frames = 120;
  display_open();
  if (!display_is_open()) return 1;
  std::vector<std::uint8_t> pixels(size * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t v = ((x / square + y / square) & 1) ? 230 : 40;
      std::uint8_t* p = &pixels[(y * size + x) * 4];
      p[0] = v, p[1] = static_cast<std::uint8_t>(255 - v), p[2] = 128, p[3] = 255;
    }
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // As the show's own textures wrap; the page's GL bridge makes this clamp-to-edge, as the WebGL one does.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  std::vector<double> ms;
  for (int f = 0; f < frames; ++f) {
    const double t0 = now_ms();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int k = 0; k < layers; ++k) draw_textured_quad(texture, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f);
    glFinish();
    ms.push_back(now_ms() - t0);
  }
  glDeleteTextures(1, &texture);
  display_close();
  std::printf("fill %d %.2f\n", layers, percentile(ms, 0.5));
  return 0;
}

#ifndef _WIN32
// Peak resident memory of the real executable playing the whole show, in MiB. Linux only: the Windows
// build of the benchmark (run under wine) measures the scenes alone.
double full_run_peak_mib() {
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>(HALCYRA_EXE), nullptr};
  if (posix_spawn(&pid, HALCYRA_EXE, nullptr, nullptr, argv, environ) != 0) return -1.0;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1.0;
  return usage.ru_maxrss / 1024.0;  // KiB on Linux
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they come, also into a file
  int frames = 300;
  bool full_run = false;
  const char* only = nullptr;  // one scene alone, for profiling
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--programme") == 0) return bench_programme();
    if (std::strcmp(argv[i], "--fill") == 0 && i + 1 < argc) return bench_fill(std::max(1, std::atoi(argv[i + 1])));
    if (std::strcmp(argv[i], "--full-run") == 0) full_run = true;
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    else frames = std::max(10, std::atoi(argv[i]));
  }

  display_open();
  if (!display_is_open()) {
    std::fprintf(stderr, "scene_bench: no display (is DISPLAY set?)\n");
    return 1;
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("renderer: %s, LP_NUM_THREADS=%s, %d frames per scene at %dx%d\n", renderer ? renderer : "?",
              threads ? threads : "(unset)", frames, display_width, display_height);

  // Programme order, so every scene finds the state the one before it leaves.
  const Scene scenes[] = {
      {"card_flyin_a", card_flyin_a_init, card_flyin_a_render, 6.56f},
      {"card_flyin_b", card_flyin_b_init, card_flyin_b_render, 6.56f},
      {"photo_scene", photo_scene_init, photo_scene_render, 5.56f},
      {"flag_transition", flag_transition_init, flag_transition_render, 1.0f},
      {"ring_scene_b", ring_scene_b_init, ring_scene_b_render, 5.56f},
      {"ring_scene_a", ring_scene_a_init, ring_scene_a_render, 5.56f},
      {"card_flyin_c", card_flyin_c_init, card_flyin_c_render, 6.56f},
      {"fade_scene", fade_scene_init, fade_scene_render, 2.0f},
  };
  std::printf("%-16s %9s %9s %9s\n", "scene", "median_ms", "p99_ms", "start_ms");
  for (const Scene& scene : scenes) {
    if (!only || std::strcmp(only, scene.name) == 0) bench_scene(scene, frames);
  }

  // The photo scene starts twelve times, each with its own picture and icon.
  std::vector<double> photo_starts;
  for (int v = 1; v < photo_variant_count; ++v) photo_starts.push_back(time_start(photo_scene_init));
  std::printf("photo_scene starts of variants 1-11: median %.2f ms, max %.2f ms\n", percentile(photo_starts, 0.5),
              *std::max_element(photo_starts.begin(), photo_starts.end()));
  display_close();

#ifndef _WIN32
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("benchmark process peak RSS: %.1f MiB\n", self.ru_maxrss / 1024.0);
  if (full_run) {
    std::printf("full run of %s ...\n", HALCYRA_EXE);
    std::fflush(stdout);
    std::printf("full run peak RSS: %.1f MiB\n", full_run_peak_mib());
  }
#else
  (void)full_run;
#endif
  return 0;
}

// Not a test: ends the real show many times, each by Esc, a close request or the end entry chosen at
// random and at a random moment, and counts how each kind of end went. Under wine
// (HALCYRA_WINDOWS_EXE and HALCYRA_WINDOWS_END_DRIVER set, as the wine tests set them) it ends the
// Windows build. Needs a sound server (the music must be playing when the end comes).
//   show_end_bench [RUNS] [--seed N] [--latest SECONDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "e2e/show_end.h"

namespace {

constexpr int default_runs = 200;
constexpr double earliest_s = 0.2;         // after the window appears
constexpr double default_latest_s = 6.0;   // the first card, its music, and the first photo scene
constexpr double exit_bound_s = 2.0;

struct Tally {
  int runs = 0, clean = 0, signalled = 0, nonzero = 0, hung = 0, slow = 0, no_window = 0;
  std::vector<double> took;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = default_runs;
  unsigned seed = std::random_device{}();
  double latest_s = default_latest_s;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) seed = static_cast<unsigned>(std::atol(argv[++i]));
    else if (!std::strcmp(argv[i], "--latest") && i + 1 < argc) latest_s = std::atof(argv[++i]);
    else runs = std::atoi(argv[i]);
  }
  const char* windows = std::getenv("HALCYRA_WINDOWS_EXE");
  std::printf("%d ends of %s, seed %u, moments %.1f to %.1f s after the window\n", runs,
              windows && *windows ? windows : show_command().front().c_str(), seed, earliest_s, latest_s);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, 2);
  std::uniform_real_distribution<double> moment(earliest_s, latest_s);
  XvfbServer server = xvfb_start(display_width, display_height);
  Display* dpy = server.display.empty() ? nullptr : x11_open(server.display);
  if (!dpy) {
    std::fprintf(stderr, "show_end_bench: no virtual screen\n");
    return 1;
  }
  std::map<ShowEnding, Tally> tallies;
  for (int i = 0; i < runs; ++i) {
    const ShowEnding ending = show_endings[pick(random)];
    const double at = moment(random);
    const ShowEndRun run = show_end_run(dpy, server.display, ending, at);
    Tally& t = tallies[ending];
    ++t.runs;
    if (show_end_clean(run, exit_bound_s)) ++t.clean;
    if (!run.window) ++t.no_window;
    else if (run.result.timed_out || run.took < 0.0) ++t.hung;
    else if (run.result.signal != 0) ++t.signalled;
    else if (run.result.status != 0) ++t.nonzero;
    else if (!show_end_clean(run, exit_bound_s)) ++t.slow;
    // The end entry's figure includes its music's start, so it says nothing of the exit's time.
    if (run.took >= 0.0 && ending != ShowEnding::end_entry) t.took.push_back(run.took);
    if (!show_end_clean(run, exit_bound_s)) {
      std::printf("run %d, %s at %.2f s: %s\n", i + 1, show_ending_name(ending), at, show_end_describe(run).c_str());
    }
    std::fflush(stdout);
  }
  x11_close(dpy);
  std::printf("\n%-14s %5s %6s %9s %8s %5s %5s %9s %13s %13s\n", "ending", "runs", "clean", "signalled", "status!=0",
              "hung", "slow", "no window", "gone median", "gone longest");
  int clean = 0;
  for (const ShowEnding ending : show_endings) {
    const Tally& t = tallies[ending];
    clean += t.clean;
    std::printf("%-14s %5d %6d %9d %8d %5d %5d %9d", show_ending_name(ending), t.runs, t.clean, t.signalled, t.nonzero,
                t.hung, t.slow, t.no_window);
    if (t.took.empty()) std::printf(" %13s %13s\n", "-", "-");
    else std::printf(" %11.2f s %11.2f s\n", percentile(t.took, 0.5), percentile(t.took, 1.0));
  }
  std::printf("clean ends: %d of %d\n", clean, runs);
  return clean == runs ? 0 : 1;
}

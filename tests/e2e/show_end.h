// Ending the real show the three ways it ends, at a moment of the caller's choosing: Esc, a close
// request (what a window manager sends), and the programme's own end entry.
#pragma once
#include <string>
#include <vector>

#include "support/process.h"
#include "support/x11_session.h"

enum class ShowEnding { esc, close_request, end_entry };
constexpr ShowEnding show_endings[] = {ShowEnding::esc, ShowEnding::close_request, ShowEnding::end_entry};
const char* show_ending_name(ShowEnding ending);

struct ShowEndRun {
  ShowEnding ending = ShowEnding::esc;
  bool window = false;  // the show's window appeared
  // Seconds from the end asked for to the process gone; negative when it was still there at the
  // deadline, and then killed. For the end entry, from the chosen moment after its window appeared,
  // so it includes however long its music took to start.
  double took = -1.0;
  ProcessResult result;
  std::string stuck;  // when no window appeared: the show's and wine's processes at that moment
};

// Starts the show on the screen `display` (`dpy` connected to it) with `env` added, lets it play
// `moment_s` seconds after its window appears, ends it as `ending` says and collects its exit. For
// the end entry the driver is started instead, told to end `moment_s` seconds into its music.
ShowEndRun show_end_run(Display* dpy, const std::string& display, ShowEnding ending, double moment_s,
                        const std::vector<std::string>& env = {});

// Whether the run ended as every run must: its window seen, status 0, and gone within `bound_s` of an
// Esc or a close request (the end entry's own bound is the frozen-server test's).
bool show_end_clean(const ShowEndRun& run, double bound_s);
std::string show_end_describe(const ShowEndRun& run);

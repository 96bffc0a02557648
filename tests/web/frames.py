"""The page's frame rate by scene kind: a recorder put into the page before its own script runs, timing
every animation frame the show ticks in, and what it recorded turned into figures per scene kind."""

import statistics

# A frame this much longer than a 60 Hz refresh (16.7 ms) was shown for two refreshes or more.
LATE_MS = 25.0

# Wraps requestAnimationFrame (the show's frame loop asks for each frame through it) so that each tick
# of a playing show leaves its start, its time on the main thread and the programme entry it drew in
# arrays made once. Needs the test page's hooks (web_test_entry).
RECORDER = """(() => {
  const size = 1 << 17, ask = window.requestAnimationFrame.bind(window);
  const frames = {start: new Float64Array(size), busy: new Float64Array(size), entry: new Int32Array(size), count: 0};
  window.halcyraFrames = frames;
  window.requestAnimationFrame = (callback) => ask((stamp) => {
    const start = performance.now();
    callback(stamp);
    if (!window.halcyra || halcyra.state !== 'playing' || !window.Module || !Module._web_test_entry) return;
    if (frames.count === size) return;
    frames.start[frames.count] = start;
    frames.busy[frames.count] = performance.now() - start;
    frames.entry[frames.count++] = Module._web_test_entry();
  });
})();"""


def install(browser):
    """Puts the recorder into every page the browser opens from now on; returns what uninstall takes."""
    return browser.call("Page.addScriptToEvaluateOnNewDocument", {"source": RECORDER})["identifier"]


def uninstall(browser, identifier):
    browser.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": identifier})


class Collector:
    """Reads the recorder's frames as the show plays (the page reloads when it ends, losing them)."""

    def __init__(self, browser):
        self.browser = browser
        self.start, self.busy, self.entry = [], [], []
        self.kinds = []

    def read(self):
        """Takes the frames recorded since the last read; call every second or two while the show plays."""
        if not self.kinds:
            self.kinds = self.browser.evaluate(
                "window.Module && Module._web_test_name_entries && halcyra.state === 'playing'"
                " ? (Module._web_test_name_entries(), halcyra.entryKinds) : null") or []
        got = self.browser.evaluate(f"""(() => {{ const f = window.halcyraFrames; if (!f) return null;
          const from = {len(self.start)}; if (f.count < from) return null;
          return [Array.from(f.start.subarray(from, f.count)), Array.from(f.busy.subarray(from, f.count)),
                  Array.from(f.entry.subarray(from, f.count))]; }})()""")
        if got:
            self.start += got[0]
            self.busy += got[1]
            self.entry += got[2]

    def by_kind(self):
        """{kind: Rate} over the frames recorded, each frame's time being until the next began; the
        boot and end entries left out."""
        gaps, busy = {}, {}
        for i in range(len(self.start) - 1):
            entry = self.entry[i]
            kind = self.kinds[entry] if entry < len(self.kinds) else "?"
            if kind in ("boot", "end"):
                continue
            gaps.setdefault(kind, []).append(self.start[i + 1] - self.start[i])
            busy.setdefault(kind, []).append(self.busy[i])
        return {kind: Rate(len(g), len(g) * 1000.0 / sum(g), statistics.median(g), max(g),
                           sum(1 for x in g if x > LATE_MS), statistics.median(busy[kind]))
                for kind, g in gaps.items()}


class Rate:
    """A scene kind's frames: how many, per second, the median and longest ms between frames, how many
    missed a 60 Hz screen's next refresh, and the median ms of main thread per tick."""

    def __init__(self, frames, per_second, median_ms, longest_ms, late, busy_ms):
        self.frames, self.per_second, self.median_ms = frames, per_second, median_ms
        self.longest_ms, self.late, self.busy_ms = longest_ms, late, busy_ms

    def __str__(self):
        return (f"{self.per_second:5.1f}/s median {self.median_ms:4.1f} ms, longest {self.longest_ms:5.1f} ms, "
                f"{self.late} late, main thread {self.busy_ms:4.1f} ms")


def table(rates):
    """One line per scene kind, in programme order, for a test or benchmark to print."""
    return "\n".join(f"  {kind:16} {rate}" for kind, rate in rates.items())

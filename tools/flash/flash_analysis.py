#!/usr/bin/python3
"""flash_analysis: counts the general and red flashes in a video, by the WCAG 2.x flash thresholds.

    tools/flash/flash_analysis.py VIDEO [--list]

Decodes VIDEO with ffmpeg to raw RGB through a pipe and, per frame, takes the mean relative luminance
and the mean red measure. Each series is split at its peaks and valleys into transitions; a transition
counts when its size passes the threshold and at least a quarter of the frame's pixels made that change
themselves. The video fails on more than six transitions (three flashes) in any one second, or on four
or more transitions in each of four seconds within any five; general and red are counted apart.
Prints the figures; exits 0 on a pass, 1 on a fail, 2 when the video cannot be read. --list prints each
counted transition too.

Implemented: full-frame and large-area flashing, slow ramps that add up to a flash over several frames.
Missing: a flash is measured on the whole frame's mean, so two areas flashing in opposite phase cancel,
and an area under a quarter of the frame is never counted, however bright (WCAG's own area is a 10°
field, about a ninth of a 1024x768 screen).
"""
import argparse
import json
import subprocess
import sys
from dataclasses import dataclass, field

import numpy as np

# Rec. 709 primaries' share of relative luminance, as WCAG's definition weighs linear R, G, B.
LUMINANCE_WEIGHTS = np.array([0.2126, 0.7152, 0.0722], dtype=np.float32)
GENERAL_STEP = 0.1        # relative luminance (0..1): a general transition changes by this or more
GENERAL_DARKER_BELOW = 0.8  # relative luminance: the darker side of a general transition lies below this
SATURATED_RED = 0.8       # R/(R+G+B) on linear values: at or above it a pixel is saturated red
RED_SCALE = 320.0         # red value = (R-G-B)*320 on linear values, 0 where negative: 0..320
RED_STEP = 20.0           # red value: a red transition changes by more than this
# Of the frame's pixels, each making the transition's change itself: between the frames at its two ends,
# moved by the step in the transition's direction (and, for general, darker side under 0.8; for red,
# saturated red on either side).
AREA_FRACTION = 0.25
# A reversal smaller than this from the running peak (or valley) is codec noise, not a new extreme;
# both far below the thresholds, so no flash is split by them.
GENERAL_NOISE = 0.002     # relative luminance
RED_NOISE = 0.5           # red value
# A second is any one-second period, starting on any frame; a transition falls where it completes.
MAX_PER_SECOND = 6        # transitions (three flashes) in any one second, at most
EXTENDED_PER_SECOND = 4   # transitions in a second that count towards the extended rule
EXTENDED_SECONDS = 4      # seconds of EXTENDED_PER_SECOND or more ...
EXTENDED_SPAN = 5         # ... within any this many consecutive seconds fail


def srgb_to_linear_table():
    """Linear value (0..1) of each 8-bit sRGB code, by WCAG's relative-luminance definition."""
    c = np.arange(256, dtype=np.float64) / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4).astype(np.float32)


LINEAR = srgb_to_linear_table()


@dataclass
class PixelFigures:
    """One frame's per-pixel figures, each an (H, W) array."""
    luminance: np.ndarray  # relative luminance, 0..1
    red: np.ndarray        # red value, (R-G-B)*320 on linear values with negatives set to 0: 0..320
    saturated: np.ndarray  # bool: R/(R+G+B) >= 0.8 on linear values (never for black)


def pixel_figures(rgb):
    """rgb: (H, W, 3) uint8 sRGB."""
    linear = LINEAR[rgb]
    r, g, b = linear[..., 0], linear[..., 1], linear[..., 2]
    total = r + g + b
    return PixelFigures(luminance=linear @ LUMINANCE_WEIGHTS,
                        red=np.maximum(r - g - b, 0.0) * RED_SCALE,
                        saturated=(total > 0.0) & (r >= SATURATED_RED * total))


def frame_figures(pixels):
    """(mean relative luminance 0..1, red measure 0..320) of a frame. The red measure is the frame's
    mean red value: WCAG's red state is (R-G-B)*320 with negatives set to zero, taken per pixel so that
    a red area beside a blue one is not cancelled by it; saturation is asked of each changing pixel."""
    return float(pixels.luminance.mean()), float(pixels.red.mean())


@dataclass
class Transition:
    start: int       # frame at the preceding peak or valley
    end: int         # frame at which the change is complete; the transition's moment
    before: float    # frame measure at start
    after: float     # frame measure at end
    area: float      # fraction of the frame's pixels that made the change themselves


def general_area(a, b, direction):
    """Fraction of pixels whose luminance changed by GENERAL_STEP or more in `direction`, with their
    own darker side below GENERAL_DARKER_BELOW: each of those pixels flashes by the general rule."""
    change = (b.luminance - a.luminance) * direction
    darker = np.minimum(a.luminance, b.luminance)
    return float(np.mean((change >= GENERAL_STEP) & (darker < GENERAL_DARKER_BELOW)))


def red_area(a, b, direction):
    """Fraction of pixels whose red value changed by more than RED_STEP in `direction`, saturated red
    in either or both states: each of those pixels makes a transition involving a saturated red."""
    change = (b.red - a.red) * direction
    return float(np.mean((change > RED_STEP) & (a.saturated | b.saturated)))


def general_counts(before, after):
    return abs(after - before) >= GENERAL_STEP and min(before, after) < GENERAL_DARKER_BELOW


def red_counts(before, after):
    return abs(after - before) > RED_STEP


class TransitionFinder:
    """Splits one frame measure's series at its peaks and valleys; each span between adjacent extremes
    is a candidate transition, kept when its size counts and a quarter of the frame made the change.

    The area is judged between the frames at the two extremes, not frame by frame: a flash spread over
    several frames (a smooth flicker) changes each pixel by less than the threshold per frame, yet is
    a flash all the same."""

    def __init__(self, noise, counts, area):
        self.noise, self.counts, self.area = noise, counts, area
        self.direction = 0          # +1 rising, -1 falling, 0 not yet known
        self.start = None           # (frame, measure, PixelFigures) at the last extreme
        self.extreme = None         # (frame, measure, PixelFigures) furthest along the current direction
        self.transitions = []
        self.short_of_area = 0      # spans whose size counted but not made by a quarter of the pixels

    def add(self, frame, measure, pixels):
        if self.start is None:
            self.start = self.extreme = (frame, measure, pixels)
            return
        if self.direction == 0:
            if abs(measure - self.start[1]) > self.noise:
                self.direction = 1 if measure > self.start[1] else -1
                self.extreme = (frame, measure, pixels)
            return
        if (measure - self.extreme[1]) * self.direction > 0:
            self.extreme = (frame, measure, pixels)
        elif (self.extreme[1] - measure) * self.direction > self.noise:
            self._close()
            self.start, self.extreme = self.extreme, (frame, measure, pixels)
            self.direction = -self.direction

    def finish(self):
        if self.direction != 0:
            self._close()

    def _close(self):
        (a, before, pa), (b, after, pb) = self.start, self.extreme
        if not self.counts(before, after):
            return
        area = self.area(pa, pb, self.direction)
        if area >= AREA_FRACTION:
            self.transitions.append(Transition(a, b, before, after, area))
        else:
            self.short_of_area += 1


@dataclass
class RuleFigures:
    transitions: list
    short_of_area: int         # spans of a counting size not made by a quarter of the frame's pixels
    worst_second: int          # most transitions in any one second
    worst_second_start: float  # seconds: where that second begins
    worst_span: int            # most seconds of 4+ transitions within any five
    worst_span_start: float    # seconds: where those five begin

    @property
    def fails(self):
        return bool(self.failure)

    @property
    def failure(self):
        """Which rule this series breaks, or an empty string."""
        if self.worst_second > MAX_PER_SECOND:
            return f"more than {MAX_PER_SECOND} transitions in one second"
        if self.worst_span >= EXTENDED_SECONDS:
            return f"{EXTENDED_PER_SECOND}+ transitions in each of {EXTENDED_SECONDS} seconds within {EXTENDED_SPAN}"
        return ""


def rule_figures(finder, frames, fps):
    ends = np.array([t.end for t in finder.transitions], dtype=np.int64)
    worst_second, worst_second_start = 0, 0.0
    # A one-second window starting at a transition holds at least as many as any window around it.
    for e in ends:
        count = int(np.count_nonzero((ends >= e) & (ends < e + fps)))
        if count > worst_second:
            worst_second, worst_second_start = count, e / fps
    # Every five-second span starting on a frame, including those reaching back before the first; at
    # a whole number of frames per second counts change only there, so these are all the spans.
    per_frame = np.bincount(ends, minlength=frames + 1)[:frames + 1] if len(ends) else np.zeros(frames + 1, int)
    before = np.concatenate(([0], np.cumsum(per_frame)))  # before[i]: transitions at frames < i

    def count_from(x):
        return before[np.clip(np.ceil(x - 1e-9).astype(np.int64), 0, frames + 1)]

    starts = np.arange(-int(np.ceil((EXTENDED_SPAN - 1) * fps)), frames + 1, dtype=np.float64)
    busy = np.zeros(len(starts), dtype=np.int64)
    for k in range(EXTENDED_SPAN):
        in_second = count_from(starts + (k + 1) * fps) - count_from(starts + k * fps)
        busy += in_second >= EXTENDED_PER_SECOND
    best = int(np.argmax(busy))
    return RuleFigures(finder.transitions, finder.short_of_area, worst_second, worst_second_start,
                       int(busy[best]), float(starts[best] / fps))


@dataclass
class Analysis:
    path: str
    width: int
    height: int
    fps: float
    frames: int
    general: RuleFigures
    red: RuleFigures
    peak_luminance_step: float = 0.0  # largest frame-to-frame change of the mean luminance
    peak_red_step: float = 0.0        # largest frame-to-frame change of the red measure
    series: list = field(default_factory=list)  # (luminance, red) per frame

    @property
    def passes(self):
        return not self.general.fails and not self.red.fails


def probe(path):
    """(width, height, frames per second) of the video's first picture stream."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height,avg_frame_rate,r_frame_rate", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    stream = json.loads(out)["streams"][0]
    rate = stream.get("avg_frame_rate", "0/0")
    if rate in ("0/0", "0/1"):
        rate = stream["r_frame_rate"]
    num, den = (int(x) for x in rate.split("/"))
    return int(stream["width"]), int(stream["height"]), num / den


def decode(path, width, height):
    """Yields each frame as (H, W, 3) uint8 sRGB; the YUV matrix and range come from the stream's tags,
    converted with full chroma interpolation and exact rounding."""
    ffmpeg = subprocess.Popen(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:0",
                               "-vf", "scale=flags=accurate_rnd+full_chroma_int", "-f", "rawvideo",
                               "-pix_fmt", "rgb24", "pipe:1"], stdout=subprocess.PIPE)
    size = width * height * 3
    try:
        while True:
            data = ffmpeg.stdout.read(size)
            if len(data) < size:
                break
            yield np.frombuffer(data, dtype=np.uint8).reshape(height, width, 3)
    finally:
        ffmpeg.stdout.close()
        if ffmpeg.wait() != 0:
            raise RuntimeError(f"ffmpeg could not decode {path}")


def analyse(path):
    width, height, fps = probe(path)
    general = TransitionFinder(GENERAL_NOISE, general_counts, general_area)
    red = TransitionFinder(RED_NOISE, red_counts, red_area)
    series = []
    for index, rgb in enumerate(decode(path, width, height)):
        pixels = pixel_figures(rgb)
        luminance, red_measure = frame_figures(pixels)
        series.append((luminance, red_measure))
        general.add(index, luminance, pixels)
        red.add(index, red_measure, pixels)
    general.finish()
    red.finish()
    frames = len(series)
    steps = np.abs(np.diff(np.array(series), axis=0)) if frames > 1 else np.zeros((1, 2))
    return Analysis(path, width, height, fps, frames, rule_figures(general, frames, fps),
                    rule_figures(red, frames, fps), float(steps[:, 0].max()), float(steps[:, 1].max()), series)


def report(analysis, list_transitions=False):
    a, g, r = analysis, analysis.general, analysis.red

    def span(rule):
        if rule.worst_span == 0:
            return "none"
        return f"{rule.worst_span} from {rule.worst_span_start:.2f} s"

    lines = [
        f"flash analysis of {a.path}: {a.frames} frames of {a.width}x{a.height} at {a.fps:g} fps",
        f"transitions: general {len(g.transitions)}, red {len(r.transitions)}"
        f" (of that size, but not made by a quarter of the frame's pixels: general {g.short_of_area},"
        f" red {r.short_of_area})",
        f"worst one-second window: general {g.worst_second} at {g.worst_second_start:.2f} s,"
        f" red {r.worst_second} at {r.worst_second_start:.2f} s (more than {MAX_PER_SECOND} fails)",
        f"seconds with {EXTENDED_PER_SECOND}+ transitions within five: general {span(g)}, red {span(r)}"
        f" ({EXTENDED_SECONDS} or more fails)",
        f"largest change between two frames: luminance {a.peak_luminance_step:.3f}, red {a.peak_red_step:.1f}",
    ]
    if list_transitions:
        for kind, rule in (("general", g), ("red", r)):
            for t in rule.transitions:
                lines.append(f"  {kind} {t.start / a.fps:7.2f}-{t.end / a.fps:7.2f} s:"
                             f" {t.before:.3f} -> {t.after:.3f}, area {t.area:.2f}")
    failures = [f"{kind}: {rule.failure}" for kind, rule in (("general", g), ("red", r)) if rule.fails]
    lines.append("verdict: " + ("FAIL (" + "; ".join(failures) + ")" if failures else "pass"))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="Counts general and red flashes in a video (WCAG 2.x thresholds).")
    parser.add_argument("video")
    parser.add_argument("--list", action="store_true", help="print each counted transition")
    args = parser.parse_args()
    try:
        analysis = analyse(args.video)
    except (OSError, RuntimeError, subprocess.CalledProcessError, KeyError, IndexError, ValueError) as e:
        print(f"flash_analysis: cannot read {args.video}: {e}", file=sys.stderr)
        return 2
    if analysis.frames == 0:
        print(f"flash_analysis: {args.video} has no frames", file=sys.stderr)
        return 2
    print(report(analysis, args.list))
    return 0 if analysis.passes else 1


if __name__ == "__main__":
    sys.exit(main())

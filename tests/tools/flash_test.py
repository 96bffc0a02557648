#!/usr/bin/python3
"""flash_test: the whole show, as halcyra-capture renders it, passes the flash analysis; and the
analysis tells flashing from safe video on short clips made here with known flashes.

    flash_test.py HALCYRA_CAPTURE SOURCE_DIR [unittest arguments]

The capture is encoded as near-losslessly as the capture allows (x264 refuses CRF 0 in the High
profile it asks for, so CRF 1); the clips go through the same encoding, so both meet the analysis
through the same decoder.
"""
import math
import os
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np

CAPTURE = sys.argv[1]
SOURCE_DIR = sys.argv[2]
ANALYSIS = os.path.join(SOURCE_DIR, "tools", "flash", "flash_analysis.py")
sys.path.insert(0, os.path.dirname(ANALYSIS))
import flash_analysis  # noqa: E402

FPS = 60
SHOW_SIZE = (640, 360)   # the capture's smallest
CLIP_SIZE = (320, 180)
# The capture's default preset, veryfast, takes 1.6 times as long as ultrafast at CRF 1 (30 s of the
# show, measured here), and either is near-lossless there.
CAPTURE_ARGS = ["--fps", str(FPS), "--crf", "1", "--preset", "ultrafast", "--quiet"]
# The show runs about 114.5 s; a decode that stopped early would pass on what it left out.
SHOW_MIN_FRAMES = 110 * FPS
# Programme seconds of stills, a red card and the flag passing: the decoded capture's frame figures
# must be the still's: a wrong YUV matrix or range moves the luminance by 0.02-0.05, ffmpeg's default
# rounding by 0.009, the exact conversion by 0.003.
STILL_TIMES = (16.0, 19.3)
STILL_LUMINANCE_TOLERANCE = 0.006
STILL_RED_TOLERANCE = 5.0


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def decode_png(path):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(out, dtype=np.uint8).reshape(SHOW_SIZE[1], SHOW_SIZE[0], 3)


def srgb_code(linear):
    """The 8-bit sRGB code whose linear value is nearest `linear`."""
    return int(np.argmin(np.abs(flash_analysis.LINEAR - linear)))


def write_clip(path, frames, frame_at):
    """Encodes frame_at(i) -> (H, W, 3) uint8 for i in [0, frames) as the capture encodes."""
    w, h = CLIP_SIZE
    encoder = subprocess.Popen(
        ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{w}x{h}",
         "-framerate", str(FPS), "-i", "pipe:0", "-vf", "scale=out_color_matrix=bt709:out_range=tv",
         "-c:v", "libx264", "-preset", "ultrafast", "-crf", "1", "-pix_fmt", "yuv420p",
         "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
         path], stdin=subprocess.PIPE)
    for i in range(frames):
        encoder.stdin.write(np.ascontiguousarray(frame_at(i), dtype=np.uint8).tobytes())
    encoder.stdin.close()
    if encoder.wait() != 0:
        raise RuntimeError("ffmpeg could not encode " + path)


def solid(rgb):
    w, h = CLIP_SIZE
    frame = np.empty((h, w, 3), dtype=np.uint8)
    frame[:] = rgb
    return frame


def square_wave(hz, on, off):
    """Full frame, `on` for the first half of each period of 1/hz s and `off` for the second."""
    return lambda i: solid(on if math.floor(i * 2 * hz / FPS) % 2 == 0 else off)


def box_wave(hz, fraction, on=(255, 255, 255), off=(0, 0, 0), around=(0, 0, 0)):
    """A box over `fraction` of the frame, `on` for the first half of each period and `off` for the
    second, the rest of the frame `around` throughout."""
    w, h = CLIP_SIZE
    box_w = int(round(w * fraction))
    def frame(i):
        f = solid(around)
        f[:, :box_w] = on if math.floor(i * 2 * hz / FPS) % 2 == 0 else off
        return f
    return frame


def smooth_wave(hz, low, high):
    """Full-frame grey whose relative luminance follows a sine between low and high."""
    def frame(i):
        linear = low + (high - low) * 0.5 * (1.0 - math.cos(2.0 * math.pi * hz * i / FPS))
        return solid((srgb_code(linear),) * 3)
    return frame


WHITE, BLACK = (255, 255, 255), (0, 0, 0)
RED = (255, 0, 0)
# The grey whose relative luminance is saturated red's (0.2126): a red flash with no general one.
RED_GREY = (srgb_code(0.2126),) * 3
ORANGE = (255, 160, 0)
ORANGE_GREY = (srgb_code(0.2126 + 0.7152 * flash_analysis.LINEAR[160]),) * 3

CLIP = 3 * FPS  # frames: a short clip, under the four seconds the extended rule needs
# name, frames, picture of frame i, passes, most general and red transitions in any one second, most
# seconds of 4+ transitions within five (general or red)
CLIPS = [
    ("full-frame flash 4 Hz", CLIP, square_wave(4, WHITE, BLACK), False, 8, 0, 3),
    ("full-frame flash 3 Hz, the most allowed", CLIP, square_wave(3, WHITE, BLACK), True, 6, 0, 3),
    ("full-frame flash 2 Hz", CLIP, square_wave(2, WHITE, BLACK), True, 4, 0, 2),
    ("full-frame flash 2 Hz kept up for 6 s", 6 * FPS, square_wave(2, WHITE, BLACK), False, 4, 0, 5),
    ("saturated red against an equally bright grey 4 Hz", CLIP, square_wave(4, RED, RED_GREY), False, 0, 8, 3),
    # Its red value moves by 207, but at R/(R+G+B) 0.74 it is no saturated red.
    ("orange against an equally bright grey 4 Hz", CLIP, square_wave(4, ORANGE, ORANGE_GREY), True, 0, 0, 0),
    ("white box over a fifth of the frame 4 Hz", CLIP, box_wave(4, 0.2), True, 0, 0, 0),
    ("white box over a third of the frame 4 Hz", CLIP, box_wave(4, 1 / 3), False, 8, 0, 3),
    # Its own pixels flash between 0.5 and 1.0, but the frame's mean, whose darker side is judged,
    # between 0.83 and 1.0.
    ("grey box over a third of a white frame 4 Hz, mean darker side over 0.8", CLIP,
     box_wave(4, 1 / 3, WHITE, (srgb_code(0.5),) * 3, WHITE), True, 0, 0, 0),
    # Each frame moves the luminance by at most 0.063, under the step: only a flash built up over
    # frames. One frame more than the others so that it ends on a valley, not halfway down a transition;
    # that last transition falls in a fourth second (of the sliding ones) with 4.
    ("smooth flicker 0.2-0.5 luminance 4 Hz", CLIP + 1, smooth_wave(4, 0.2, 0.5), False, 8, 0, 4),
    ("bright flicker 0.85-1.0 luminance 4 Hz, darker side over 0.8", CLIP,
     square_wave(4, (srgb_code(0.85),) * 3, WHITE), True, 0, 0, 0),
    ("dim flicker 0.30-0.37 luminance 4 Hz, under the step", CLIP,
     square_wave(4, (srgb_code(0.30),) * 3, (srgb_code(0.37),) * 3), True, 0, 0, 0),
]


class PixelFiguresTest(unittest.TestCase):
    """Relative luminance and the red measure of single colours, against values worked by hand from
    the sRGB curve and Rec. 709 weights."""

    def test_colours(self):
        cases = [  # sRGB, relative luminance, red value, saturated red
            ((255, 255, 255), 1.0, 0.0, False),
            ((0, 0, 0), 0.0, 0.0, False),
            ((255, 0, 0), 0.2126, 320.0, True),
            ((128, 128, 128), 0.21586, 0.0, False),
            ((255, 128, 0), 0.2126 + 0.7152 * 0.21586, (1 - 0.21586) * 320, True),   # R/(R+G+B) 0.82
            ((255, 160, 0), 0.2126 + 0.7152 * 0.35153, (1 - 0.35153) * 320, False),  # R/(R+G+B) 0.74
            ((0, 0, 255), 0.0722, 0.0, False),
        ]
        for rgb, luminance, red, saturated in cases:
            with self.subTest(rgb=rgb):
                pixels = flash_analysis.pixel_figures(np.array([[rgb]], dtype=np.uint8))
                self.assertAlmostEqual(float(pixels.luminance[0, 0]), luminance, places=4)
                self.assertAlmostEqual(float(pixels.red[0, 0]), red, delta=0.05)
                self.assertEqual(bool(pixels.saturated[0, 0]), saturated)


class ClipTest(unittest.TestCase):
    def test_clips(self):
        with tempfile.TemporaryDirectory() as scratch:
            for name, frames, frame_at, passes, general, red, extended in CLIPS:
                with self.subTest(clip=name):
                    path = os.path.join(scratch, "clip.mp4")
                    write_clip(path, frames, frame_at)
                    result = run([sys.executable, ANALYSIS, path])
                    print(f"--- {name}\n{result.stdout}", end="", flush=True)
                    self.assertEqual(result.returncode, 0 if passes else 1, result.stderr)
                    analysis = flash_analysis.analyse(path)
                    self.assertEqual(analysis.frames, frames)
                    self.assertEqual(analysis.passes, passes)
                    self.assertEqual(analysis.general.worst_second, general)
                    self.assertEqual(analysis.red.worst_second, red)
                    self.assertEqual(max(analysis.general.worst_span, analysis.red.worst_span), extended)

    def test_unreadable_video(self):
        with tempfile.NamedTemporaryFile(suffix=".mp4") as empty:
            result = run([sys.executable, ANALYSIS, empty.name])
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot read", result.stderr)


class WholeShowTest(unittest.TestCase):
    def test_whole_show_passes(self):
        with tempfile.TemporaryDirectory() as scratch:
            video = os.path.join(scratch, "show.mp4")
            size = f"{SHOW_SIZE[0]}x{SHOW_SIZE[1]}"
            started = time.monotonic()
            capture = run([CAPTURE, "--out", video, "--size", size] + CAPTURE_ARGS)
            self.assertEqual(capture.returncode, 0, capture.stderr)
            captured = time.monotonic()
            analysis = flash_analysis.analyse(video)
            print(flash_analysis.report(analysis, list_transitions=True))
            print(f"capture {captured - started:.0f} s, analysis {time.monotonic() - captured:.0f} s", flush=True)
            self.assertGreaterEqual(analysis.frames, SHOW_MIN_FRAMES)
            self.assertTrue(analysis.passes, analysis.general.failure or analysis.red.failure)

            for seconds in STILL_TIMES:
                with self.subTest(still=seconds):
                    png = os.path.join(scratch, "still.png")
                    still = run([CAPTURE, "--frame", str(seconds), "--out", png, "--size", size, "--fps", str(FPS)])
                    self.assertEqual(still.returncode, 0, still.stderr)
                    luminance, red = flash_analysis.frame_figures(flash_analysis.pixel_figures(decode_png(png)))
                    decoded = analysis.series[int(math.floor(seconds * FPS + 1e-9))]
                    self.assertAlmostEqual(decoded[0], luminance, delta=STILL_LUMINANCE_TOLERANCE)
                    self.assertAlmostEqual(decoded[1], red, delta=STILL_RED_TOLERANCE)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)

"""Benchmark, not a test: the page's frame rate by scene kind against the native show's, on this machine
in one run, at the same 1280x720 on the same software renderer (Mesa's llvmpipe: Chromium draws WebGL
through ANGLE on Mesa's OpenGL), and on SwiftShader (Chromium's own, as the browser tests use). Prints
figures; judges nothing.
  frame_rate_bench.py PAGE_DIR SCENE_BENCH [--only RUN[,RUN...]] [--seconds S] [--chromium SWITCHES]
RUN: native, llvmpipe, swiftshader (the default three), llvmpipe-unpaced; S: stop each page run this
far into the show (default: its end); --chromium "SWITCH ...": more of Chromium's switches for them.
PAGE_DIR: the test page (scripts/build-web -DHALCYRA_WEB_TEST_HOOKS=ON); SCENE_BENCH: the native build's
tests/scenes/scene_bench. Needs an X display of 1280x720 (Xvfb) and a sound server, as the show does.
Unpaced runs (the native show, and the page with Chromium's frame limit off) show what each frame costs;
paced runs (Chromium at its 60 Hz) what a viewer gets."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frames  # noqa: E402
from cdp import Browser, PageServer  # noqa: E402

LLVMPIPE = ["--use-gl=angle", "--use-angle=gl", "--ignore-gpu-blocklist"]
SWIFTSHADER = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"]
UNPACED = ["--disable-frame-rate-limit", "--disable-gpu-vsync"]
SCREEN_HZ = 60.0  # Chromium's pace headless, and the screen a viewer has at least
PAGE_RUNS = (("llvmpipe", "page, llvmpipe, 60 Hz", LLVMPIPE), ("swiftshader", "page, SwiftShader, 60 Hz", SWIFTSHADER),
             ("llvmpipe-unpaced", "page, llvmpipe, unpaced", LLVMPIPE + UNPACED))


def native(scene_bench):
    """{kind: (frames per second, median ms, longest ms)} of the native show, unpaced."""
    out = subprocess.run([scene_bench, "--programme"], capture_output=True, text=True, check=True).stdout
    print(f"native: {out.splitlines()[0]}")
    rates = {}
    for line in out.splitlines():
        if line.startswith("programme "):
            _, kind, _, fps, median, _, longest = line.split()
            rates[kind] = (float(fps), float(median), float(longest))
    return rates


def page(server, flags, seconds):
    """The page's show from the viewer's Enter to its end (or `seconds` in): the WebGL renderer, and
    {kind: frames.Rate}."""
    browser = Browser(flags=flags)
    try:
        frames.install(browser)
        browser.navigate(server.url)
        browser.wait_for("window.halcyra && halcyra.state === 'ready'", timeout=120)
        renderer = browser.evaluate("""(() => { const gl = document.createElement('canvas').getContext('webgl');
          const d = gl && gl.getExtension('WEBGL_debug_renderer_info');
          return gl ? gl.getParameter(d ? d.UNMASKED_RENDERER_WEBGL : gl.RENDERER) : 'none'; })()""")
        browser.press("Enter", "Enter", 13)
        browser.wait_for("halcyra.state === 'playing'", timeout=10)
        collector = frames.Collector(browser)
        started = time.monotonic()
        while time.monotonic() - started < seconds:
            collector.read()
            if browser.evaluate("!window.halcyra || halcyra.state !== 'playing'"):
                break
            browser.pump(1.0)
        return renderer, collector.by_kind()
    finally:
        browser.close()


def main():
    page_dir, scene_bench = sys.argv[1:3]
    only = sys.argv[sys.argv.index("--only") + 1].split(",") if "--only" in sys.argv else ["native", "llvmpipe",
                                                                                           "swiftshader"]
    # More of Chromium's switches for the page runs, to try what changes the page's figures.
    extra = sys.argv[sys.argv.index("--chromium") + 1].split() if "--chromium" in sys.argv else []
    seconds = float(sys.argv[sys.argv.index("--seconds") + 1]) if "--seconds" in sys.argv else 240.0
    print(f"load average at the start: {os.getloadavg()[0]:.2f}; LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS')}")
    native_rates = native(scene_bench) if "native" in only else {}
    pages = {}
    server = PageServer(page_dir)
    try:
        for run, name, flags in PAGE_RUNS:
            if run in only:
                renderer, rates = page(server, flags + extra, seconds)
                print(f"{name}: {renderer}")
                pages[name] = rates
    finally:
        server.close()

    if native_rates:
        print("\nnative show, unpaced (Xvfb has no refresh to wait for): frames per second, median and longest ms")
        for kind, (fps, median, longest) in native_rates.items():
            print(f"  {kind:16} {fps:6.1f}/s median {median:5.2f} ms, longest {longest:6.2f} ms")
    for name, rates in pages.items():
        print(f"\n{name}:\n{frames.table(rates)}")
        if native_rates and "60 Hz" in name:
            print(f"  against the native show's rate held to {SCREEN_HZ:.0f} Hz:")
            for kind, rate in rates.items():
                if kind in native_rates:
                    held = min(SCREEN_HZ, native_rates[kind][0])
                    print(f"    {kind:16} {rate.per_second:5.1f} / {held:4.1f} = {100.0 * rate.per_second / held:5.1f} %")
    print(f"load average at the end: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()

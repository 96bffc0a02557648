"""The browser build in headless Chromium: the page's loading screen and its failure, the play screen,
the show with its sound and beats started together (also where a browser has no audioWorklet), a
hidden page pausing both, Esc back to the play screen, still frames against halcyra-capture's, and a
whole run without a console error, with the music's dropouts counted and the frame rate by scene kind
printed.
Usage: web_test.py PAGE_DIR HALCYRA_CAPTURE SOUNDTRACK_MOD [--whole-run | --not-whole-run] [unittest arguments]
--whole-run runs only the whole unattended run, --not-whole-run every other test unittest finds here."""

import base64
import os
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frames  # noqa: E402
from cdp import Browser, PageServer  # noqa: E402

PAGE_DIR, CAPTURE, SOUNDTRACK = sys.argv[1:4]
del sys.argv[1:4]
# The whole run is a suite test of its own, so that it can run beside the other whole-show runs; the
# rest are whatever this file holds, so a new test is never left out of the suite.
WHOLE_RUN = "test_whole_run_ends_on_the_play_screen_without_errors"
PART = None  # None: every test; True: the whole run alone; False: all but it
for flag, part in (("--whole-run", True), ("--not-whole-run", False)):
    if flag in sys.argv:
        sys.argv.remove(flag)
        PART = part

FRAME = 1.0 / 60.0
# A browser where fullscreen is refused, as in an iframe without allowfullscreen.
REFUSE_FULLSCREEN = "Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));"

# A browser without audioWorklet, as on an insecure origin.
NO_AUDIO_WORKLET = ("Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', "
                    "{get() { return undefined; }, configurable: true});")
# The loudest RMS of what the page plays, over 1.5 s of an analyser the test puts on the music's
# player (the page has none of its own).
LOUDEST_RMS = """new Promise(done => {
  const a = halcyra.audio.createAnalyser(); a.fftSize = 2048; halcyra.music.node.connect(a);
  const d = new Float32Array(a.fftSize); let best = 0, n = 0;
  const t = setInterval(() => { a.getFloatTimeDomainData(d); let s = 0; for (const v of d) s += v * v;
    best = Math.max(best, Math.sqrt(s / d.length));
    if (++n === 30) { clearInterval(t); halcyra.music.node.disconnect(a); done(best); } }, 50);
})"""
# Which node plays the music, once the player is ready: 'worklet', 'script-processor' or null.
AUDIO_PATH = """(halcyra.music && halcyra.music.node) ?
  (halcyra.music.node instanceof AudioWorkletNode ? 'worklet' : 'script-processor') : null"""
# Frames of silence the music's player has played for want of a chunk (the test page's hooks); null
# until the runtime has run: while the page reloads at the end, the new page's export wrappers exist
# before its wasm does, and calling one threw a TypeError.
DROPOUTS = ("(window.Module && Module.calledRun && Module._web_test_music_dropouts ? "
            "Module._web_test_music_dropouts() : null)")

server = browser = None


def setUpModule():
    global server, browser
    server = PageServer(PAGE_DIR)
    browser = Browser()


def tearDownModule():
    browser.close()
    server.close()


def open_page():
    browser.errors.clear()
    browser.navigate(server.url)
    browser.wait_for("window.halcyra && halcyra.state === 'ready'", timeout=120)


def screen_pixel(fx, fy):
    """The RGB the viewer sees at a fraction of the page's width and height (a real screenshot)."""
    shot = browser.call("Page.captureScreenshot", {"format": "png"})["data"]
    return browser.evaluate(f"""(async () => {{
      const img = new Image(); img.src = 'data:image/png;base64,{shot}'; await img.decode();
      const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
      const g = c.getContext('2d'); g.drawImage(img, 0, 0);
      return Array.from(g.getImageData(Math.floor(img.width * {fx}), Math.floor(img.height * {fy}), 1, 1).data)
        .slice(0, 3); }})()""")


def picture_lead():
    """Seconds the programme runs ahead of the music heard, so that each picture reaches the screen with
    the music it was drawn for: the show's own figure, read from the page."""
    return browser.evaluate("Module._web_test_picture_lead()")


def mark_errors(beats):
    """Per beat, seconds by which the programme was ahead of the music as its row was heard, less the
    picture's lead: by the programme's clock, and by its place in the programme's table; and of these,
    the slip: how far the audio output fell behind the page's clock since the programme last waited
    for the music (the output stalling on a loaded machine), which no start can foresee."""
    lead = picture_lead()
    return [(b["clock"] - (b["heard"] - b["due"]) - b["offset"] - lead,
             b["position"] - (b["heard"] - b["due"]) - b["offset"] - lead, b["slip"]) for b in beats]


def module_marks(path, count):
    """The first beat-marked rows (E8x on any channel) of a ProTracker module in playing order, each
    with its time in seconds from the start, read straight from the file's pattern data."""
    with open(path, "rb") as f:
        data = f.read()
    song_length = data[950]
    orders = data[952:952 + song_length]
    speed, tempo, seconds, marks = 6, 125, 0.0, []
    for position, pattern in enumerate(orders):
        for row in range(64):
            cells = [data[1084 + pattern * 1024 + row * 16 + c * 4: 1084 + pattern * 1024 + row * 16 + c * 4 + 4]
                     for c in range(4)]
            for cell in cells:
                effect, param = cell[2] & 0x0F, cell[3]
                if effect == 0xF and param:
                    speed, tempo = (param, tempo) if param < 0x20 else (speed, param)
            if any(cell[2] & 0x0F == 0xE and cell[3] >> 4 == 0x8 for cell in cells):
                marks.append((position, row, seconds))
                if len(marks) == count:
                    return marks
            seconds += speed * 2.5 / tempo
    return marks


class PageAndShow(unittest.TestCase):
    def test_play_screen_show_sound_beats_and_esc(self):
        open_page()
        self.assertFalse(browser.evaluate("document.getElementById('play').hidden"))
        r, g, b = screen_pixel(0.5, 0.1)
        self.assertGreater(b, r + 40, f"play screen background {r, g, b}")

        browser.click(640, 300)
        browser.wait_for("halcyra.state === 'playing'", timeout=10)
        self.assertTrue(browser.evaluate("document.getElementById('play').hidden"))
        browser.pump(1.5)
        # The first card fly-in's red, left of the card, inside the picture whatever bars the screen adds.
        r, g, b = screen_pixel(0.1, 0.5)
        self.assertTrue(r > 200 and g < 40 and b < 40, f"expected the fly-in's red, got {r, g, b}")

        self.assertEqual(browser.evaluate("halcyra.audio.state"), "running")
        # The music plays off the main thread wherever the browser can.
        self.assertEqual(browser.evaluate(AUDIO_PATH), "worklet")
        self.assertGreater(browser.evaluate(LOUDEST_RMS), 0.01, "the music is silent")

        fps = browser.evaluate("""new Promise(done => { let n = 0; const t0 = performance.now();
          const f = () => { n++; if (performance.now() - t0 < 3000) requestAnimationFrame(f);
            else done(n * 1000 / (performance.now() - t0)); }; requestAnimationFrame(f); })""")

        beats, lags = self.first_marks_on_their_rows(6)
        # The programme's clock started with the music's row 0 heard, as the desktop's does.
        start_offset, _, slip = mark_errors(beats[:1])[0]
        self.assertLess(abs(start_offset - slip), FRAME, f"start offset {start_offset * 1000:.1f} ms, "
                        f"{slip * 1000:.1f} ms of it the output's slip")
        print(f"\nweb: {fps:.1f} frames/s during the first card; beat lag over the first {len(lags)} marks: "
              f"median {statistics.median(lags):.1f} ms, worst {max(lags):.1f} ms; start offset at the first "
              f"mark {start_offset * 1000:+.1f} ms past the picture's lead of {picture_lead() * 1000:.1f} ms, "
              f"{slip * 1000:+.1f} ms of it the output's slip; {browser.evaluate(DROPOUTS):.0f} frames "
              f"of dropout; load {os.getloadavg()[0]:.2f}", file=sys.stderr)

        browser.press("Escape", "Escape", 27)
        # The page reloads into its play screen: a fresh page for a fresh show.
        browser.wait_for("window.halcyra && halcyra.state === 'ready'", timeout=60)
        self.assertFalse(browser.evaluate("document.getElementById('play').hidden"))
        browser.pump(0.5)
        r, g, b = screen_pixel(0.5, 0.1)
        self.assertGreater(b, r + 40, f"play screen background after Esc {r, g, b}")
        self.assertEqual(browser.errors, [])

    def first_marks_on_their_rows(self, count):
        """Waits for the show's first `count` beats and checks each against the module's marked rows;
        returns the beats and their lags (ms from due to raised)."""
        expected = module_marks(SOUNDTRACK, count)
        browser.wait_for(f"halcyra.beats.length >= {len(expected)}", timeout=40, poll=0.5)
        beats = browser.evaluate("halcyra.beats")
        start = browser.evaluate("Module._web_test_music_start_time()")
        lags = []
        for (position, row, seconds), beat in zip(expected, beats):
            self.assertEqual((beat["order"], beat["row"]), (position, row))
            # In the decoded stream each row starts where the file's speed and tempo put it, to a
            # decode sub-block (32 frames); on the context's clock, after the music's start.
            self.assertAlmostEqual(beat["offset"], seconds, delta=0.002)
            self.assertGreater(beat["due"], start)
            # Raised at the first frame after the output timestamp says it is heard: a frame late, or a
            # scene start's texture uploads, at worst.
            lag = (beat["heard"] - beat["due"]) * 1000.0
            self.assertGreaterEqual(lag, 0.0)
            self.assertLess(lag, 500.0)
            lags.append(lag)
        return beats, lags

    def test_without_audio_worklet_the_music_plays_from_the_main_thread(self):
        # As on a page served over plain http from another host, where browsers offer no audioWorklet.
        hide = browser.call("Page.addScriptToEvaluateOnNewDocument", {"source": NO_AUDIO_WORKLET})["identifier"]
        try:
            open_page()
            browser.press("Enter", "Enter", 13)
            browser.wait_for("halcyra.state === 'playing'", timeout=10)
            browser.wait_for(f"({AUDIO_PATH}) !== null", timeout=10)
            self.assertEqual(browser.evaluate(AUDIO_PATH), "script-processor")
            browser.pump(1.5)
            self.assertGreater(browser.evaluate(LOUDEST_RMS), 0.01, "the music is silent")
            _, lags = self.first_marks_on_their_rows(4)
            print(f"\nweb without audioWorklet: beat lag over the first {len(lags)} marks: median "
                  f"{statistics.median(lags):.1f} ms, worst {max(lags):.1f} ms; "
                  f"{browser.evaluate(DROPOUTS):.0f} frames of dropout", file=sys.stderr)
            browser.press("Escape", "Escape", 27)
            browser.wait_for("window.halcyra && halcyra.state === 'ready'", timeout=60)
            self.assertEqual(browser.errors, [])
        finally:
            browser.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": hide})

    def test_whole_run_ends_on_the_play_screen_without_errors(self):
        recorder = frames.install(browser)
        try:
            open_page()
            browser.press("Enter", "Enter", 13)
            browser.wait_for("halcyra.state === 'playing'", timeout=10)
            started = time.monotonic()
            # The page reloads at the end, so the dropouts and frames are read as the run goes.
            dropouts = 0
            collector = frames.Collector(browser)
            while time.monotonic() - started < 240:
                state, count = browser.evaluate(f"window.halcyra ? [halcyra.state, {DROPOUTS}] : ['', 0]")
                if state == "ready":
                    break
                dropouts = count if count is not None else dropouts
                collector.read()
                browser.pump(1.0)
            ran = time.monotonic() - started
        finally:
            frames.uninstall(browser, recorder)
        self.assertEqual(state, "ready", "the show did not end on the play screen")
        rates = collector.by_kind()
        print(f"\nweb whole run: {ran:.1f} s, {dropouts:.0f} frames of dropout; load {os.getloadavg()[0]:.2f}; "
              f"frames by scene kind:\n{frames.table(rates)}", file=sys.stderr)
        # The programme's slots add up to about 114.5 s of frame time.
        self.assertGreater(ran, 110.0)
        # Every scene kind of the programme was drawn, in its order, for more than a few frames.
        self.assertEqual(list(rates), ["card_flyin_a", "card_flyin_b", "photo_scene", "flag_transition",
                                       "ring_scene_b", "ring_scene_a", "card_flyin_c", "fade_scene"])
        for kind, rate in rates.items():
            self.assertGreater(rate.frames, 10, kind)
        self.assertEqual(browser.errors, [])

    def test_hidden_page_pauses_show_and_music(self):
        refusal = browser.call("Page.addScriptToEvaluateOnNewDocument", {"source": REFUSE_FULLSCREEN})["identifier"]
        try:
            open_page()
            browser.click(640, 300)
            browser.wait_for("halcyra.state === 'playing'", timeout=10)
            # Hidden 6 s from 2 s in: past the end of the first card fly-in, at 6.57 s.
            browser.pump(2.0)
            self.assertFalse(browser.evaluate("!!document.fullscreenElement"))
            before = browser.evaluate("halcyra.audio.currentTime")
            other = browser.open_tab()
            try:
                browser.wait_for("document.visibilityState === 'hidden'", timeout=10)
                browser.pump(6.0)
                hidden_audio = browser.evaluate("halcyra.audio.currentTime") - before
                self.assertEqual(browser.evaluate("halcyra.state"), "playing")
            finally:
                browser.close_tab(other)
            browser.wait_for("document.visibilityState === 'visible'", timeout=10)
            browser.wait_for("halcyra.audio.state === 'running'", timeout=10)
            # The music stopped with the page, give or take what was on its way out.
            self.assertLess(hidden_audio, 0.5)
            expected = module_marks(SOUNDTRACK, 2)
            browser.wait_for(f"halcyra.beats.length >= {len(expected)}", timeout=40, poll=0.5)
            beats = browser.evaluate("halcyra.beats")
            errors = mark_errors(beats)
            for (position, row, seconds), beat, (clock, place, slip) in zip(expected, beats, errors):
                self.assertEqual((beat["order"], beat["row"]), (position, row))
                # Less the output's slip since the resume, which no resume can foresee.
                self.assertLess(abs(clock - slip), FRAME, f"programme clock off the music by {clock * 1000:.0f} ms")
                # Each of the programme's advances drops the overshoot of its tick: a frame each at most.
                self.assertLess(abs(place - slip), 0.2, f"programme's place off the music by {place * 1000:.0f} ms")
            print(f"\nweb hidden 6 s: audio clock moved {hidden_audio * 1000:.0f} ms; at the marks after it, the "
                  f"programme ahead of the music, less the lead, by "
                  + ", ".join(f"{c * 1000:+.0f} ms (clock) {p * 1000:+.0f} ms (place) with {s * 1000:+.0f} ms of "
                              f"slip" for c, p, s in errors), file=sys.stderr)
            browser.press("Escape", "Escape", 27)
            browser.wait_for("window.halcyra && halcyra.state === 'ready'", timeout=60)
            self.assertEqual(browser.errors, [])
        finally:
            browser.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": refusal})

    def test_console_gets_what_the_show_writes_to_stderr(self):
        open_page()
        browser.evaluate("Module._web_test_write_stderr()")
        browser.pump(0.2)
        self.assertEqual(browser.errors, ["halcyra: test line on stderr"])


class Loading(unittest.TestCase):
    def test_loading_screen_shows_progress_then_the_play_screen(self):
        wasm_bytes = os.path.getsize(os.path.join(PAGE_DIR, "halcyra.wasm"))
        browser.errors.clear()
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", {"cacheDisabled": True})
        # The wasm takes about two seconds to arrive, as on a slow connection.
        browser.call("Network.emulateNetworkConditions", {"offline": False, "latency": 20,
                                                          "downloadThroughput": wasm_bytes / 2.0,
                                                          "uploadThroughput": -1})
        try:
            # From a blank page, so that no earlier page's state is taken for this one's.
            browser.navigate("about:blank")
            browser.wait_for("location.href === 'about:blank' && !window.halcyra")
            browser.navigate(server.url)
            seen = []
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                sample = browser.evaluate("""window.halcyra ? [halcyra.state, !document.getElementById('loading').hidden,
                  document.querySelector('#loading h1').textContent,
                  Number(document.getElementById('progress').getAttribute('aria-valuenow'))] : null""")
                if sample is None:
                    browser.pump(0.05)
                    continue
                state, shown, title, value = sample
                if state != "loading":
                    break
                self.assertTrue(shown)
                self.assertEqual(title, "Vorlane - Halcyra")
                seen.append(value)
                browser.pump(0.1)
        finally:
            browser.call("Network.emulateNetworkConditions", {"offline": False, "latency": 0,
                                                              "downloadThroughput": -1, "uploadThroughput": -1})
            browser.call("Network.setCacheDisabled", {"cacheDisabled": False})
            browser.call("Network.disable")
        browser.wait_for("halcyra.state === 'ready'", timeout=60)
        self.assertTrue(browser.evaluate("document.getElementById('loading').hidden"))
        self.assertFalse(browser.evaluate("document.getElementById('play').hidden"))
        self.assertEqual(seen, sorted(seen), "the progress bar went back")
        self.assertTrue(any(0 < value < 100 for value in seen), f"no progress shown: {seen}")
        print(f"\nweb loading: {wasm_bytes} bytes of wasm at a throttled rate, the bar seen at {len(seen)} samples "
              f"from {seen[0]} to {seen[-1]} %", file=sys.stderr)
        self.assertEqual(browser.errors, [])

    def test_missing_wasm_says_so(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("index.html", "halcyra.js"):
                os.symlink(os.path.join(os.path.abspath(PAGE_DIR), name), os.path.join(folder, name))
            broken = PageServer(folder)
            try:
                browser.navigate(broken.url)
                browser.wait_for("window.halcyra && halcyra.state === 'failed'", timeout=30)
                shown = browser.evaluate("""[document.getElementById('loading').hidden,
                  !document.getElementById('failed').hidden, document.getElementById('failed').innerText]""")
            finally:
                # Off the page before its server goes: a request the page still made then (Chromium's
                # for the icon) failed with ERR_SOCKET_NOT_CONNECTED, reported in the next test.
                browser.navigate("about:blank")
                browser.wait_for("location.href === 'about:blank' && !window.halcyra")
                broken.close()
        self.assertEqual(shown[:2], [True, True])
        self.assertIn("could not be loaded", shown[2])
        # The browser's own report of the missing file is the console error expected here.
        browser.errors.clear()


class StillFrames(unittest.TestCase):
    # Programme seconds: a card fly-in, two photo scenes, a transition, a ring scene.
    TIMES = (3.0, 16.0, 19.3, 23.0, 55.0)
    # Per pixel, the largest channel difference that counts as the same colour.
    SAME = 24
    # Share of pixels allowed past that: edges of textured and rotated quads rasterise differently.
    EDGE_SHARE = 0.001

    def test_stills_match_native_capture(self):
        worst = []
        with tempfile.TemporaryDirectory() as scratch:
            for seconds in self.TIMES:
                native = os.path.join(scratch, f"{seconds}.png")
                subprocess.run([CAPTURE, "--frame", str(seconds), "--out", native], check=True)
                with open(native, "rb") as f:
                    png = base64.b64encode(f.read()).decode()
                open_page()
                result = browser.evaluate(f"""(async () => {{
                  const drawn = Module._web_test_show_still({seconds});
                  const c = document.createElement('canvas'); c.width = 1280; c.height = 720;
                  const g = c.getContext('2d', {{willReadFrequently: true}});
                  g.drawImage(document.getElementById('canvas'), 0, 0);
                  const web = g.getImageData(0, 0, 1280, 720).data;
                  const img = new Image(); img.src = 'data:image/png;base64,{png}'; await img.decode();
                  g.drawImage(img, 0, 0);
                  const native = g.getImageData(0, 0, 1280, 720).data;
                  let max = 0, at = 0, over = 0, sum = 0;
                  for (let i = 0; i < web.length; i += 4) {{
                    const d = Math.max(Math.abs(web[i] - native[i]), Math.abs(web[i + 1] - native[i + 1]),
                                       Math.abs(web[i + 2] - native[i + 2]));
                    sum += d; if (d > {self.SAME}) over++; if (d > max) {{ max = d; at = i / 4; }}
                  }}
                  return {{drawn, max, x: at % 1280, y: Math.floor(at / 1280), over, mean: sum / (web.length / 4)}};
                }})()""")
                with self.subTest(seconds=seconds):
                    self.assertEqual(result["drawn"], 1)
                    self.assertLess(result["over"] / (1280 * 720), self.EDGE_SHARE, result)
                    self.assertLess(result["mean"], 1.5, result)
                worst.append((seconds, result))
        for seconds, r in worst:
            print(f"web still {seconds:5.1f} s: largest difference {r['max']} at ({r['x']}, {r['y']}), "
                  f"{r['over']} pixels past {self.SAME}, mean {r['mean']:.3f}", file=sys.stderr)
        self.assertEqual(browser.errors, [])


def load_tests(loader, tests, pattern):
    if PART is None:
        return tests
    picked = unittest.TestSuite()
    stack = [tests]
    while stack:
        item = stack.pop()
        if isinstance(item, unittest.TestSuite):
            stack.extend(item)
        elif (getattr(item, "_testMethodName", "") == WHOLE_RUN) == PART:
            picked.addTest(item)
    return picked


if __name__ == "__main__":
    unittest.main(verbosity=2)

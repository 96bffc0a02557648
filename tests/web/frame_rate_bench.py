"""Benchmark, not a test: the page's frame rate by scene kind against the native show's, on this machine
in one run, at the same 1280x720 on the same software renderer (Mesa's llvmpipe: Chromium draws WebGL
through ANGLE on Mesa's OpenGL), and on SwiftShader (Chromium's own, as the browser tests use). Prints
figures; judges nothing.
  frame_rate_bench.py PAGE_DIR SCENE_BENCH [--only RUN[,RUN...]] [--seconds S] [--chromium SWITCHES]
RUN: native, llvmpipe, swiftshader, fill (the default four), llvmpipe-unpaced; S: stop each page run this
far into the show (default: its end); --chromium "SWITCH ...": more of Chromium's switches for them.
PAGE_DIR: the test page (build-web/test/ after scripts/build-web -DHALCYRA_WEB_TEST_HOOKS=ON);
SCENE_BENCH: the native build's tests/show/scenes/scene_bench. Needs an X display of 1280x720 (Xvfb) and a sound server, as the show does.
Unpaced runs (the native show, and the page with Chromium's frame limit off) show what each frame costs;
paced runs (Chromium at its 60 Hz) what a viewer gets."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frames  # noqa: E402
from cdp import Browser, PageServer  # noqa: E402

LLVMPIPE = ["--use-gl=angle", "--use-angle=gl", "--ignore-gpu-blocklist"]
SWIFTSHADER = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"]
UNPACED = ["--disable-frame-rate-limit", "--disable-gpu-vsync"]
SCREEN_HZ = 60.0  # Chromium's pace headless, and the refresh scene_bench --programme holds the native frames to
PAGE_RUNS = (("llvmpipe", "page, llvmpipe, 60 Hz", LLVMPIPE), ("swiftshader", "page, SwiftShader, 60 Hz", SWIFTSHADER),
             ("llvmpipe-unpaced", "page, llvmpipe, unpaced", LLVMPIPE + UNPACED))


# The fill test: scene_bench --fill's frame in plain WebGL (one shader: texture times colour), so that
# the renderer's cost through the browser shows apart from the show's own.
FILL_LAYERS = (1, 4, 8)
FILL_PAGE = """<!doctype html><canvas id="c" width="1280" height="720"></canvas><script>
window.fill = (layers) => {
  const gl = document.getElementById('c').getContext('webgl',
    {antialias: false, alpha: false, depth: true, stencil: true});
  const shader = (kind, source) => { const s = gl.createShader(kind); gl.shaderSource(s, source);
    gl.compileShader(s); return s; };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; varying vec2 uv;' +
    'void main() { uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'precision mediump float; uniform sampler2D t;' +
    'uniform vec4 colour; varying vec2 uv; void main() { gl_FragColor = texture2D(t, uv) * colour; }'));
  gl.linkProgram(program);
  gl.useProgram(program);
  const size = 256, square = 32, pixels = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; ++y) for (let x = 0; x < size; ++x) {
    const v = ((Math.floor(x / square) + Math.floor(y / square)) & 1) ? 230 : 40;
    pixels.set([v, 255 - v, 128, 255], (y * size + x) * 4);
  }
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.LINEAR], [gl.TEXTURE_MAG_FILTER, gl.LINEAR],
                               [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
    gl.texParameteri(gl.TEXTURE_2D, name, value);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, size, size, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1]), gl.STATIC_DRAW);
  const position = gl.getAttribLocation(program, 'p');
  gl.enableVertexAttribArray(position);
  gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 0, 0);
  gl.uniform4f(gl.getUniformLocation(program, 'colour'), 1, 1, 1, 0.5);
  gl.enable(gl.BLEND); gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
  gl.enable(gl.DEPTH_TEST); gl.depthFunc(gl.LEQUAL);
  // Chromium's finish returns without waiting; reading a pixel back waits for the frame's drawing.
  const ms = [], pixel = new Uint8Array(4);
  for (let f = 0; f < 120; ++f) {
    const t0 = performance.now();
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    for (let k = 0; k < layers; ++k) gl.drawArrays(gl.TRIANGLES, 0, 6);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    ms.push(performance.now() - t0);
  }
  if (gl.getError() !== gl.NO_ERROR || pixel[3] !== 255) return -1;
  ms.sort((a, b) => a - b);
  return ms[ms.length >> 1];
};
</script>"""


def fill_native(scene_bench):
    """{layers: median ms} of scene_bench --fill."""
    return {layers: float(subprocess.run([scene_bench, "--fill", str(layers)], capture_output=True, text=True,
                                         check=True).stdout.split()[2]) for layers in FILL_LAYERS}


def fill_page(flags):
    """{layers: median ms} of the same frame in plain WebGL, each count on a fresh page."""
    folder = tempfile.mkdtemp(prefix="halcyra-fill-")
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(FILL_PAGE)
    server, browser = PageServer(folder), Browser(flags=flags)
    try:
        figures = {}
        for layers in FILL_LAYERS:
            browser.navigate(server.url)
            browser.wait_for("typeof window.fill === 'function'", timeout=60)
            figures[layers] = browser.evaluate(f"fill({layers})")
        return figures
    finally:
        browser.close()
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


def native(scene_bench):
    """{kind: (frames per second, the same frames shown on a 60 Hz screen, median ms, longest ms)} of
    the native show, unpaced."""
    out = subprocess.run([scene_bench, "--programme"], capture_output=True, text=True, check=True).stdout
    print(f"native: {out.splitlines()[0]}")
    rates = {}
    for line in out.splitlines():
        if line.startswith("programme "):
            _, kind, _, fps, paced, median, _, longest = line.split()
            rates[kind] = (float(fps), float(paced), float(median), float(longest))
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
                                                                                           "swiftshader", "fill"]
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
        print("\nnative show, unpaced (Xvfb has no refresh to wait for): frames per second, and shown on a 60 Hz "
              "screen")
        for kind, (fps, paced, median, longest) in native_rates.items():
            print(f"  {kind:16} {fps:6.1f}/s, {paced:4.1f}/s at 60 Hz; median {median:5.2f} ms, longest {longest:6.2f} ms")
    for name, rates in pages.items():
        print(f"\n{name}:\n{frames.table(rates)}")
        if native_rates and "60 Hz" in name:
            print(f"  against the native show's frames shown on a {SCREEN_HZ:.0f} Hz screen:")
            for kind, rate in rates.items():
                if kind in native_rates:
                    paced = native_rates[kind][1]
                    print(f"    {kind:16} {rate.per_second:5.1f} / {paced:4.1f} = {100.0 * rate.per_second / paced:5.1f} %")
    if "fill" in only:
        fills = {"native": fill_native(scene_bench), "WebGL, llvmpipe": fill_page(LLVMPIPE),
                 "WebGL, SwiftShader": fill_page(SWIFTSHADER)}
        print("\nfill alone: a clear and LAYERS textured half-opaque 1280x720 quads, finished; median ms a frame")
        print("  layers " + "".join(f"{name:>20}" for name in fills))
        for layers in FILL_LAYERS:
            print(f"  {layers:6} " + "".join(f"{fills[name][layers]:17.2f} ms" for name in fills))
    print(f"load average at the end: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()

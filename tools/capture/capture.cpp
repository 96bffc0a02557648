// halcyra-capture: plays the show's programme with its own scene code on a fixed clock, offscreen,
// and writes a video with the soundtrack (through ffmpeg) or one still frame (PNG).
//
//   halcyra-capture --out show.mp4 [--size WxH] [--aa N] [--fps N] [--from S] [--to S] [--crf N]
//                   [--preset NAME] [--quiet]
//   halcyra-capture --frame S --out frame.png [--size WxH] [--aa N] [--fps N]
//
// The picture is drawn at the asked size, as the live show draws into a screen of that size: the
// 16:9 picture whole and centred, geometry at full resolution, the textures magnified. --aa N draws
// with N samples per pixel for clean edges in a compressed video; without it a frame is the show's
// own picture, pixel for pixel.
//
// Frame k is the picture of the k-th tick, shown from k/fps to (k+1)/fps seconds of programme time;
// the first tick gets a frame time of 0 and every later one 1/fps, as a machine running at exactly
// that rate would. A beat mark raises the flag before the first frame whose span covers the moment
// its row starts in the rendered audio, so the jolt lands on the frame where the hit is heard.
#include "capture_audio.h"
#include "display/display.h"
#include "display_offscreen.h"
#include "encoder.h"
#include "fixed_clock.h"
#include "programme.h"

#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

constexpr int default_fps = 60;
constexpr int max_fps = 240;
constexpr int default_crf = 18;  // visually lossless for this kind of flat-coloured picture
constexpr const char* default_preset = "veryfast";
constexpr int audio_rate = 44100;       // samples per second, stereo 16-bit
constexpr int audio_bitrate_kbit = 192;
constexpr double progress_interval_s = 0.1;
// Marks are looked for this far past the nominal end: each advance adds up to a frame of overshoot.
constexpr double marks_margin_s = 5.0;
constexpr const char* x264_presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                        "medium",    "slow",      "slower",   "veryslow", "placebo"};

struct Options {
  std::string out;
  int width = display_width;  // pixels
  int height = display_height;
  int samples = 1;
  int fps = default_fps;
  double from = 0.0;   // programme seconds
  double to = -1.0;    // programme seconds; negative: until the end entry runs
  double frame = -1.0; // programme seconds of the still; negative: make a video
  int crf = default_crf;
  std::string preset = default_preset;
  bool quiet = false;
};

static volatile int interrupted = 0;  // set by SIGINT/SIGTERM; the capture stops and cleans up

static void on_interrupt(int) {
  // Only a flag: the frame loop notices it, stops ffmpeg and removes the scratch files.
  interrupted = 1;
}

static int fail(const std::string& message) {
  std::fprintf(stderr, "halcyra-capture: %s\n", message.c_str());
  return 1;
}

static bool parse_number(const char* text, double lowest, double highest, double* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lowest || v > highest) return false;
  *value = v;
  return true;
}

// Returns an empty string when the arguments make sense, else what is wrong with them.
static std::string parse_options(int argc, char** argv, Options* options) {
  bool have_crf = false, have_preset = false, have_range = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    double number = 0.0;
    auto needs = [&](const std::string& what) { return "option " + arg + " needs " + what; };
    if (arg == "--quiet") {
      options->quiet = true;
      continue;
    }
    if (arg == "--out") {
      if (!value || !*value) return needs("a file name");
      options->out = value;
    } else if (arg == "--size") {
      int w = 0, h = 0, used = 0;
      if (!value || std::sscanf(value, "%dx%d%n", &w, &h, &used) != 2 || value[used] != '\0' ||
          w < offscreen_min_width || w > offscreen_max_width || h < offscreen_min_height || h > offscreen_max_height)
        return needs("WIDTHxHEIGHT from " + std::to_string(offscreen_min_width) + "x" +
                     std::to_string(offscreen_min_height) + " to " + std::to_string(offscreen_max_width) + "x" +
                     std::to_string(offscreen_max_height) + ", e.g. 1920x1080");
      options->width = w;
      options->height = h;
    } else if (arg == "--aa") {
      if (!parse_number(value, 1, offscreen_max_samples, &number) || number != std::floor(number))
        return needs("a whole number of samples per pixel from 1 to " + std::to_string(offscreen_max_samples));
      options->samples = static_cast<int>(number);
    } else if (arg == "--fps") {
      if (!parse_number(value, 1, max_fps, &number) || number != std::floor(number))
        return needs("a whole number of frames per second from 1 to " + std::to_string(max_fps));
      options->fps = static_cast<int>(number);
    } else if (arg == "--from" || arg == "--to" || arg == "--frame") {
      if (!parse_number(value, 0.0, 1e6, &number)) return needs("a number of seconds, 0 or more");
      (arg == "--from" ? options->from : arg == "--to" ? options->to : options->frame) = number;
      if (arg != "--frame") have_range = true;
    } else if (arg == "--crf") {
      if (!parse_number(value, 0, 51, &number) || number != std::floor(number)) return needs("a whole number from 0 to 51");
      options->crf = static_cast<int>(number);
      have_crf = true;
    } else if (arg == "--preset") {
      if (!value || std::find_if(std::begin(x264_presets), std::end(x264_presets),
                                 [&](const char* p) { return std::strcmp(p, value) == 0; }) == std::end(x264_presets))
        return needs("an x264 preset: ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow");
      options->preset = value;
      have_preset = true;
    } else {
      return "unknown argument '" + arg + "' (try --out show.mp4, or --frame S --out frame.png)";
    }
    ++i;
  }
  if (options->out.empty()) return "--out FILE is required";
  if (options->frame >= 0.0 && (have_crf || have_preset || have_range))
    return "--frame makes one still picture; --from, --to, --crf and --preset are for videos";
  if (options->to >= 0.0 && options->to <= options->from) return "--to must be later than --from";
  // H.264 in 4:2:0 halves the colour planes, so a video's sides must be even.
  if (options->frame < 0.0 && (options->width % 2 != 0 || options->height % 2 != 0))
    return "--size needs an even width and height for a video";
  return "";
}

static std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A scratch name beside the output, so the final rename stays on one file system.
static std::string scratch_name(const std::string& out, const char* suffix) {
  const size_t slash = out.rfind('/');
  const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
  return directory_of(out) + "/." + base + ".capture-" + std::to_string(getpid()) + suffix;
}

static bool can_create(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

static double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void show_progress(long done, long total, double started, bool final) {
  const double now = seconds_now();
  const double fps = done / std::max(now - started, 1e-6);
  const double fraction = total > 0 ? std::min(1.0, static_cast<double>(done) / total) : 0.0;
  const long left = total > done && fps > 0 ? std::lround((total - done) / fps) : 0;
  constexpr int bar_width = 30;
  char bar[bar_width + 1];
  const int filled = static_cast<int>(fraction * bar_width);
  for (int i = 0; i < bar_width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[bar_width] = '\0';
  std::fprintf(stderr, "\r[%s] %ld/%ld frames %3d%% %5.1f fps %02ld:%02ld left ", bar, done, total,
               static_cast<int>(fraction * 100.0), fps, left / 60, left % 60);
  if (final) std::fputc('\n', stderr);
}

static int capture_still(const Options& options) {
  const long wanted = static_cast<long>(std::floor(options.frame * options.fps + 1e-9));
  std::vector<unsigned char> pixels(static_cast<size_t>(options.width) * options.height * 4);
  bool got = false;
  const std::vector<double> marks = capture_audio_marks(options.frame + 1.0);
  fixed_clock_run(options.fps, marks, [&](long frame) {
    if (frame < wanted) return true;
    offscreen_read_frame(pixels.data());
    got = true;
    return false;
  }, &interrupted);
  display_close();
  if (interrupted) return fail("interrupted");
  if (!got) return fail("the show ends before " + std::to_string(options.frame) + " s");
  const std::string scratch = scratch_name(options.out, ".png");
  if (!stbi_write_png(scratch.c_str(), options.width, options.height, 4, pixels.data(), options.width * 4) ||
      std::rename(scratch.c_str(), options.out.c_str()) != 0) {
    std::remove(scratch.c_str());
    return fail("cannot write '" + options.out + "': " + std::strerror(errno));
  }
  return 0;
}

// The scratch files of a video, beside the output; all removed at the end, whatever happened.
struct CaptureFiles {
  std::string video;  // the encoded pictures, without sound
  std::string audio;  // the soundtrack, raw 16-bit stereo
  std::string muxed;  // both, renamed to the output at the end
  std::string log;    // ffmpeg's stderr
};

static CaptureFiles capture_files(const std::string& out) {
  return CaptureFiles{scratch_name(out, ".video.mp4"), scratch_name(out, ".audio.raw"), scratch_name(out, ".mp4"),
                      scratch_name(out, ".log")};
}

static void capture_files_remove(const CaptureFiles& files) {
  for (const std::string* p : {&files.video, &files.audio, &files.muxed, &files.log}) std::remove(p->c_str());
}

// Draws the programme on the fixed clock and encodes frames first to last (exclusive; negative: until
// the end entry) into files.video, counting those written in *written. Returns what went wrong, or an
// empty string.
static std::string capture_encode_video(const Options& options, const std::string& ffmpeg, const CaptureFiles& files,
                                        long first, long last, long* written) {
  const std::string fps = std::to_string(options.fps);
  const std::vector<std::string> video_args = {
      "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pix_fmt", "rgba", "-s", std::to_string(options.width) + "x" + std::to_string(options.height),
      "-framerate", fps, "-i", "pipe:0",
      // Frames arrive bottom row first, as OpenGL keeps them; ffmpeg's flip only turns its pointers.
      "-vf", "vflip,scale=out_color_matrix=bt709:out_range=tv",
      "-c:v", "libx264", "-preset", options.preset, "-crf", std::to_string(options.crf), "-pix_fmt", "yuv420p",
      // What video sites ask of an upload: High profile, two B-frames, closed GOPs of half a second.
      "-profile:v", "high", "-bf", "2", "-g", std::to_string(std::max(1, options.fps / 2)), "-flags", "+cgop",
      "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
      "-an", files.video};
  Encoder encoder;
  if (!encoder_start(encoder, ffmpeg, video_args, true, files.log)) return "cannot start " + ffmpeg;

  const double programme_seconds = programme_nominal_seconds();
  const std::vector<double> marks = capture_audio_marks(programme_seconds + marks_margin_s);
  encoder_start_frames(encoder, static_cast<size_t>(options.width) * options.height * 4);
  const bool progress = !options.quiet && isatty(2);
  const double started = seconds_now();
  // Frames before --from are drawn too, so progress counts every frame drawn.
  const long to_draw = last >= 0 ? last : std::lround(programme_seconds * options.fps);
  double shown = 0.0;
  bool broken = false;
  // Each frame is read while the next is drawn: it is handed to ffmpeg once the next read is asked.
  bool reading = false;
  fixed_clock_run(options.fps, marks, [&](long frame) {
    if (last >= 0 && frame >= last) return false;
    if (progress && seconds_now() - shown >= progress_interval_s) {
      shown = seconds_now();
      show_progress(frame, to_draw, started, false);
    }
    if (frame < first) return true;
    unsigned char* pixels = encoder_next_frame(encoder);
    if (!pixels) {
      broken = true;
      return false;
    }
    offscreen_read_frame_later(pixels);
    if (reading) encoder_submit_frame(encoder);
    reading = true;
    ++*written;
    return true;
  }, &interrupted);
  offscreen_read_frames_finish();
  display_close();
  if (reading) encoder_submit_frame(encoder);
  if (progress) show_progress(first + *written, std::max(to_draw, first + *written), started, true);
  const std::string encode_error = encoder_finish(encoder);
  if (interrupted) return "interrupted";
  if (broken || !encode_error.empty())
    return "encoding failed: " + (encode_error.empty() ? std::string("ffmpeg stopped reading") : encode_error);
  if (*written == 0) return "no frame lies between --from and --to";
  return "";
}

// The soundtrack, `frames` stereo frames from `from_seconds` into the music, written raw to `path`.
// Returns what went wrong, or an empty string.
static std::string capture_write_audio(double from_seconds, long frames, const std::string& path) {
  std::vector<std::int16_t> pcm(static_cast<size_t>(frames) * 2);
  capture_audio_render(from_seconds, frames, pcm.data());
  FILE* audio = std::fopen(path.c_str(), "wb");
  const bool ok = audio && std::fwrite(pcm.data(), sizeof(std::int16_t), pcm.size(), audio) == pcm.size();
  if (audio) std::fclose(audio);
  return ok ? "" : "cannot write '" + path + "': " + std::strerror(errno);
}

// The pictures and the soundtrack in one MP4 (the sound as AAC), renamed to `out`. Returns what went
// wrong, or an empty string.
static std::string capture_mux(const std::string& ffmpeg, const CaptureFiles& files, const std::string& out) {
  const std::vector<std::string> mux_args = {
      "-hide_banner", "-loglevel", "error", "-y", "-i", files.video,
      "-f", "s16le", "-ar", std::to_string(audio_rate), "-ac", "2", "-i", files.audio,
      "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", std::to_string(audio_bitrate_kbit) + "k",
      "-movflags", "+faststart", "-f", "mp4", files.muxed};
  Encoder muxer;
  if (!encoder_start(muxer, ffmpeg, mux_args, false, files.log)) return "cannot start " + ffmpeg;
  const std::string error = encoder_finish(muxer);
  if (!error.empty()) return error;
  if (std::rename(files.muxed.c_str(), out.c_str()) != 0) return "cannot write '" + out + "': " + std::strerror(errno);
  return "";
}

// The closing line: frames, size, antialiasing, and how long the capture took against the programme
// time drawn. Frames before --from are drawn too (the scenes' state depends on them), so they count.
static void capture_report(const Options& options, long first, long written, double started) {
  const double took = seconds_now() - started;
  const double drawn_s = static_cast<double>(first + written) / options.fps;
  std::fprintf(stderr, "halcyra-capture: %ld frames of %dx%d (antialiasing: %s) in %ld:%02ld, %.2fx the %.1f s of programme drawn\n",
               written, options.width, options.height, offscreen_antialiasing(), std::lround(took) / 60,
               std::lround(took) % 60, took / drawn_s, drawn_s);
}

static int capture_video(const Options& options) {
  const std::string ffmpeg = encoder_find_ffmpeg();
  if (ffmpeg.empty()) return fail("ffmpeg not found on PATH (Debian: apt-get install ffmpeg)");
  const CaptureFiles files = capture_files(options.out);
  if (!can_create(files.video)) return fail("cannot write beside '" + options.out + "': " + std::strerror(errno));

  const long first = static_cast<long>(std::ceil(options.from * options.fps - 1e-9));
  const long last = options.to < 0 ? -1 : static_cast<long>(std::ceil(options.to * options.fps - 1e-9));  // exclusive
  const double started = seconds_now();
  long written = 0;
  std::string problem = capture_encode_video(options, ffmpeg, files, first, last, &written);
  // The soundtrack for exactly the frames written, so both tracks end together.
  if (problem.empty())
    problem = capture_write_audio(static_cast<double>(first) / options.fps,
                                  std::lround(static_cast<double>(written) * audio_rate / options.fps), files.audio);
  if (problem.empty()) {
    problem = capture_mux(ffmpeg, files, options.out);
    if (!problem.empty()) problem = "muxing failed: " + problem;
  }
  capture_files_remove(files);
  if (!problem.empty()) return fail(problem);
  if (!options.quiet) capture_report(options, first, written, started);
  return 0;
}

int main(int argc, char** argv) {
  Options options;
  const std::string problem = parse_options(argc, argv, &options);
  if (!problem.empty()) return fail(problem);
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  if (!capture_audio_open()) return fail("the embedded soundtrack does not load");
  offscreen_configure(options.width, options.height, options.samples);
  return options.frame >= 0.0 ? capture_still(options) : capture_video(options);
}

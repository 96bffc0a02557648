// halcyra-capture, run as its users run it: still frames that repeat exactly and match the gallery,
// a jolt on the frame where the first beat is heard, frames read back later that are the frames asked
// for, a short video of the asked shape, and clean failures that leave no file behind.
#include "audio/beat.h"
#include "capture_audio.h"
#include "display/display.h"
#include "display_offscreen.h"
#include "fixed_clock.h"
#include "support/process.h"
#include "support/programme_shape.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double capture_timeout_s = 300.0;

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

Picture load_png(const std::string& path) {
  Picture picture;
  int components = 0;
  unsigned char* data = stbi_load(path.c_str(), &picture.width, &picture.height, &components, 4);
  if (data) {
    picture.rgba.assign(data, data + static_cast<size_t>(picture.width) * picture.height * 4);
    stbi_image_free(data);
  }
  return picture;
}

struct ScratchDir {
  fs::path path;
  ScratchDir() {
    char name[] = "/tmp/halcyra-capture-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~ScratchDir() { fs::remove_all(path); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    return names;
  }
};

ProcessResult capture(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv{HALCYRA_CAPTURE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child = process_spawn(argv, env);
  return process_wait(child, capture_timeout_s);
}

std::string still(const ScratchDir& dir, double seconds, const std::vector<std::string>& options = {}) {
  std::string name = "frame_" + std::to_string(seconds);
  for (const std::string& o : options) name += "_" + o;
  const std::string out = (dir.path / (name + ".png")).string();
  std::vector<std::string> args{"--frame", std::to_string(seconds), "--out", out};
  args.insert(args.end(), options.begin(), options.end());
  const ProcessResult result = capture(args);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << result.err;
  return out;
}

// Stills at large sizes take tens of seconds on llvmpipe: each is rendered once for every test here.
const Picture& cached_still(double seconds, const std::vector<std::string>& options) {
  static ScratchDir dir;
  static std::map<std::string, Picture> stills;
  std::string key = std::to_string(seconds);
  for (const std::string& o : options) key += " " + o;
  auto found = stills.find(key);
  if (found == stills.end()) found = stills.emplace(key, load_png(still(dir, seconds, options))).first;
  return found->second;
}

// Averages each factor x factor block: pictures of different sizes compared on one grid.
Picture shrink(const Picture& picture, int factor) {
  Picture small;
  small.width = picture.width / factor;
  small.height = picture.height / factor;
  small.rgba.resize(static_cast<size_t>(small.width) * small.height * 4);
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += picture.rgba[(static_cast<size_t>(y * factor + dy) * picture.width + x * factor + dx) * 4 + c];
        small.rgba[(static_cast<size_t>(y) * small.width + x) * 4 + c] =
            static_cast<unsigned char>((sum + factor * factor / 2) / (factor * factor));
      }
  return small;
}

int channel_difference(const Picture& a, size_t pixel_a, const Picture& b, size_t pixel_b) {
  int most = 0;
  for (int c = 0; c < 3; ++c)
    most = std::max(most, std::abs(static_cast<int>(a.rgba[pixel_a * 4 + c]) - static_cast<int>(b.rgba[pixel_b * 4 + c])));
  return most;
}

// Pixels within `reach` of a colour change of more than `step` in the picture: its edges.
std::vector<bool> edges(const Picture& picture, int reach, int step) {
  std::vector<bool> near_edge(static_cast<size_t>(picture.width) * picture.height, false);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const size_t here = static_cast<size_t>(y) * picture.width + x;
      for (int dy = -reach; dy <= reach && !near_edge[here]; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height) continue;
          if (channel_difference(picture, here, picture, static_cast<size_t>(ny) * picture.width + nx) > step) {
            near_edge[here] = true;
            break;
          }
        }
    }
  return near_edge;
}

TEST(Capture, TheSameFrameTwiceIsTheSamePixels) {
  ScratchDir a, b;
  const Picture first = load_png(still(a, 16.0));
  const Picture second = load_png(still(b, 16.0));
  ASSERT_EQ(first.width, 1280);
  ASSERT_EQ(first.height, 720);
  EXPECT_TRUE(first.rgba == second.rgba);
}

// The gallery in docs/ doubles as the reference: the README shows what the show really draws.
TEST(Capture, FramesMatchTheGallery) {
  const std::map<std::string, double> gallery = {
      {"card_flyin.png", 3.0}, {"photo_sun.png", 16.0}, {"transition.png", 19.3},
      {"photo_sailboat.png", 23.0}, {"ring_whale.png", 55.0}};
  ScratchDir dir;
  for (const auto& [name, seconds] : gallery) {
    SCOPED_TRACE(name);
    const Picture reference = load_png(std::string(HALCYRA_SOURCE_DIR) + "/docs/gallery/" + name);
    const Picture frame = load_png(still(dir, seconds));
    ASSERT_EQ(reference.rgba.size(), frame.rgba.size());
    // llvmpipe is exact on one Mesa version; another may round a few edges differently.
    double total = 0.0;
    size_t far_off = 0;
    for (size_t i = 0; i < frame.rgba.size(); ++i) {
      const int d = std::abs(static_cast<int>(frame.rgba[i]) - static_cast<int>(reference.rgba[i]));
      total += d;
      far_off += d > 24;
    }
    EXPECT_LT(total / static_cast<double>(frame.rgba.size()), 1.0);
    EXPECT_LT(static_cast<double>(far_off) / static_cast<double>(frame.rgba.size()), 0.002);
  }
}

// A larger capture is the same picture drawn finer: on a common 640x360 grid its flat regions equal the
// show's own 1280x720 frame, and only its edges, drawn at the finer resolution, differ.
TEST(Capture, LargerSizesDrawTheSamePicture) {
  const struct {
    const char* size;
    int width, height, factor;
    double seconds;
    const char* own;  // the gallery's picture at that time
  } sizes[] = {
      // A photo scene: the photo magnified, flat cubes and rings over it.
      {"1920x1080", 1920, 1080, 3, 16.0, "photo_sun.png"},
      // The first card: a rotated textured card on flat red, and only 3 s to draw at 4K before it.
      {"3840x2160", 3840, 2160, 6, 3.0, "card_flyin.png"},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.size);
    const Picture own = load_png(std::string(HALCYRA_SOURCE_DIR) + "/docs/gallery/" + size.own);
    ASSERT_EQ(own.width, 1280);
    const Picture reference = shrink(own, 2);
    const std::vector<bool> reference_edges = edges(reference, 1, 6);
    const Picture& large = cached_still(size.seconds, {"--size", size.size});
    ASSERT_EQ(large.width, size.width);
    ASSERT_EQ(large.height, size.height);
    const Picture small = shrink(large, size.factor);
    ASSERT_EQ(small.rgba.size(), reference.rgba.size());
    size_t flat = 0, flat_off = 0, edge = 0;
    double edge_total = 0.0;
    for (size_t i = 0; i < reference_edges.size(); ++i) {
      const int d = channel_difference(small, i, reference, i);
      if (reference_edges[i]) {
        ++edge;
        edge_total += d;
      } else {
        ++flat;
        flat_off += d > 2;
      }
    }
    EXPECT_GT(flat, reference_edges.size() / 2);
    EXPECT_LT(static_cast<double>(flat_off) / static_cast<double>(flat), 0.001) << flat_off << " flat pixels differ";
    EXPECT_LT(edge_total / static_cast<double>(edge), 6.0) << "mean difference on " << edge << " edge pixels";
  }
}

// Any other shape gets the picture whole and centred between black bars, as a screen of that shape does.
TEST(Capture, OtherShapesAreLetterboxed) {
  const Picture& square = cached_still(3.0, {"--size", "720x720"});
  ASSERT_EQ(square.width, 720);
  ASSERT_EQ(square.height, 720);
  const int picture_height = 720 * 9 / 16;
  auto row_is_black = [&](int y) {
    for (int x = 0; x < square.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (square.rgba[(static_cast<size_t>(y) * square.width + x) * 4 + c] != 0) return false;
    return true;
  };
  // An odd number of spare rows leaves the bars one row apart; which one is longer is not the point.
  int top = 0, bottom = 0;
  while (top < square.height && row_is_black(top)) ++top;
  while (bottom < square.height && row_is_black(square.height - 1 - bottom)) ++bottom;
  EXPECT_EQ(top + bottom, 720 - picture_height);
  EXPECT_LE(std::abs(top - bottom), 1) << top << " rows above, " << bottom << " below";
  EXPECT_FALSE(row_is_black(360));
}

// Antialiasing smooths the edges and leaves everything else as the show draws it.
TEST(Capture, AntialiasingChangesOnlyEdges) {
  constexpr double seconds = 16.0;
  const Picture& plain = cached_still(seconds, {"--size", "1920x1080"});
  const Picture& smooth = cached_still(seconds, {"--size", "1920x1080", "--aa", "4"});
  ASSERT_EQ(plain.rgba.size(), smooth.rgba.size());
  const std::vector<bool> plain_edges = edges(plain, 1, 24);
  size_t changed = 0, changed_off_edges = 0;
  for (size_t i = 0; i < plain_edges.size(); ++i) {
    if (channel_difference(plain, i, smooth, i) <= 8) continue;
    ++changed;
    changed_off_edges += !plain_edges[i];
  }
  EXPECT_GT(changed, plain_edges.size() / 1000) << "--aa 4 left the edges as they were";
  EXPECT_EQ(changed_off_edges, 0u);
}

// Width in pixels of what stands out from card_flyin_b's red background along the middle row.
int card_width(const std::vector<unsigned char>& rgba) {
  const int y = display_height / 2;
  int left = -1, right = -1;
  for (int x = 0; x < display_width; ++x) {
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * display_width + x) * 4];
    const bool background = p[0] > 200 && p[1] < 40 && p[2] < 40;
    if (background) continue;
    if (left < 0) left = x;
    right = x;
  }
  return left < 0 ? 0 : right - left + 1;
}

TEST(Capture, TheFirstJoltLandsOnTheFrameWhereItsRowIsHeard) {
  constexpr int fps = 60;
  ASSERT_TRUE(capture_audio_open());
  const std::vector<double> marks = capture_audio_marks(20.0);
  ASSERT_FALSE(marks.empty());
  // Order 1, row 60 of the rendered audio; card_flyin_b is on screen then and pushes its card back.
  EXPECT_NEAR(marks.front(), 124 * 15.0 / 146.0, 0.01);
  const long heard = static_cast<long>(std::floor(marks.front() * fps));
  std::map<long, int> widths;
  std::vector<unsigned char> pixels(static_cast<size_t>(display_width) * display_height * 4);
  fixed_clock_run(fps, marks, [&](long frame) {
    if (frame >= heard - 3) {
      offscreen_read_frame(pixels.data());
      widths[frame] = card_width(pixels);
    }
    return frame < heard + 1;
  });
  display_close();
  ASSERT_EQ(widths.size(), 5u);
  // Before the beat the card holds still; on the beat's own frame it is pushed 0.5 back.
  EXPECT_EQ(widths[heard - 2], widths[heard - 3]);
  EXPECT_EQ(widths[heard - 1], widths[heard - 2]);
  EXPECT_LT(widths[heard], widths[heard - 1] * 0.8);
  EXPECT_EQ(widths[heard + 1], widths[heard]);
}

// A video's frames are read back while the next is drawn, and the last as the end entry closes the
// display: what arrives must be the frame asked for, every one to the show's end, byte for byte as
// the same frame read at once. At 10 frames a second most frames differ from the one before (the
// fade's colour at the end too; the card fly-ins, whose clocks no run resets, may be over already when
// another test ran the show first), so a frame early or late would show. Antialiased, so that the
// resolve runs too; small, to be quick.
TEST(Capture, FramesReadLaterAreTheFramesAskedFor) {
  constexpr int fps = 10, width = 640, height = 360, samples = 4;
  ASSERT_TRUE(offscreen_configure(width, height, samples));
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  std::vector<unsigned char> at_once[2] = {std::vector<unsigned char>(bytes), std::vector<unsigned char>(bytes)};
  std::vector<unsigned char> later[2] = {std::vector<unsigned char>(bytes), std::vector<unsigned char>(bytes)};
  long asked = 0, matched = 0, changed = 0, waiting = -1;
  // Frame k arrives once frame k + 1 is asked for, or as the display closes; the buffer beside it then
  // holds its neighbour.
  const auto check = [&](long frame) {
    matched += later[frame % 2] == at_once[frame % 2];
    changed += at_once[frame % 2] != at_once[(frame + 1) % 2];
  };
  fixed_clock_run(fps, {}, [&](long frame) {
    offscreen_read_frame_bottom_up(at_once[frame % 2].data());
    offscreen_read_frame_later(later[frame % 2].data());
    ++asked;
    if (waiting >= 0) check(waiting);
    waiting = frame;
    return true;
  });
  EXPECT_FALSE(display_is_open()) << "the end entry closed the display, with a frame still to arrive";
  display_close();
  if (waiting >= 0) check(waiting);
  EXPECT_GT(asked, programme_shape_seconds * fps);
  EXPECT_EQ(matched, asked);
  EXPECT_GT(changed, asked * 3 / 4);
  offscreen_configure(display_width, display_height, 1);
}

std::map<std::string, std::string> probe(const std::string& file, const char* stream, const char* entries) {
  ChildProcess child = process_spawn({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                      "-show_entries", entries, "-of", "default=noprint_wrappers=1", file});
  const ProcessResult result = process_wait(child, 60.0);
  std::map<std::string, std::string> values;
  size_t start = 0;
  while (start < result.out.size()) {
    const size_t end = result.out.find('\n', start);
    const std::string line = result.out.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return values;
}

// One second of the show at 30 frames/s, at the default size or the one the options ask for. Quiet,
// it prints nothing; otherwise (stderr is no terminal here, so no progress bar) one closing line.
void expect_a_second_of_video(const std::vector<std::string>& size_options, const char* width, const char* height,
                              bool quiet) {
  ScratchDir dir;
  const std::string out = (dir.path / "range.mp4").string();
  std::vector<std::string> args{"--from", "20", "--to", "21", "--fps", "30", "--out", out};
  if (quiet) args.push_back("--quiet");
  args.insert(args.end(), size_options.begin(), size_options.end());
  const ProcessResult result = capture(args);
  ASSERT_TRUE(result.exited);
  ASSERT_EQ(result.status, 0) << result.err;
  if (quiet) {
    EXPECT_EQ(result.err, "");
  } else {
    const std::string summary = std::string("halcyra-capture: 30 frames of ") + width + "x" + height + " ";
    EXPECT_EQ(result.err.rfind(summary, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
  EXPECT_EQ(dir.files(), std::vector<std::string>{"range.mp4"});

  auto video = probe(out, "v:0", "stream=codec_name,width,height,r_frame_rate,pix_fmt,color_space,nb_read_frames");
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], width);
  EXPECT_EQ(video["height"], height);
  EXPECT_EQ(video["r_frame_rate"], "30/1");
  EXPECT_EQ(video["pix_fmt"], "yuv420p");
  EXPECT_EQ(video["color_space"], "bt709");
  EXPECT_EQ(video["nb_read_frames"], "30");
  auto audio = probe(out, "a:0", "stream=codec_name,sample_rate,channels,duration");
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_EQ(audio["sample_rate"], "44100");
  EXPECT_EQ(audio["channels"], "2");
  EXPECT_NEAR(std::atof(audio["duration"].c_str()), 1.0, 0.03);
}

TEST(Capture, AShortRangeMakesAVideoOfTheAskedShape) {
  {
    SCOPED_TRACE("default size");
    expect_a_second_of_video({}, "1280", "720", true);
  }
  SCOPED_TRACE("1080p");
  expect_a_second_of_video({"--size", "1920x1080"}, "1920", "1080", false);
}

TEST(Capture, FailuresSayOneLineAndLeaveNoFile) {
  ScratchDir dir;
  const std::string out = (dir.path / "show.mp4").string();
  // An ffmpeg that reads a little and then dies, as one that runs out of disk would.
  const fs::path dying = dir.path / "bin";
  fs::create_directories(dying);
  {
    std::ofstream script(dying / "ffmpeg");
    script << "#!/bin/sh\nhead -c 10000000 >/dev/null\necho 'No space left on device' >&2\nexit 1\n";
  }
  chmod((dying / "ffmpeg").c_str(), 0755);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {"unknown argument", {"--bogus"}, {}, "unknown argument '--bogus'"},
      {"no output", {"--fps", "30"}, {}, "--out FILE is required"},
      {"bad frame rate", {"--fps", "0", "--out", out}, {}, "--fps needs"},
      {"range backwards", {"--from", "5", "--to", "2", "--out", out}, {}, "--to must be later"},
      {"still with video options", {"--frame", "3", "--crf", "20", "--out", out}, {}, "--frame makes one still"},
      {"bad preset", {"--preset", "warp", "--out", out}, {}, "--preset needs"},
      {"size too small", {"--size", "320x180", "--out", out}, {}, "--size needs"},
      {"size not a size", {"--size", "1920x1080x2", "--out", out}, {}, "--size needs"},
      {"odd size for a video", {"--size", "1281x720", "--out", out}, {}, "even width and height"},
      {"no samples", {"--aa", "0", "--out", out}, {}, "--aa needs"},
      {"no ffmpeg", {"--out", out}, {"PATH=/nonexistent"}, "ffmpeg not found"},
      {"unwritable output", {"--out", "/nonexistent/dir/show.mp4"}, {}, "cannot write"},
      {"ffmpeg dies", {"--from", "0", "--to", "3", "--out", out, "--quiet"}, {"PATH=" + dying.string()}, "No space left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = capture(c.args, c.env);
    ASSERT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(dir.files(), std::vector<std::string>{"bin"});
}

}  // namespace

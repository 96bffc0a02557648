// The 31 authored images as the show embeds them: the exact TGA form, the alpha rules each role
// needs, rows the right way up whichever order the file declares, and committed files that the
// generator reproduces byte for byte from the SVG sources.
#include "images.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The role decides which checks the first test applies: flag is held to the picture coverage but
// needs hard edges and two colours, and the two icon rules differ in the alpha of their edges.
enum class Rule { picture, flag, icon_hard, icon_soft };

struct Expected {
  const char* name;
  // Side of the square in texels, used for both width and height.
  int size;
  // Row order the file's descriptor must declare.
  bool top_first;
  Rule rule;
  std::array<float, 3> tint;  // icons: the photo-scene tint they are tiled over
};

// Fills the tint of pictures and the flag, whose rules do not read it.
constexpr std::array<float, 3> none{0.0f, 0.0f, 0.0f};

const Expected expected_images[] = {
    {"picture_00", 512, false, Rule::picture, none}, {"picture_01", 512, false, Rule::picture, none},
    {"picture_02", 512, false, Rule::picture, none}, {"picture_03", 512, false, Rule::picture, none},
    {"picture_04", 512, false, Rule::picture, none}, {"picture_05", 512, false, Rule::picture, none},
    {"picture_06", 512, false, Rule::picture, none}, {"picture_07", 512, false, Rule::picture, none},
    {"picture_08", 512, false, Rule::picture, none}, {"picture_09", 512, true, Rule::picture, none},
    {"picture_10", 512, true, Rule::picture, none},  {"picture_11", 512, false, Rule::picture, none},
    {"picture_12", 512, false, Rule::picture, none}, {"picture_13", 512, true, Rule::picture, none},
    {"picture_14", 512, true, Rule::picture, none},  {"picture_15", 512, false, Rule::flag, none},
    {"picture_16", 512, false, Rule::picture, none}, {"picture_17", 512, false, Rule::picture, none},
    {"picture_18", 512, false, Rule::picture, none},
    {"icon_00", 256, false, Rule::icon_hard, {0.7f, 0.3f, 0.6f}},
    {"icon_01", 256, false, Rule::icon_hard, {0.1f, 0.7f, 0.4f}},
    {"icon_02", 256, false, Rule::icon_hard, {0.4f, 0.2f, 0.1f}},
    {"icon_03", 256, false, Rule::icon_hard, {0.8f, 0.6f, 0.0f}},
    {"icon_04", 256, false, Rule::icon_hard, {0.2f, 0.3f, 0.8f}},
    {"icon_05", 256, false, Rule::icon_hard, {0.6f, 0.3f, 0.5f}},
    {"icon_06", 256, false, Rule::icon_hard, {0.7f, 0.2f, 0.2f}},
    {"icon_07", 256, false, Rule::icon_soft, {0.2f, 0.2f, 0.7f}},
    {"icon_08", 256, true, Rule::icon_hard, {0.8f, 0.7f, 0.0f}},
    {"icon_09", 256, true, Rule::icon_hard, {0.6f, 0.0f, 0.0f}},
    {"icon_10", 256, false, Rule::icon_hard, {0.2f, 0.7f, 0.2f}},
    {"icon_11", 256, false, Rule::icon_soft, {1.0f, 0.2f, 0.4f}},
};

// The flag spins over these two transition backgrounds.
const std::array<float, 3> flag_backgrounds[] = {{0.5f, 0.5f, 1.0f}, {1.0f, 0.7f, 0.0f}};

constexpr double min_picture_coverage = 0.2;  // of the square, alpha-weighted
constexpr double max_picture_coverage = 0.6;
constexpr double min_icon_coverage = 0.05;    // a silhouette, not a speck
constexpr int transparent_frame = 2;          // texels along each side that must be empty (clamped edge)
constexpr std::size_t min_ramp_levels = 32;   // distinct partial alphas that make a soft edge a ramp
constexpr double min_icon_contrast = 2.0;     // luminance contrast ratio of icon colour to tint
constexpr double min_flag_contrast = 3.0;     // the flag's better colour against each background

// A missing file comes back empty, with no error raised.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string asset_path(const char* name) { return std::string(HALCYRA_SOURCE_DIR) + "/show/assets/" + name + ".tga"; }

// RGBA rows from the top, honouring the descriptor's row order (written here, not taken from the tool).
std::vector<std::uint8_t> decode_top_first(const std::vector<std::uint8_t>& file) {
  // Little-endian width, also taken as the height because the images are square: bytes 0 and 2
  // give 0 | 2 << 8 = 512. The caller must pass a whole uncompressed 32-bit file.
  const int n = file[12] | file[13] << 8;
  const bool top_first = (file[17] & 0x20) != 0;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(n) * n * 4);
  for (int row = 0; row < n; ++row) {
    // In a bottom-first file of 512 rows, stored row 0 lands at y 511 and stored row 511 at y 0.
    const int y = top_first ? row : n - 1 - row;
    for (int x = 0; x < n; ++x) {
      // Texels start right after the 18-byte header, which holds because the form has no image ID
      // and no colour map.
      const std::uint8_t* in = &file[18 + (static_cast<std::size_t>(row) * n + x) * 4];
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * n + x) * 4];
      // TGA stores blue, green, red, alpha, so the outer two colours swap places.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  return rgba;
}

// Relative luminance of an sRGB colour with components in 0 to 1. Each is made linear before
// weighting, and the weights sum to 1, so black gives 0 and white 1.
double luminance(double r, double g, double b) {
  auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

double luminance8(const std::array<std::uint8_t, 3>& c) { return luminance(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0); }

TEST(Images, EveryFileHasTheEmbeddedFormAndTheRulesOfItsRole) {
  for (const Expected& e : expected_images) {
    SCOPED_TRACE(e.name);
    const std::vector<std::uint8_t> file = read_file(asset_path(e.name));
    const std::size_t n = static_cast<std::size_t>(e.size);
    // A 256-texel icon must be 18 + 262144 = 262162 bytes. This is an ASSERT because the decoding
    // below indexes the file without checking bounds.
    ASSERT_EQ(file.size(), 18 + 4 * n * n);

    const std::vector<std::uint8_t> header(file.begin(), file.begin() + 18);
    // Type 2 is uncompressed true colour, and 32 is the bits per texel. The descriptors differ in
    // more than row order: top-first files carry 0x20 alone, bottom-first ones 0x08, which
    // declares eight alpha bits.
    const std::vector<std::uint8_t> want = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            static_cast<std::uint8_t>(n & 0xff), static_cast<std::uint8_t>(n >> 8),
                                            static_cast<std::uint8_t>(n & 0xff), static_cast<std::uint8_t>(n >> 8),
                                            32, static_cast<std::uint8_t>(e.top_first ? 0x20 : 0x08)};
    EXPECT_EQ(header, want);

    const std::vector<std::uint8_t> rgba = decode_top_first(file);
    double coverage = 0.0;
    std::set<int> partial_levels;
    // The flag is judged by its opaque texels, icons by every texel with any alpha, so a soft icon
    // must keep its one colour through the fading edge too.
    std::set<std::array<std::uint8_t, 3>> solid_colours, visible_colours;
    std::size_t frame_texels_set = 0;
    for (std::size_t y = 0; y < n; ++y) {
      for (std::size_t x = 0; x < n; ++x) {
        const std::uint8_t* p = &rgba[(y * n + x) * 4];
        const int a = p[3];
        // A texel adds its alpha as a fraction, so one at 51 counts as a fifth of a texel.
        coverage += a / 255.0;
        if (a > 0 && a < 255) partial_levels.insert(a);
        if (a == 255) solid_colours.insert({p[0], p[1], p[2]});
        if (a > 0) visible_colours.insert({p[0], p[1], p[2]});
        // For a side of 256 the frame is rows and columns 0, 1, 254 and 255.
        const bool in_frame = x < transparent_frame || y < transparent_frame || x >= n - transparent_frame ||
                              y >= n - transparent_frame;
        if (in_frame && a != 0) ++frame_texels_set;
      }
    }
    coverage /= static_cast<double>(n * n);
    EXPECT_EQ(frame_texels_set, 0u) << "the background must be transparent up to the edges";

    switch (e.rule) {
      case Rule::picture:
        EXPECT_GE(coverage, min_picture_coverage);
        EXPECT_LE(coverage, max_picture_coverage);
        EXPECT_GE(partial_levels.size(), min_ramp_levels) << "soft edges need a real alpha ramp";
        break;
      case Rule::flag: {
        EXPECT_GE(coverage, min_picture_coverage);
        EXPECT_LE(coverage, max_picture_coverage);
        EXPECT_TRUE(partial_levels.empty()) << "the flag's edges are hard";
        // The edges are hard, so these opaque colours are all that the flag shows.
        ASSERT_EQ(solid_colours.size(), 2u);
        for (const auto& bg : flag_backgrounds) {
          const double bg_luminance = luminance(bg[0], bg[1], bg[2]);
          double best = 0.0;
          // One of the two colours has to stand out, and it may be a different one for each
          // background.
          for (const auto& c : solid_colours) best = std::max(best, contrast(luminance8(c), bg_luminance));
          EXPECT_GE(best, min_flag_contrast) << "background " << bg[0] << "," << bg[1] << "," << bg[2];
        }
        break;
      }
      case Rule::icon_hard:
      case Rule::icon_soft: {
        EXPECT_GE(coverage, min_icon_coverage);
        if (e.rule == Rule::icon_hard)
          EXPECT_TRUE(partial_levels.empty()) << "hard edges: every alpha 0 or 255";
        else
          EXPECT_GE(partial_levels.size(), min_ramp_levels) << "soft edges need a real alpha ramp";
        // The ASSERT also protects the next line, which dereferences begin() and needs a non-empty
        // set.
        ASSERT_EQ(visible_colours.size(), 1u) << "an icon is one flat colour";
        const double ratio = contrast(luminance8(*visible_colours.begin()), luminance(e.tint[0], e.tint[1], e.tint[2]));
        EXPECT_GE(ratio, min_icon_contrast) << "the icon must stand out from its tint";
        break;
      }
    }
  }
}

// A top-first file read as bottom-first shows its picture upside down in the show; the decode
// here honours the descriptor and must give back exactly what the generator drew.
TEST(Images, DecodingHonouringTheDescriptorGivesTheDrawnRasterUpright) {
  const std::string svg_dir = std::string(HALCYRA_SOURCE_DIR) + "/tools/images/svg";
  // The loop walks the generator's catalogue and the other tests walk expected_images, so an image
  // added to one list alone fails here. The check compares counts, not names.
  ASSERT_EQ(image_catalogue().size(), std::size(expected_images));
  for (const ImageEntry& entry : image_catalogue()) {
    SCOPED_TRACE(entry.name);
    const Raster drawn = image_render(entry, svg_dir);
    const std::vector<std::uint8_t> decoded = decode_top_first(read_file(asset_path(entry.name)));
    // The drawn raster has its rows from the top, as the decoder's result does, so the two can be
    // compared directly.
    ASSERT_EQ(decoded.size(), drawn.rgba.size());
    EXPECT_TRUE(decoded == drawn.rgba);

    // The comparison can tell the two row orders apart only if the picture is not its own mirror.
    const std::size_t row = static_cast<std::size_t>(drawn.size) * 4;
    std::vector<std::uint8_t> flipped;
    // The test comes before the decrement, so y runs from size - 1 down to 0 and the loop ends; an
    // unsigned y >= 0 would always hold.
    for (std::size_t y = drawn.size; y-- > 0;)
      flipped.insert(flipped.end(), drawn.rgba.begin() + y * row, drawn.rgba.begin() + (y + 1) * row);
    EXPECT_FALSE(flipped == drawn.rgba) << "vertically symmetric: the orientation check proves nothing";
  }
}

TEST(Images, TheGeneratorReproducesTheCommittedFilesByteForByte) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("halcyra-images-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::string sheet = (scratch / "contact_sheet.png").string();
  // The tool is given the SVG folder, the output folder and the contact sheet's path. Both outputs
  // point into scratch, so the committed files stay as they are for the comparison.
  ChildProcess child = process_spawn(
      {HALCYRA_IMAGES_TOOL, std::string(HALCYRA_SOURCE_DIR) + "/tools/images/svg", scratch.string(), sheet});
  const ProcessResult result = process_wait(child, 120.0);
  ASSERT_TRUE(result.exited);
  // The run must have succeeded before its files are read; the tool's error text is shown if it
  // did not.
  ASSERT_EQ(result.status, 0) << result.err;

  for (const Expected& e : expected_images) {
    SCOPED_TRACE(e.name);
    const std::vector<std::uint8_t> fresh = read_file((scratch / (std::string(e.name) + ".tga")).string());
    // Two unreadable files would both be empty and compare equal, so the fresh one must have
    // content first.
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == read_file(asset_path(e.name)));
  }
  EXPECT_TRUE(read_file(sheet) == read_file(std::string(HALCYRA_SOURCE_DIR) + "/docs/contact_sheet.png"))
      << "docs/contact_sheet.png is stale: run tools/images/regenerate";
  // An ASSERT that fails above returns early and leaves the folder and its output in place.
  std::filesystem::remove_all(scratch);
}

}  // namespace

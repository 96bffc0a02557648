// Every icon the targets ship comes from one picture through one resizer: the Windows .ico holds,
// size for size, the very pixels of the Debian package's hicolor PNGs, and those are the title badge.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The order matters: the list is compared entry by entry with the icon's directory and handed to
// the icon maker in this sequence, so a reordered, missing or doubled size fails the comparison.
const std::vector<int> ico_sizes = {HALCYRA_ICO_SIZES};
// Against the test's box filter, stb's sharper filter differs by about 18 at 16 px; another picture
// scaled the same way by over 200.
constexpr double max_badge_difference = 40;

// Square pictures only. An empty rgba stands for a picture that could not be taken, and callers
// test for that instead of an error code.
struct Image {
  int side = 0;
  Bytes rgba;  // top row first
};

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Three outcomes: an undecodable file gives side 0 and no pixels, a picture that is not square
// keeps its width as side but no pixels, and a square one gives side * side * 4 bytes, since stb
// is asked for four channels whatever the file holds.
Image load_png(const std::string& path) {
  Image image;
  int height = 0, found = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &image.side, &height, &found, 4);
  if (!pixels) return {};
  if (height == image.side) image.rgba.assign(pixels, pixels + static_cast<size_t>(image.side) * height * 4);
  stbi_image_free(pixels);
  return image;
}

Image hicolor(int side) {
  const std::string size = std::to_string(side);
  return load_png(std::string(HALCYRA_HICOLOR_DIR) + "/" + size + "x" + size + "/apps/halcyra.png");
}

// Little-endian, the low byte first: 00 01 reads as 256. Neither reader checks bounds, so callers
// must have compared the offset with the size of the data beforehand.
unsigned get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | static_cast<uint32_t>(get16(b, at + 2)) << 16; }

// side comes from the directory and image from the entry's own data. When the data cannot be
// decoded image stays empty, and the later pixel comparison reports it.
struct IcoEntry {
  int side = 0;
  bool png = false;
  Image image;
};

// An icon bitmap as Windows reads it: BGRA rows bottom first under a header of twice the height,
// then a 1-bit mask that must hide exactly the fully transparent pixels.
void decode_bitmap(const Bytes& data, size_t at, size_t size, IcoEntry& entry) {
  const int side = entry.side;
  // Mask rows are padded to whole 32-bit words: 16 px takes 4 bytes and 48 px takes 8. The
  // division has to come before the multiplication to round up.
  const size_t mask_row = (static_cast<size_t>(side) + 31) / 32 * 4;
  // Guards all the reads below; a 16 px entry needs 40 + 1024 + 64 = 1128 bytes. A failure returns
  // from this function only, so read_ico still lists the entry, without pixels.
  ASSERT_GE(size, 40 + static_cast<size_t>(side) * side * 4 + mask_row * side);
  EXPECT_EQ(get32(data, at), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(get32(data, at + 4), static_cast<uint32_t>(side));
  EXPECT_EQ(get32(data, at + 8), static_cast<uint32_t>(2 * side)) << "colour and mask together";
  EXPECT_EQ(get16(data, at + 12), 1u);
  EXPECT_EQ(get16(data, at + 14), 32u);
  EXPECT_EQ(get32(data, at + 16), 0u) << "uncompressed";
  const size_t pixels = at + 40, mask = pixels + static_cast<size_t>(side) * side * 4;
  entry.image.side = side;
  entry.image.rgba.resize(static_cast<size_t>(side) * side * 4);
  int wrong_mask = 0;
  for (int y = 0; y < side; ++y) {
    const size_t row = static_cast<size_t>(side - 1 - y);
    for (int x = 0; x < side; ++x) {
      const unsigned char* p = &data[pixels + (row * side + x) * 4];
      unsigned char* q = &entry.image.rgba[(static_cast<size_t>(y) * side + x) * 4];
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
      // The leftmost pixel is the highest bit of its byte: x = 10 tests 0x20 in the row's second
      // byte. The mask is stored bottom first too, hence the same flipped row.
      const bool hidden = data[mask + row * mask_row + x / 8] & (0x80 >> (x % 8));
      wrong_mask += hidden != (p[3] == 0);
    }
  }
  EXPECT_EQ(wrong_mask, 0) << "pixels whose mask bit disagrees with their alpha";
}

// Returns a value, so gtest's ASSERT macros cannot be used here; problems are recorded as
// non-fatal failures and the entries read so far are still returned.
std::vector<IcoEntry> read_ico(const Bytes& data) {
  std::vector<IcoEntry> entries;
  if (data.size() < 6) {
    ADD_FAILURE() << "no icon header";
    return entries;
  }
  EXPECT_EQ(get16(data, 0), 0u);
  EXPECT_EQ(get16(data, 2), 1u) << "an icon, not a cursor";
  const size_t count = get16(data, 4);
  if (data.size() < 6 + 16 * count) {
    ADD_FAILURE() << "the directory runs past the end";
    return entries;
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t dir = 6 + 16 * i;
    IcoEntry entry;
    // The directory gives each dimension one byte, so 256 is written as 0.
    entry.side = data[dir] ? data[dir] : 256;
    EXPECT_EQ(data[dir + 1] ? data[dir + 1] : 256, entry.side) << "square";
    EXPECT_EQ(get16(data, dir + 6), 32u) << "bits per pixel";
    const size_t size = get32(data, dir + 8), at = get32(data, dir + 12);
    // Data may not overlap the header and directory: with four entries it starts at byte 70 or
    // later. A bad entry is left out, which also shortens the list of sides the caller compares.
    if (at < 6 + 16 * count || at + size > data.size()) {
      ADD_FAILURE() << entry.side << " px entry lies outside the file";
      continue;
    }
    static const unsigned char png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size test must come first, because the comparison reads eight bytes.
    entry.png = size >= 8 && std::equal(std::begin(png_signature), std::end(png_signature), &data[at]);
    if (entry.png) {
      int width = 0, height = 0, found = 0;
      stbi_uc* pixels = stbi_load_from_memory(&data[at], static_cast<int>(size), &width, &height, &found, 4);
      EXPECT_TRUE(pixels && width == entry.side && height == entry.side) << entry.side << " px PNG entry";
      if (pixels && width == entry.side && height == entry.side)
        entry.image = {width, Bytes(pixels, pixels + static_cast<size_t>(width) * height * 4)};
      stbi_image_free(pixels);
    } else {
      SCOPED_TRACE(std::to_string(entry.side) + " px bitmap entry");
      decode_bitmap(data, at, size, entry);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Pictures of different shape give -1, which no count of differing bytes can equal, so a caller
// expecting 0 fails for them as well.
int differing_bytes(const Image& a, const Image& b) {
  if (a.side != b.side || a.rgba.size() != b.rgba.size()) return -1;
  int differ = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) differ += a.rgba[i] != b.rgba[i];
  return differ;
}

void expect_ico_is_the_hicolor_icons(const std::string& path) {
  const Bytes data = read_file(path);
  ASSERT_FALSE(data.empty()) << "cannot read " << path;
  const std::vector<IcoEntry> entries = read_ico(data);
  std::vector<int> sides;
  for (const IcoEntry& entry : entries) sides.push_back(entry.side);
  EXPECT_EQ(sides, ico_sizes);
  for (const IcoEntry& entry : entries) {
    SCOPED_TRACE(std::to_string(entry.side) + " px");
    // Windows reads PNG entries only from Vista on; small bitmaps keep every reader happy.
    EXPECT_EQ(entry.png, entry.side == 256);
    const Image expected = hicolor(entry.side);
    ASSERT_FALSE(expected.rgba.empty()) << "no hicolor icon of this size in the package";
    EXPECT_EQ(differing_bytes(entry.image, expected), 0) << "bytes differing from the hicolor PNG";
  }
}

// Removed with what is in it however the test ends.
struct ScratchDir {
  // mkdtemp overwrites the six X's in place, so the string must end in them and be writable.
  std::string path = (std::filesystem::temp_directory_path() / "halcyra-icons-XXXXXX").string();
  ScratchDir() {
    // An empty path tells the test that no folder was made, and keeps the destructor from removing
    // anything.
    if (!mkdtemp(path.data())) path.clear();
  }
  // A copy would delete the folder while the other object still used it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    // The overload taking an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

TEST(Icons, IcoSizesCoverWhatWindowsShows) {
  for (const int side : {16, 32, 48, 256})
    EXPECT_NE(std::find(ico_sizes.begin(), ico_sizes.end(), side), ico_sizes.end()) << side << " px";
}

TEST(Icons, IcoHoldsTheHicolorPixels) {
  const ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string ico = dir.path + "/halcyra.ico";
  std::vector<std::string> command = {HALCYRA_MAKE_ICONS, "--ico", HALCYRA_ICON_BADGE, ico};
  for (const int side : ico_sizes) command.push_back(std::to_string(side));
  ChildProcess child = process_spawn(command);
  const ProcessResult run = process_wait(child, 60);
  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
  expect_ico_is_the_hicolor_icons(ico);
}

TEST(Icons, WindowsBuildEmbedsTheSameIcon) {
  if (std::string(HALCYRA_WINDOWS_ICON).empty()) GTEST_SKIP() << "no Windows build given (HALCYRA_WINDOWS_BUILD)";
  expect_ico_is_the_hicolor_icons(HALCYRA_WINDOWS_ICON);
}

// Undoes the sRGB curve, giving 0 to 1, because averaging the encoded bytes would darken mixed
// edges.
double linear(unsigned char c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// A plain box filter in linear light, weighting colour by alpha: a resizer of the test's own, to which
// any faithful scaling of the badge stays close.
Image box_scaled(const Image& source, int side) {
  // Whole blocks only: side must divide the source's side, which the caller asserts first.
  const int step = source.side / side;
  Image out{side, Bytes(static_cast<size_t>(side) * side * 4)};
  for (int by = 0; by < side; ++by)
    for (int bx = 0; bx < side; ++bx) {
      double colour[3] = {}, alpha = 0;
      for (int y = by * step; y < (by + 1) * step; ++y)
        for (int x = bx * step; x < (bx + 1) * step; ++x) {
          const unsigned char* p = &source.rgba[(static_cast<size_t>(y) * source.side + x) * 4];
          // Without the weight, hidden colours would bleed into the edges. A 2x2 block of two
          // opaque red and two transparent pixels sums to 510 in red and 510 in alpha, so it stays
          // pure red (255) at alpha 128.
          for (int k = 0; k < 3; ++k) colour[k] += linear(p[k]) * p[3];
          alpha += p[3];
        }
      unsigned char* q = &out.rgba[(static_cast<size_t>(by) * side + bx) * 4];
      for (int k = 0; k < 3; ++k) {
        // A fully transparent block has no weight to divide by and becomes black.
        const double v = alpha > 0 ? colour[k] / alpha : 0;
        q[k] = static_cast<unsigned char>(
            std::lround(255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055)));
      }
      q[3] = static_cast<unsigned char>(std::lround(alpha / (step * step)));
    }
  return out;
}

// Mean difference per pixel over the four channels, colour counted as much as the pixel covers.
double mean_difference(const Image& a, const Image& b) {
  // Channels are summed, not averaged: opaque white against transparent black scores 765 + 255 =
  // 1020, and two transparent pixels score 0 whatever their colour. Both pictures must be the same
  // size, as b is read at a's offsets.
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    const double cover = std::max(a.rgba[i + 3], b.rgba[i + 3]) / 255.0;
    for (int k = 0; k < 3; ++k) sum += cover * std::abs(a.rgba[i + k] - b.rgba[i + k]);
    sum += std::abs(a.rgba[i + 3] - b.rgba[i + 3]);
  }
  // An empty picture gives 0/0, a NaN, which is not below the limit and so fails the test.
  return sum / (a.rgba.size() / 4);
}

TEST(Icons, HicolorIconsAreTheBadge) {
  Image badge;
  {
    int height = 0, found = 0;
    stbi_uc* pixels = stbi_load(HALCYRA_ICON_BADGE, &badge.side, &height, &found, 4);
    ASSERT_TRUE(pixels) << HALCYRA_ICON_BADGE;
    badge.rgba.assign(pixels, pixels + static_cast<size_t>(badge.side) * height * 4);
    stbi_image_free(pixels);
  }
  for (const int side : {16, 32, 64, 256}) {
    SCOPED_TRACE(std::to_string(side) + " px");
    const Image icon = hicolor(side);
    ASSERT_EQ(icon.side, side);
    ASSERT_EQ(badge.side % side, 0);
    EXPECT_LT(mean_difference(icon, box_scaled(badge, side)), max_badge_difference);
  }
}

}  // namespace

// Build-time helper: every icon the show ships, scaled from its title badge by one resizer.
//
//   halcyra-make-icons BADGE.tga OUTDIR SIZE...         OUTDIR/<size>x<size>/apps/halcyra.png each
//   halcyra-make-icons --ico BADGE.tga OUT.ico SIZE...  one Windows icon holding every size
//
// Scaling is done in linear light with alpha weighting, so the badge's white rim neither darkens nor
// fringes at 16 px. The hicolor PNGs of the Debian package and the .ico entries of the same size are
// the same pixels.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int channels = 4;  // RGBA; the badge's background is transparent
constexpr int largest_size = 1024;
constexpr int largest_ico_size = 256;  // an icon directory entry has one byte per side, 0 meaning 256
// Windows reads PNG entries since Vista; below this size a bitmap is smaller and any reader takes it.
constexpr int smallest_png_entry = 256;

using Bytes = std::vector<unsigned char>;

int fail(const std::string& message) {
  std::fprintf(stderr, "halcyra-make-icons: %s\n", message.c_str());
  return 1;
}

struct Badge {
  stbi_uc* pixels = nullptr;
  int side = 0;
  Badge() = default;
  Badge(const Badge&) = delete;
  Badge& operator=(const Badge&) = delete;
  ~Badge() { stbi_image_free(pixels); }
};

// Empty when stb's resizer refuses.
Bytes scale(const Badge& badge, int side) {
  Bytes icon(static_cast<size_t>(side) * side * channels);
  if (!stbir_resize_uint8_srgb(badge.pixels, badge.side, badge.side, 0, icon.data(), side, side, 0, channels,
                               3, 0))
    return {};
  return icon;
}

void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(Bytes& out, uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

Bytes png_entry(const Bytes& rgba, int side) {
  Bytes png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &png, side, side, channels, rgba.data(), side * channels)) return {};
  return png;
}

// An icon bitmap: a BITMAPINFOHEADER claiming twice the height, then the BGRA rows bottom first, then
// the 1-bit AND mask, whose set bits (fully transparent pixels) serve readers that ignore alpha.
Bytes bitmap_entry(const Bytes& rgba, int side) {
  const size_t mask_row = (static_cast<size_t>(side) + 31) / 32 * 4;
  const size_t colour_bytes = static_cast<size_t>(side) * side * 4;
  Bytes out;
  put32(out, 40);
  put32(out, side);
  put32(out, 2 * side);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // BI_RGB
  put32(out, static_cast<uint32_t>(colour_bytes + mask_row * side));
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and palette: unused
  for (int y = side - 1; y >= 0; --y) {
    const unsigned char* row = &rgba[static_cast<size_t>(y) * side * channels];
    for (int x = 0; x < side; ++x) {
      const unsigned char* p = row + x * channels;
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (int y = side - 1; y >= 0; --y) {
    Bytes mask(mask_row, 0);
    for (int x = 0; x < side; ++x)
      if (rgba[(static_cast<size_t>(y) * side + x) * channels + 3] == 0) mask[x / 8] |= 0x80 >> (x % 8);
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

int write_ico(const Badge& badge, const std::vector<int>& sides, const std::string& file) {
  std::vector<Bytes> entries;
  for (const int side : sides) {
    if (side > largest_ico_size) return fail("an .ico holds at most " + std::to_string(largest_ico_size) + " px");
    const Bytes rgba = scale(badge, side);
    if (rgba.empty()) return fail("scaling to " + std::to_string(side) + " px failed");
    entries.push_back(side >= smallest_png_entry ? png_entry(rgba, side) : bitmap_entry(rgba, side));
    if (entries.back().empty()) return fail("cannot encode the " + std::to_string(side) + " px entry");
  }
  Bytes ico;
  put16(ico, 0);
  put16(ico, 1);  // an icon, not a cursor
  put16(ico, static_cast<unsigned>(entries.size()));
  size_t offset = 6 + 16 * entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    ico.push_back(static_cast<unsigned char>(sides[i] % 256));
    ico.push_back(static_cast<unsigned char>(sides[i] % 256));
    ico.push_back(0);  // no palette
    ico.push_back(0);
    put16(ico, 1);   // planes
    put16(ico, 32);  // bits per pixel
    put32(ico, static_cast<uint32_t>(entries[i].size()));
    put32(ico, static_cast<uint32_t>(offset));
    offset += entries[i].size();
  }
  for (const Bytes& entry : entries) ico.insert(ico.end(), entry.begin(), entry.end());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  if (!out.flush()) return fail("cannot write '" + file + "'");
  return 0;
}

int write_hicolor(const Badge& badge, const std::vector<int>& sides, const std::filesystem::path& root) {
  for (const int side : sides) {
    const Bytes rgba = scale(badge, side);
    if (rgba.empty()) return fail("scaling to " + std::to_string(side) + " px failed");
    const std::filesystem::path dir = root / (std::to_string(side) + "x" + std::to_string(side)) / "apps";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::string file = (dir / "halcyra.png").string();
    if (error || !stbi_write_png(file.c_str(), side, side, channels, rgba.data(), side * channels))
      return fail("cannot write '" + file + "'");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ico = argc > 1 && std::strcmp(argv[1], "--ico") == 0;
  const int first = ico ? 2 : 1;
  if (argc < first + 3)
    return fail("usage: halcyra-make-icons BADGE.tga OUTDIR SIZE...\n"
                "       halcyra-make-icons --ico BADGE.tga OUT.ico SIZE...");
  const char* badge_file = argv[first];
  const char* out = argv[first + 1];
  std::vector<int> sides;
  for (int i = first + 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > largest_size)
      return fail(std::string("not an icon size: '") + argv[i] + "'");
    sides.push_back(static_cast<int>(size));
  }

  Badge badge;
  int height = 0, found = 0;
  badge.pixels = stbi_load(badge_file, &badge.side, &height, &found, channels);
  if (!badge.pixels) return fail(std::string("cannot read '") + badge_file + "': " + stbi_failure_reason());
  if (badge.side != height) return fail(std::string("'") + badge_file + "' is not square");
  return ico ? write_ico(badge, sides, out) : write_hicolor(badge, sides, out);
}

// Build-time helper: the show's title badge, scaled to the square PNG sizes of the hicolor icon theme.
//
//   halcyra-make-icons BADGE.tga OUTDIR SIZE...
//
// writes OUTDIR/<size>x<size>/apps/halcyra.png for each size. Scaling is done in linear light with
// alpha weighting, so the badge's white rim neither darkens nor fringes at 16 px.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

constexpr int channels = 4;  // RGBA; the badge's background is transparent
constexpr int largest_size = 1024;

static int fail(const std::string& message) {
  std::fprintf(stderr, "halcyra-make-icons: %s\n", message.c_str());
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: halcyra-make-icons BADGE.tga OUTDIR SIZE...");
  int width = 0, height = 0, found = 0;
  stbi_uc* badge = stbi_load(argv[1], &width, &height, &found, channels);
  if (!badge) return fail(std::string("cannot read '") + argv[1] + "': " + stbi_failure_reason());
  if (width != height) {
    stbi_image_free(badge);
    return fail(std::string("'") + argv[1] + "' is not square");
  }
  int status = 0;
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > largest_size) {
      status = fail(std::string("not an icon size: '") + argv[i] + "'");
      break;
    }
    const int side = static_cast<int>(size);
    std::vector<unsigned char> icon(static_cast<size_t>(side) * side * channels);
    if (!stbir_resize_uint8_srgb(badge, width, height, 0, icon.data(), side, side, 0, channels, 3, 0)) {
      status = fail("scaling to " + std::to_string(side) + " px failed");
      break;
    }
    const std::filesystem::path dir =
        std::filesystem::path(argv[2]) / (std::to_string(side) + "x" + std::to_string(side)) / "apps";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::string file = (dir / "halcyra.png").string();
    if (error || !stbi_write_png(file.c_str(), side, side, channels, icon.data(), side * channels)) {
      status = fail("cannot write '" + file + "'");
      break;
    }
  }
  stbi_image_free(badge);
  return status;
}

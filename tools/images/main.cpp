// halcyra-images SVG_DIR OUT_DIR [SHEET_PNG]
// Draws every image of the show from SVG_DIR/<name>.svg and writes OUT_DIR/<name>.tga; with a
// third argument also the contact sheet. The same sources always give the same bytes.
#include "images.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>

static void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path + ": cannot write");
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s SVG_DIR OUT_DIR [SHEET_PNG]\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<ImageEntry>& entries = image_catalogue();
    std::vector<Raster> rasters;
    for (const ImageEntry& entry : entries) {
      rasters.push_back(image_render(entry, argv[1]));
      write_file(std::string(argv[2]) + "/" + entry.name + ".tga", tga_encode(rasters.back(), entry.top_first));
    }
    if (argc == 4) contact_sheet_write(entries, rasters, argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halcyra-images: %s\n", e.what());
    return 1;
  }
  return 0;
}

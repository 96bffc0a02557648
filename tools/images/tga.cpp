// The one TGA form the show embeds: uncompressed 32-bit true colour, no ID, no colour map, no footer.
#include "images.h"

constexpr std::size_t tga_header_size = 18;
constexpr std::uint8_t tga_type_true_colour = 2;
constexpr std::uint8_t tga_bits_per_pixel = 32;
constexpr std::uint8_t tga_bottom_first = 0x08;  // eight alpha bits, rows from the bottom
constexpr std::uint8_t tga_top_first = 0x20;     // rows from the top

std::vector<std::uint8_t> tga_encode(const Raster& raster, bool top_first) {
  const std::size_t n = static_cast<std::size_t>(raster.size);
  std::vector<std::uint8_t> file(tga_header_size + n * n * 4, 0);
  file[2] = tga_type_true_colour;
  file[12] = static_cast<std::uint8_t>(n & 0xff);
  file[13] = static_cast<std::uint8_t>(n >> 8);
  file[14] = file[12];
  file[15] = file[13];
  file[16] = tga_bits_per_pixel;
  file[17] = top_first ? tga_top_first : tga_bottom_first;
  std::uint8_t* out = file.data() + tga_header_size;
  for (std::size_t row = 0; row < n; ++row) {
    const std::size_t y = top_first ? row : n - 1 - row;
    for (std::size_t x = 0; x < n; ++x) {
      const std::uint8_t* in = &raster.rgba[(y * n + x) * 4];
      *out++ = in[2];
      *out++ = in[1];
      *out++ = in[0];
      *out++ = in[3];
    }
  }
  return file;
}

// The show's 31 authored images: what each one is, and how its SVG source becomes the pixels
// of the TGA file the show embeds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class ImageKind { picture, icon };
enum class ImageEdges { soft, hard };  // hard: every alpha is 0 or 255

struct Rgb {
  float r, g, b;  // 0..1
};

struct ImageEntry {
  const char* name;  // asset name, and the stem of its SVG and TGA files
  int size;          // pixels per side
  bool top_first;    // rows stored from the top (descriptor 0x20) instead of from the bottom (0x08)
  ImageKind kind;
  ImageEdges edges;
  std::vector<Rgb> backdrops;  // what the show draws it over, one contact-sheet tile each
};

// Straight (not premultiplied) RGBA, 8 bits a channel, rows from the top of the picture.
struct Raster {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};

const std::vector<ImageEntry>& image_catalogue();

// Draws tools/images/svg/<name>.svg at the image's size; throws std::runtime_error when the
// source is missing or breaks its kind's rules (hard edges, one flat colour for icons).
Raster image_render(const ImageEntry& entry, const std::string& svg_dir);

// The whole TGA file: 18-byte header, BGRA pixels in the declared row order, nothing after.
std::vector<std::uint8_t> tga_encode(const Raster& raster, bool top_first);

// Every image over the backdrops it is shown on, pictures with the show's drop shadow.
void contact_sheet_write(const std::vector<ImageEntry>& entries, const std::vector<Raster>& rasters,
                         const std::string& png_path);

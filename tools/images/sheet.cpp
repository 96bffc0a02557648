// A PNG that shows the whole set as the show does: each image over the colours it is drawn on.
#include "images.h"

#include <cairo.h>

#include <cstring>
#include <memory>
#include <stdexcept>

constexpr int sheet_tile = 192;          // pixels per tile side
constexpr int sheet_gap = 8;             // pixels between tiles and around the sheet
constexpr int sheet_columns = 6;
constexpr double sheet_grey = 0.16;      // sheet background, neutral so no tile borrows its colour
constexpr double shadow_offset = 0.02;   // drop shadow right and down, in card widths, as the scenes draw it
constexpr double shadow_alpha = 0.5;
constexpr int icons_per_side = 3;        // icons tiled 3x3 to hint at the scene's grid

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Does the reverse of the renderer's conversion, turning straight RGBA back into the premultiplied
// words cairo draws from. The caller owns the returned surface.
static SurfacePtr surface_from_raster(const Raster& raster) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, raster.size, raster.size),
                     cairo_surface_destroy);
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < raster.size; ++y) {
    for (int x = 0; x < raster.size; ++x) {
      const std::uint8_t* in = &raster.rgba[(static_cast<std::size_t>(y) * raster.size + x) * 4];
      const std::uint32_t a = in[3];
      // Rounds to nearest: colour 100 at alpha 128 gives 12927 / 255 = 50.
      auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      const std::uint32_t argb = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
      std::memcpy(data + y * stride + x * 4, &argb, 4);
    }
  }
  // The pixels were written behind cairo's back, so it must be told before it draws from the
  // surface.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Draws a square image of size pixels into a square of side units with its top left corner at x,
// y. The save and restore pair keeps the translation, scale and source from reaching the next
// drawing.
static void draw_image(cairo_t* cr, cairo_surface_t* image, int size, double x, double y, double side) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, side / size, side / size);
  cairo_set_source_surface(cr, image, 0.0, 0.0);
  // The filter belongs to the source pattern, so it has to be set after the source is; another
  // set_source call would drop it.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Paints the backdrop, then either the icon grid or the picture over its shadow. The tile must be
// filled first, because the images are blended onto it through their alpha.
static void draw_tile(cairo_t* cr, const ImageEntry& entry, cairo_surface_t* image, const Rgb& backdrop, double x,
                      double y) {
  cairo_rectangle(cr, x, y, sheet_tile, sheet_tile);
  cairo_set_source_rgb(cr, backdrop.r, backdrop.g, backdrop.b);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, sheet_tile, sheet_tile);
  // The shadow is shifted right and down, so without the clip it could spill into the gap beside
  // the tile.
  cairo_clip(cr);
  if (entry.kind == ImageKind::icon) {
    // A 192-pixel tile gives each of the nine icons a side of 64 pixels.
    const double side = static_cast<double>(sheet_tile) / icons_per_side;
    for (int row = 0; row < icons_per_side; ++row)
      for (int column = 0; column < icons_per_side; ++column)
        draw_image(cr, image, entry.size, x + column * side, y + row * side, side);
  } else {
    // 0.02 of 192 pixels shifts the shadow by 3.84 pixels.
    const double offset = shadow_offset * sheet_tile;
    cairo_save(cr);
    cairo_translate(cr, x + offset, y + offset);
    cairo_scale(cr, static_cast<double>(sheet_tile) / entry.size, static_cast<double>(sheet_tile) / entry.size);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, shadow_alpha);
    // The mask takes just the image's alpha and paints the half-transparent black through it, so
    // the shadow has the picture's outline and none of its colours. It must come before the
    // picture, which covers it.
    cairo_mask_surface(cr, image, 0.0, 0.0);
    cairo_restore(cr);
    draw_image(cr, image, entry.size, x, y, sheet_tile);
  }
  cairo_restore(cr);
}

// rasters[i] must be the render of entries[i], so both lists need the same order and length. Each
// entry fills one tile per backdrop, and an entry without backdrops takes no space.
void contact_sheet_write(const std::vector<ImageEntry>& entries, const std::vector<Raster>& rasters,
                         const std::string& png_path) {
  int picture_tiles = 0, icon_tiles = 0;
  for (const ImageEntry& entry : entries)
    (entry.kind == ImageKind::icon ? icon_tiles : picture_tiles) += static_cast<int>(entry.backdrops.size());
  // Rounds up to whole rows: 7 tiles need (7 + 5) / 6 = 2 rows, and 0 tiles need none. Pictures
  // and icons are rounded separately because the icons begin on a fresh row.
  auto rows_for = [](int tiles) { return (tiles + sheet_columns - 1) / sheet_columns; };
  const int rows = rows_for(picture_tiles) + rows_for(icon_tiles);
  // There is one more gap than there are tiles, for the outer margins: 6 * 192 + 7 * 8 = 1208
  // pixels.
  const int width = sheet_columns * sheet_tile + (sheet_columns + 1) * sheet_gap;
  const int height = rows * sheet_tile + (rows + 1) * sheet_gap;

  SurfacePtr sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(sheet.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), sheet_grey, sheet_grey, sheet_grey);
  cairo_paint(cr.get());

  // in_icons is set once and stays set, so the two groups are kept on separate rows when the
  // pictures precede the icons in entries.
  int slot = 0;
  bool in_icons = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Icons start on a row of their own.
    if (entries[i].kind == ImageKind::icon && !in_icons) {
      in_icons = true;
      // Moves to the next row start unless already on one: slot 7 becomes 12, and slot 12 stays
      // 12.
      slot = rows_for(slot) * sheet_columns;
    }
    // One surface serves all the backdrops of an entry, so its pixels are converted once.
    SurfacePtr image = surface_from_raster(rasters[i]);
    for (const Rgb& backdrop : entries[i].backdrops) {
      // Slot 7 is column 1 of row 1, which puts the tile at 8 + 200 = 208 in both directions.
      const double x = sheet_gap + (slot % sheet_columns) * (sheet_tile + sheet_gap);
      const double y = sheet_gap + (slot / sheet_columns) * (sheet_tile + sheet_gap);
      draw_tile(cr.get(), entries[i], image.get(), backdrop, x, y);
      ++slot;
    }
  }
  cairo_surface_flush(sheet.get());
  if (cairo_surface_write_to_png(sheet.get(), png_path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(png_path + ": cannot write");
}

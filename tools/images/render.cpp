// SVG to straight-alpha pixels through librsvg and cairo, with the rules each kind of image keeps.
#include "images.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <array>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <map>
#include <stdexcept>

// Transparent texels take their colour from nearby opaque ones, so linear filtering in the show
// blends an edge toward the edge's own colour rather than toward black.
constexpr int bleed_passes = 4;          // texels reached beyond the drawn edge
// One step of a premultiplied channel becomes 255/32, about 8 steps, of recovered colour at this
// alpha, and about 127 steps at alpha 2.
constexpr std::uint8_t bleed_trust = 32;  // below this alpha the un-premultiplied colour is too coarse to spread

constexpr int icon_colour_rounding = 3;  // 8-bit steps allowed between solid texels of one icon

// Adding half of alpha before the division rounds to nearest: channel 64 at alpha 128 gives 16384
// / 128 = 128. Alpha must not be 0, and the result fits a byte because a premultiplied channel
// does not exceed its alpha.
static std::uint8_t unpremultiply(std::uint32_t channel, std::uint32_t alpha) {
  return static_cast<std::uint8_t>((channel * 255 + alpha / 2) / alpha);
}

static Raster raster_from_surface(cairo_surface_t* surface, int size) {
  // Cairo may hold drawing back, so it has to be flushed before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  Raster raster{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t argb;
      // ARGB32 is a 32-bit word in the machine's own byte order, so the pixel is loaded whole and
      // split by shifts. Picking single bytes would tie the code to one endianness.
      std::memcpy(&argb, data + y * stride + x * 4, 4);
      const std::uint32_t a = argb >> 24;
      std::uint8_t* out = &raster.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      // Nothing can be recovered from a fully transparent pixel, and dividing by its alpha would
      // fault. Its colour stays black until bleed_colours or flatten_icon replaces it.
      if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      out[0] = unpremultiply((argb >> 16) & 0xff, a);
      out[1] = unpremultiply((argb >> 8) & 0xff, a);
      out[2] = unpremultiply(argb & 0xff, a);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return raster;
}

// Grows trusted colours outward by one texel a pass and leaves alpha as it was. Faint texels, with
// alpha 1 to 31, count as unknown too, so their coarse colour is replaced when a known neighbour
// is in reach.
static void bleed_colours(Raster& raster) {
  const int n = raster.size;
  std::vector<bool> known(static_cast<std::size_t>(n) * n);
  for (std::size_t i = 0; i < known.size(); ++i) known[i] = raster.rgba[i * 4 + 3] >= bleed_trust;
  for (int pass = 0; pass < bleed_passes; ++pass) {
    // Each pass reads the old colours and flags and writes to copies. Updating in place would let
    // a colour run along the scan direction within one pass, making the reach lopsided.
    std::vector<bool> next = known;
    std::vector<std::uint8_t> rgba = raster.rgba;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * n + x;
        if (known[i]) continue;
        std::array<int, 3> sum{};
        int count = 0;
        const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : neighbours) {
          if (nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
          const std::size_t j = static_cast<std::size_t>(ny) * n + nx;
          if (!known[j]) continue;
          for (int c = 0; c < 3; ++c) sum[c] += raster.rgba[j * 4 + c];
          ++count;
        }
        // With no known neighbour yet, the texel waits for a later pass; one still unreached after
        // the last pass keeps the colour it came with.
        if (count == 0) continue;
        // The mean is rounded to nearest: neighbours of 10 and 13 give (23 + 1) / 2 = 12.
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        next[i] = true;
      }
    }
    raster.rgba = std::move(rgba);
    known = std::move(next);
  }
}

static void require_hard_edges(const ImageEntry& entry, const Raster& raster) {
  // Starting at 3 and stepping by 4 visits just the alpha bytes.
  for (std::size_t i = 3; i < raster.rgba.size(); i += 4) {
    const std::uint8_t a = raster.rgba[i];
    if (a != 0 && a != 255)
      throw std::runtime_error(std::string(entry.name) + ": hard-edged image has partial alpha (shape-rendering=\"crispEdges\"?)");
  }
}

// Icons are one flat colour: the solid texels must agree (up to the rounding where overlapping
// anti-aliased shapes meet), and every texel takes the commonest of them.
static void flatten_icon(const ImageEntry& entry, Raster& raster) {
  std::map<std::array<std::uint8_t, 3>, int> counts;
  for (std::size_t i = 0; i < raster.rgba.size(); i += 4)
    if (raster.rgba[i + 3] == 255) ++counts[{raster.rgba[i], raster.rgba[i + 1], raster.rgba[i + 2]}];
  if (counts.empty()) throw std::runtime_error(std::string(entry.name) + ": icon has no solid texel");
  auto commonest = counts.begin();
  // The strict comparison settles a tie in favour of the lowest colour in map order, so the same
  // pixels give the same result each time.
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > commonest->second) commonest = it;
  const auto colour = commonest->first;
  // The tolerance applies to each channel against the commonest colour: with 200 as the commonest
  // red, 203 passes and 204 throws.
  for (const auto& [other, count] : counts)
    for (int c = 0; c < 3; ++c)
      if (std::abs(other[c] - colour[c]) > icon_colour_rounding)
        throw std::runtime_error(std::string(entry.name) + ": an icon is one flat colour, found a second one");
  // Transparent and partly covered texels are recoloured too, so the shape lives in alpha alone
  // and an icon needs no bleeding pass.
  for (std::size_t i = 0; i < raster.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) raster.rgba[i + c] = colour[c];
}

// Loads, draws, converts, checks and then recolours one image. Failures are thrown with the file
// path or entry name in the message, and the smart pointers release the librsvg and cairo objects
// on those paths too.
Raster image_render(const ImageEntry& entry, const std::string& svg_dir) {
  const std::string path = svg_dir + "/" + entry.name + ".svg";
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> handle(rsvg_handle_new_from_file(path.c_str(), &error),
                                                                 g_object_unref);
  if (!handle) {
    // The text is copied out before the GError is freed, since the message belongs to it.
    const std::string message = path + ": " + (error ? error->message : "cannot load");
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, entry.size, entry.size), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  // The document is fitted to the whole square surface, whatever size the SVG declares. A new
  // cairo image surface starts fully transparent, so undrawn areas end with alpha 0.
  const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(entry.size), static_cast<double>(entry.size)};
  if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
    const std::string message = path + ": " + (error ? error->message : "cannot render");
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }

  Raster raster = raster_from_surface(surface.get(), entry.size);
  if (entry.edges == ImageEdges::hard) require_hard_edges(entry, raster);
  if (entry.kind == ImageKind::icon)
    flatten_icon(entry, raster);
  else
    bleed_colours(raster);
  return raster;
}

// Which image is which: sizes and row order as the show embeds them, and the colours each is seen on.
#include "images.h"

// Backs both picture_00 and picture_16, so a change here shows on two contact-sheet tiles.
static const Rgb card_red{1.0f, 0.0f, 0.0f};
static const Rgb card_blue{0.0f, 0.0f, 1.0f};
static const Rgb ring_orange{0.8f, 0.4f, 0.3f};
static const Rgb ring_light_blue{0.3f, 0.7f, 0.8f};
// This and flag_amber both back picture_15, which therefore gets two tiles. It is the only picture
// with hard edges, so its alpha may be only 0 or 255.
static const Rgb flag_periwinkle{0.5f, 0.5f, 1.0f};
static const Rgb flag_amber{1.0f, 0.7f, 0.0f};

// Photo-scene tints by variant (the visit number, 0 to 11); each variant shows one picture and one icon.
static const Rgb tint[12] = {
    {1.0f, 0.2f, 0.4f}, {0.2f, 0.2f, 0.7f}, {0.7f, 0.2f, 0.2f}, {0.6f, 0.3f, 0.5f},
    {0.2f, 0.3f, 0.8f}, {0.8f, 0.6f, 0.0f}, {0.4f, 0.2f, 0.1f}, {0.1f, 0.7f, 0.4f},
    {0.7f, 0.3f, 0.6f}, {0.2f, 0.7f, 0.2f}, {0.6f, 0.0f, 0.0f}, {0.8f, 0.7f, 0.0f},
};

// Pixels per side: at four bytes a pixel a picture takes 512 * 512 * 4 = 1048576 bytes, and its
// TGA 18 more for the header.
constexpr int picture_size = 512;
// Half a picture's side, so a quarter of its pixel data: 262144 bytes.
constexpr int icon_size = 256;

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. main renders in this order and passes its rasters to the contact sheet beside the
// entries, matched only by position.
const std::vector<ImageEntry>& image_catalogue() {
  using enum ImageKind;
  using enum ImageEdges;
  // From picture_01 to picture_12, each picture shares its tint with the icon numbered one lower:
  // picture_01 and icon_00 both sit on tint[8], picture_12 and icon_11 on tint[0]. Change such a
  // pair together, or the two will be shown over different variants. The indices do not simply
  // count down: after tint[1] come 11, 10, 9 and then 0.
  static const std::vector<ImageEntry> catalogue = {
      {"picture_00", picture_size, false, picture, soft, {card_red}},
      {"picture_01", picture_size, false, picture, soft, {tint[8]}},
      {"picture_02", picture_size, false, picture, soft, {tint[7]}},
      {"picture_03", picture_size, false, picture, soft, {tint[6]}},
      {"picture_04", picture_size, false, picture, soft, {tint[5]}},
      {"picture_05", picture_size, false, picture, soft, {tint[4]}},
      {"picture_06", picture_size, false, picture, soft, {tint[3]}},
      {"picture_07", picture_size, false, picture, soft, {tint[2]}},
      {"picture_08", picture_size, false, picture, soft, {tint[1]}},
      {"picture_09", picture_size, true, picture, soft, {tint[11]}},
      {"picture_10", picture_size, true, picture, soft, {tint[10]}},
      {"picture_11", picture_size, false, picture, soft, {tint[9]}},
      {"picture_12", picture_size, false, picture, soft, {tint[0]}},
      // The side card hangs beside every visit: shown over the first and the darkest tints.
      {"picture_13", picture_size, true, picture, soft, {tint[0], tint[6]}},
      {"picture_14", picture_size, true, picture, soft, {ring_orange}},
      {"picture_15", picture_size, false, picture, hard, {flag_periwinkle, flag_amber}},
      {"picture_16", picture_size, false, picture, soft, {card_red}},
      {"picture_17", picture_size, false, picture, soft, {ring_light_blue}},
      {"picture_18", picture_size, false, picture, soft, {card_blue}},
      {"icon_00", icon_size, false, icon, hard, {tint[8]}},
      {"icon_01", icon_size, false, icon, hard, {tint[7]}},
      {"icon_02", icon_size, false, icon, hard, {tint[6]}},
      {"icon_03", icon_size, false, icon, hard, {tint[5]}},
      {"icon_04", icon_size, false, icon, hard, {tint[4]}},
      {"icon_05", icon_size, false, icon, hard, {tint[3]}},
      {"icon_06", icon_size, false, icon, hard, {tint[2]}},
      {"icon_07", icon_size, false, icon, soft, {tint[1]}},
      {"icon_08", icon_size, true, icon, hard, {tint[11]}},
      {"icon_09", icon_size, true, icon, hard, {tint[10]}},
      {"icon_10", icon_size, false, icon, hard, {tint[9]}},
      {"icon_11", icon_size, false, icon, soft, {tint[0]}},
  };
  return catalogue;
}

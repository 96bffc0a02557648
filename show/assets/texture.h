#pragma once
#include "display/draw.h"  // TextureExtent

#include <cstdint>


// What a texture keeps of its image: every channel, or the alpha alone (GL_ALPHA8), which under
// modulate draws the tint's colour at the tint's alpha times the image's: a shadow, from a quarter of
// the bytes.
enum class TextureChannels { rgba, alpha };

// A new OpenGL texture from an embedded TGA image: RGBA8 (or ALPHA8), bottom row first whatever origin the file
// declares, GL_CLAMP in s and t, GL_LINEAR filters; it also sets the texture environment to modulate.
// Leaves the new texture bound. Needs a current context (returns 0 without one). A file that does not
// decode leaves the texture empty, so quads drawn with it show their plain tint.
// Main thread only. With `extent`, also says where the image can show.
std::uint32_t texture_from_embedded(const unsigned char* data, std::uint32_t length,
                                    TextureExtent* extent = nullptr,
                                    TextureChannels channels = TextureChannels::rgba);
// The same, into a texture that texture_from_embedded made in the current context: its image is
// replaced, in the storage it already has when the size is the same, which costs no allocation.
void texture_refill(std::uint32_t texture, const unsigned char* data, std::uint32_t length,
                    TextureExtent* extent = nullptr, TextureChannels channels = TextureChannels::rgba);

// The immediate-mode primitives the scenes share. Main thread only, with the display open.
// They rely on the fixed state of display_open (blending, GL_LEQUAL depth test with depth writes,
// culling off) and on GL_MODELVIEW being the current matrix mode. Colours reach OpenGL unchanged:
// a component below 0 is left for OpenGL to clamp.
#pragma once
#include "display/display.h"

#include <cstdint>

// Where a texture's image can show when sampled with its linear filter: outside [s0, s1) x [t0, t1),
// in texture coordinates (t from the bottom row), every sample is fully transparent. Texture creation
// says it (assets/texture.h); the whole texture where its file did not decode, as its quads then show
// their plain tint.
struct TextureExtent {
  float s0, t0, s1, t1;
};
constexpr TextureExtent texture_extent_whole = {0.0f, 0.0f, 1.0f, 1.0f};

// A flat rectangle with its lower-left corner at (x, y, z) in eye space, whatever the caller's
// modelview matrix is; that matrix is saved and restored. Texturing must be off.
void draw_flat_quad(float x, float y, float z, float width, float height, float r, float g, float b, float a);

// A tinted textured rectangle placed by the caller's modelview matrix (left as it was). The texture
// coordinates equal the quad's size, so a unit quad shows the texture once and a half-width quad its left
// half. Texturing is enabled around the draw and left disabled; the texture stays bound.
void draw_textured_quad(std::uint32_t texture, float x, float y, float z, float width, float height,
                        float r, float g, float b, float a);

// Many textured rectangles of one texture and tint, each as draw_textured_quad draws it, in one batch:
// begin, any number of quads, end, with nothing else in between. One draw instead of one per quad, which
// matters where a draw call is dear (a browser's WebGL goes through another process for each).
void draw_textured_batch_begin(std::uint32_t texture, float r, float g, float b, float a);
void draw_textured_batch_quad(float x, float y, float z, float width, float height);
void draw_textured_batch_end();

// A black cube of the given half size and alpha, centred on the caller's origin. Texturing must be off.
// Face order matters: with depth writes on, earlier translucent faces hide later ones behind them.
void draw_shadow_cube(float half_size, float alpha);

// Until draw_clip_end, draws reach only the pixels of `box`, within what the display clips them to
// already (a letterbox's bars, a hidden page): a renderer shades nothing outside it, which on a CPU
// renderer saves what those fragments cost. Not nested.
void draw_clip_begin(ViewRect box);
void draw_clip_end();

// Draws until draw_depth_free_end go without the depth test and drop their fully clear texels: for
// layers whose depth decides nothing, lying wholly in front of or behind what they overlap on screen
// with nothing drawn later testing against them. Blending a fully clear texel changes no pixel, and on
// a CPU renderer the depth test and that blend are a good part of a layer's cost. Leaves the depth
// test on and the alpha test off.
void draw_depth_free_begin();
void draw_depth_free_end();

// A unit textured quad at (x, y, z) in the caller's identity modelview, as draw_textured_quad draws
// it, cut by a scissor to where its image can show: the fully clear margins of a picture cost as much
// to shade as the rest. Same pixels only where those would be dropped or blended to nothing, so
// between draw_depth_free_begin and _end.
void draw_textured_quad_clipped(std::uint32_t texture, const TextureExtent& extent, float x, float y, float z,
                                float r, float g, float b, float a);

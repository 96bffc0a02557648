// The offscreen layer's readback: the frame just drawn, copied out at the asked size, either at once
// or one frame later while the renderer draws the next.
#include "display/gl.h"
#include "offscreen_parts.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

void offscreen_readback_bottom_up(unsigned char* rgba, int width, int height) {
  offscreen_antialias_resolve();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  offscreen_antialias_read_done();
}

void offscreen_readback_top_down(unsigned char* rgba_top_down, int width, int height) {
  offscreen_readback_bottom_up(rgba_top_down, width, height);
  // A screen shows no alpha: blending leaves partial alpha in the buffer that a PNG would keep.
  const long pixels = static_cast<long>(width) * height;
  for (long i = 0; i < pixels; ++i) rgba_top_down[i * 4 + 3] = 255;
  // OpenGL hands rows bottom first; pictures want them top first.
  const long stride = static_cast<long>(width) * 4;
  for (int y = 0; y < height / 2; ++y) {
    unsigned char* top = rgba_top_down + y * stride;
    std::swap_ranges(top, top + stride, rgba_top_down + (height - 1 - y) * stride);
  }
}

// Reading a frame later: glReadPixels into a pixel buffer is one more job in the renderer's queue,
// behind a fence, so nothing waits for the frame to be drawn; its bytes are copied out when the next
// frame has been asked for, by when the renderer is drawing that one. Two buffers: while one is read
// the other fills.
constexpr int offscreen_later_buffers = 2;
constexpr GLuint64 offscreen_fence_wait_ns = 100'000'000;  // then the map waits for the rest

static struct {
  PFNGLGENBUFFERSPROC gen_buffers;
  PFNGLDELETEBUFFERSPROC delete_buffers;
  PFNGLBINDBUFFERPROC bind_buffer;
  PFNGLBUFFERDATAPROC buffer_data;
  PFNGLMAPBUFFERRANGEPROC map_buffer_range;
  PFNGLUNMAPBUFFERPROC unmap_buffer;
  PFNGLFENCESYNCPROC fence_sync;
  PFNGLCLIENTWAITSYNCPROC client_wait_sync;
  PFNGLDELETESYNCPROC delete_sync;
  bool loaded, unavailable;  // the procs are known; or the driver lacks them, and reads are made at once
  GLuint buffers[offscreen_later_buffers];
  GLsync fences[offscreen_later_buffers];
  unsigned char* destinations[offscreen_later_buffers];  // where each buffer's frame goes; null: none waits
  int next;            // the buffer the next read fills
  std::size_t bytes;   // of a frame, as the buffers were made
} offscreen_later;

static bool offscreen_later_ready(int width, int height) {
  auto& l = offscreen_later;
  if (!l.loaded && !l.unavailable) {
    l.loaded = offscreen_load_proc(&l.gen_buffers, "glGenBuffers") &&
               offscreen_load_proc(&l.delete_buffers, "glDeleteBuffers") &&
               offscreen_load_proc(&l.bind_buffer, "glBindBuffer") &&
               offscreen_load_proc(&l.buffer_data, "glBufferData") &&
               offscreen_load_proc(&l.map_buffer_range, "glMapBufferRange") &&
               offscreen_load_proc(&l.unmap_buffer, "glUnmapBuffer") &&
               offscreen_load_proc(&l.fence_sync, "glFenceSync") &&
               offscreen_load_proc(&l.client_wait_sync, "glClientWaitSync") &&
               offscreen_load_proc(&l.delete_sync, "glDeleteSync");
    l.unavailable = !l.loaded;
  }
  if (l.unavailable) return false;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  if (l.buffers[0] == 0 || l.bytes != bytes) {
    if (l.buffers[0] != 0) l.delete_buffers(offscreen_later_buffers, l.buffers);
    l.gen_buffers(offscreen_later_buffers, l.buffers);
    for (GLuint b : l.buffers) {
      l.bind_buffer(GL_PIXEL_PACK_BUFFER, b);
      l.buffer_data(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    }
    l.bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
    l.bytes = bytes;
  }
  return true;
}

static void offscreen_later_deliver(int i) {
  auto& l = offscreen_later;
  if (!l.destinations[i]) return;
  l.client_wait_sync(l.fences[i], GL_SYNC_FLUSH_COMMANDS_BIT, offscreen_fence_wait_ns);
  l.delete_sync(l.fences[i]);
  l.fences[i] = nullptr;
  l.bind_buffer(GL_PIXEL_PACK_BUFFER, l.buffers[i]);
  const void* frame = l.map_buffer_range(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(l.bytes), GL_MAP_READ_BIT);
  if (frame) std::memcpy(l.destinations[i], frame, l.bytes);
  l.unmap_buffer(GL_PIXEL_PACK_BUFFER);
  l.bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
  l.destinations[i] = nullptr;
}

void offscreen_readback_later(unsigned char* rgba, int width, int height) {
  if (!offscreen_later_ready(width, height)) {
    offscreen_readback_bottom_up(rgba, width, height);
    return;
  }
  auto& l = offscreen_later;
  const int i = l.next, other = (l.next + 1) % offscreen_later_buffers;
  // The one before first: its copy runs while the renderer draws the frame just asked for.
  offscreen_later_deliver(other);
  offscreen_antialias_resolve();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  l.bind_buffer(GL_PIXEL_PACK_BUFFER, l.buffers[i]);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  l.bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
  offscreen_antialias_read_done();
  l.fences[i] = l.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  l.destinations[i] = rgba;
  l.next = other;
}

void offscreen_readback_finish() {
  if (!offscreen_later.loaded) return;
  // Oldest first: the buffer the next read would fill was filled longest ago.
  for (int k = 0; k < offscreen_later_buffers; ++k)
    offscreen_later_deliver((offscreen_later.next + k) % offscreen_later_buffers);
}

void offscreen_readback_release() {
  auto& l = offscreen_later;
  if (!l.loaded || l.buffers[0] == 0) return;
  for (GLsync& f : l.fences) {
    if (f) l.delete_sync(f);
    f = nullptr;
  }
  for (unsigned char*& d : l.destinations) d = nullptr;
  l.delete_buffers(offscreen_later_buffers, l.buffers);
  for (GLuint& b : l.buffers) b = 0;
  l.next = 0;
}

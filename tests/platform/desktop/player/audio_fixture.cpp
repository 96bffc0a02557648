/*
 * Builds a small module as bytes in memory and, separately, decodes an already opened render while
 * gathering the marks it reports. The builder fills a zeroed header and patterns at fixed offsets,
 * then appends the sample data. The decoder reads in chunks and passes each one a Collector,
 * through which the callback turns chunk positions into positions counted from the start of the
 * call.
 */
#include "audio_fixture.h"

#include <algorithm>

namespace {

// 20 title bytes, 31 sample records of 30, 2 single bytes, 128 orders and the 4-byte tag.
constexpr std::size_t mod_header_bytes = 1084;
constexpr std::size_t mod_pattern_bytes = 1024;  // 64 rows x 4 channels x 4 bytes
constexpr int mod_sample_words = 16;             // one 32-byte cycle
constexpr int mod_period_c3 = 428;
constexpr std::size_t fixture_buffer_frames = 551;  // what the device asks for at a time, about

struct Collector {
  std::size_t base;
  std::vector<HeardMark>* marks;
};

void collect(void* user, const RenderMark& mark) {
  auto* c = static_cast<Collector*>(user);
  c->marks->push_back(HeardMark{c->base + mark.frame, mark.order, mark.row, mark.x});
}

}  // namespace

// Offsets are used as given: orders must fit in 128 entries, and cells must stay within the
// patterns, 64 rows and 4 channels.
std::vector<std::uint8_t> mod_fixture(int patterns, const std::vector<int>& orders, const std::vector<ModCell>& cells) {
  std::vector<std::uint8_t> mod(mod_header_bytes + mod_pattern_bytes * patterns, 0);
  std::uint8_t* sample = &mod[20];
  sample[22] = 0;
  sample[23] = mod_sample_words;  // length in words, big-endian
  sample[25] = 64;                // volume
  sample[29] = mod_sample_words;  // loop length: the whole cycle
  mod[950] = static_cast<std::uint8_t>(orders.size());
  mod[951] = 127;
  for (std::size_t i = 0; i < orders.size(); ++i) mod[952 + i] = static_cast<std::uint8_t>(orders[i]);
  std::copy_n("M.K.", 4, &mod[1080]);
  for (const ModCell& c : cells) {
    std::uint8_t* cell = &mod[mod_header_bytes + mod_pattern_bytes * c.pattern + 16 * c.row + 4 * c.channel];
    if (c.note) {
      cell[0] = (mod_period_c3 >> 8) & 0x0f;
      cell[1] = mod_period_c3 & 0xff;
      // The upper four bits select sample 1; the lower four are left for the effect.
      cell[2] = 1 << 4;
    }
    cell[2] = static_cast<std::uint8_t>((cell[2] & 0xf0) | c.effect);
    cell[3] = static_cast<std::uint8_t>(c.param);
  }
  // As signed bytes these are +96 and -96, a square wave centred on zero.
  for (int i = 0; i < 2 * mod_sample_words; ++i) mod.push_back(i < mod_sample_words ? 0x60 : 0xa0);
  return mod;
}

std::vector<HeardMark> render_marks(ModuleRender& render, std::size_t frames, std::vector<std::int16_t>* audio) {
  std::vector<HeardMark> marks;
  std::vector<std::int16_t> buffer(2 * fixture_buffer_frames);
  if (audio) audio->reserve(audio->size() + 2 * frames);
  for (std::size_t done = 0; done < frames;) {
    // The last chunk may be short: 1000 frames are read as 551 and 449.
    const std::size_t n = std::min(fixture_buffer_frames, frames - done);
    Collector collector{done, &marks};
    module_render_read(render, buffer.data(), n, collect, &collector);
    if (audio) audio->insert(audio->end(), buffer.begin(), buffer.begin() + 2 * n);
    done += n;
  }
  return marks;
}

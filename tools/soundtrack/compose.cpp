// halcyra-compose SCORE OUT: reads the text score, synthesizes the instruments and writes the
// four-channel "M.K." module. Nothing is read but the score and nothing random is drawn, so the
// same score always gives the same bytes.
//
// Score lines (# at the start of a line or after a space starts a comment):
//   title TEXT                     module title, up to 20 characters
//   credit TEXT                    a name for the next empty sample slot, up to 22 characters
//   alias NAME NOTE SAMPLE         a word standing for a note played on a sample (drums, chords)
//   phrase NAME [SAMPLE]: TOKENS   a run of rows; bare notes in it play SAMPLE (0: the channel's last)
//   pattern N [words]              starts pattern N; its channels follow
//   chK[/SAMPLE]: ITEMS            the 64 rows of channel K: phrase names and tokens
//   order N N ...                  the order list
//   restart N                      the restart byte
// A token is one row: "." (empty), ".N" (N empty rows), NOTE (C-2, F#3), NOTE/SAMPLE, an alias,
// each optionally followed by ":XYZ" (effect X, parameter YZ, in hex) or "*" (the beat mark E81);
// ":XYZ" alone is an effect without a note. NOTE/00 is a note without a sample: a slide target, or a
// note on whatever sample the channel last took. "/SAMPLE" alone gives the channel that sample (and its
// volume) for the notes that follow without sounding one; write it with :C00 where the channel rests,
// since ProTracker swaps the new sample in when the old one reaches its end.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "samples.h"

namespace {

constexpr int rows_per_pattern = 64;
constexpr int channels = 4;
constexpr int pattern_count = 6;
constexpr int sample_slots = 31;
constexpr int title_chars = 20;
constexpr int sample_name_chars = 22;
constexpr int order_slots = 128;
constexpr int header_bytes = 1084;
constexpr int pattern_bytes = rows_per_pattern * channels * 4;
constexpr int beat_mark_effect = 0xE81;

// ProTracker periods at finetune 0, C-1 to B-3.
constexpr std::array<int, 36> periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

struct Cell {
  int period = 0;
  int sample = 0;
  int effect = 0;  // command nibble and parameter byte as 0xXYZ
};

using Channel = std::vector<Cell>;
using Pattern = std::array<Channel, channels>;

struct Score {
  std::string title;
  std::vector<std::string> credits;
  std::map<std::string, Cell> aliases;
  std::map<std::string, std::vector<Cell>> phrases;
  std::map<int, Pattern> patterns;
  std::vector<int> order;
  int restart = 127;
};

[[noreturn]] void fail(int line, const std::string& what) {
  throw std::runtime_error("score line " + std::to_string(line) + ": " + what);
}

int parse_int(const std::string& s, int line, int base = 10) {
  size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(s, &used, base);
  } catch (const std::exception&) {
    used = 0;
  }
  if (s.empty() || used != s.size()) fail(line, "not a number: '" + s + "'");
  return v;
}

// "C-2" or "F#3" to its period; 0 when the text is not a note.
int note_period(const std::string& s) {
  static const std::string names = "C-C#D-D#E-F-F#G-G#A-A#B-";
  if (s.size() != 3 || s[2] < '1' || s[2] > '3') return 0;
  const size_t at = names.find(s.substr(0, 2));
  if (at == std::string::npos || at % 2) return 0;
  return periods[(s[2] - '1') * 12 + at / 2];
}

// One token to its rows (more than one only for ".N").
std::vector<Cell> parse_token(const std::string& token, int default_sample, const Score& score, int line) {
  if (token == ".") return {Cell{}};
  if (token.size() > 1 && token[0] == '.') return std::vector<Cell>(parse_int(token.substr(1), line), Cell{});
  std::string head = token;
  int effect = 0;
  if (const size_t colon = token.find(':'); colon != std::string::npos) {
    const std::string hex = token.substr(colon + 1);
    if (hex.size() != 3) fail(line, "effect must be three hex digits: '" + token + "'");
    effect = parse_int(hex, line, 16);
    head = token.substr(0, colon);
  } else if (!token.empty() && token.back() == '*') {
    effect = beat_mark_effect;
    head = token.substr(0, token.size() - 1);
  }
  Cell cell;
  cell.effect = effect;
  if (head.empty()) return {cell};
  if (const auto alias = score.aliases.find(head); alias != score.aliases.end()) {
    cell.period = alias->second.period;
    cell.sample = alias->second.sample;
    return {cell};
  }
  if (head[0] == '/') {
    cell.sample = parse_int(head.substr(1), line);
    if (cell.sample < 1 || cell.sample > sample_slots) fail(line, "no sample to give the channel in '" + token + "'");
    return {cell};
  }
  std::string note = head;
  int sample = default_sample;
  if (const size_t slash = head.find('/'); slash != std::string::npos) {
    note = head.substr(0, slash);
    sample = parse_int(head.substr(slash + 1), line);
  }
  cell.period = note_period(note);
  if (cell.period == 0) fail(line, "unknown note, alias or phrase: '" + head + "'");
  if (sample < 0 || sample > sample_slots) fail(line, "no sample to play '" + token + "' with");
  cell.sample = sample;
  return {cell};
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

Score parse_score(std::istream& in) {
  Score score;
  int current_pattern = -1;
  int line_no = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    // A comment's '#' starts the line or follows a space; inside a word it is a sharp (G#1).
    for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line.erase(hash);
        break;
      }
    const auto words = words_of(line);
    if (words.empty()) continue;
    const std::string& key = words[0];
    const auto rest_text = [&] {
      const size_t at = line.find(key) + key.size();
      const size_t from = line.find_first_not_of(" \t", at);
      const size_t to = line.find_last_not_of(" \t");
      return from == std::string::npos ? std::string() : line.substr(from, to - from + 1);
    };
    if (key == "title") {
      score.title = rest_text();
    } else if (key == "credit") {
      score.credits.push_back(rest_text());
    } else if (key == "alias") {
      if (words.size() != 4) fail(line_no, "alias NAME NOTE SAMPLE");
      Cell c;
      c.period = note_period(words[2]);
      c.sample = parse_int(words[3], line_no);
      if (c.period == 0) fail(line_no, "unknown note '" + words[2] + "'");
      score.aliases[words[1]] = c;
    } else if (key == "phrase") {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) fail(line_no, "phrase NAME [SAMPLE]: TOKENS");
      const auto head = words_of(line.substr(0, colon));
      if (head.size() < 2 || head.size() > 3) fail(line_no, "phrase NAME [SAMPLE]: TOKENS");
      const int sample = head.size() == 3 ? parse_int(head[2], line_no) : -1;
      std::vector<Cell> rows;
      for (const auto& t : words_of(line.substr(colon + 1))) {
        const auto cells = parse_token(t, sample, score, line_no);
        rows.insert(rows.end(), cells.begin(), cells.end());
      }
      score.phrases[head[1]] = rows;
    } else if (key == "pattern") {
      current_pattern = parse_int(words.at(1), line_no);
      if (current_pattern < 0 || current_pattern >= pattern_count) fail(line_no, "pattern number out of range");
      for (auto& ch : score.patterns[current_pattern]) ch.assign(rows_per_pattern, Cell{});
    } else if (key.rfind("ch", 0) == 0) {
      if (current_pattern < 0) fail(line_no, "channel outside a pattern");
      const size_t colon = line.find(':');
      std::string label = words_of(line.substr(0, colon)).at(0);
      int sample = -1;
      if (const size_t slash = label.find('/'); slash != std::string::npos) {
        sample = parse_int(label.substr(slash + 1), line_no);
        label.erase(slash);
      }
      const int ch = parse_int(label.substr(2), line_no) - 1;
      if (ch < 0 || ch >= channels || colon == std::string::npos) fail(line_no, "chK[/SAMPLE]: ITEMS with K in 1..4");
      std::vector<Cell> rows;
      for (const auto& item : words_of(line.substr(colon + 1))) {
        if (const auto p = score.phrases.find(item); p != score.phrases.end()) {
          rows.insert(rows.end(), p->second.begin(), p->second.end());
        } else {
          const auto cells = parse_token(item, sample, score, line_no);
          rows.insert(rows.end(), cells.begin(), cells.end());
        }
      }
      if (rows.size() != rows_per_pattern)
        fail(line_no, "channel has " + std::to_string(rows.size()) + " rows, not " + std::to_string(rows_per_pattern));
      score.patterns[current_pattern][ch] = rows;
    } else if (key == "order") {
      for (size_t i = 1; i < words.size(); ++i) score.order.push_back(parse_int(words[i], line_no));
    } else if (key == "restart") {
      score.restart = parse_int(words.at(1), line_no);
    } else {
      fail(line_no, "unknown line '" + key + "'");
    }
  }
  for (int p = 0; p < pattern_count; ++p)
    if (!score.patterns.count(p)) throw std::runtime_error("score: pattern " + std::to_string(p) + " missing");
  for (int p : score.order)
    if (p < 0 || p >= pattern_count) throw std::runtime_error("score: order names a missing pattern");
  if (score.order.empty() || score.order.size() > order_slots) throw std::runtime_error("score: bad order list");
  return score;
}

void put_text(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  if (text.size() > width) throw std::runtime_error("text too long for its field: '" + text + "'");
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void put_word(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v & 0xff));
}

std::vector<uint8_t> write_module(const Score& score, const std::vector<ModSample>& samples) {
  std::vector<uint8_t> out;
  put_text(out, score.title, title_chars);
  size_t credit = 0;
  for (int slot = 0; slot < sample_slots; ++slot) {
    if (slot < static_cast<int>(samples.size())) {
      const ModSample& s = samples[slot];
      if (s.data.size() % 2) throw std::runtime_error("sample of odd length: " + s.name);
      put_text(out, s.name, sample_name_chars);
      put_word(out, static_cast<int>(s.data.size() / 2));
      out.push_back(0);  // finetune
      out.push_back(static_cast<uint8_t>(s.volume));
      put_word(out, s.loop_length ? s.loop_start / 2 : 0);
      put_word(out, s.loop_length ? s.loop_length / 2 : 1);
    } else {
      put_text(out, credit < score.credits.size() ? score.credits[credit++] : "", sample_name_chars);
      put_word(out, 0);
      out.push_back(0);
      out.push_back(0);
      put_word(out, 0);
      put_word(out, 1);
    }
  }
  out.push_back(static_cast<uint8_t>(score.order.size()));
  out.push_back(static_cast<uint8_t>(score.restart));
  for (int i = 0; i < order_slots; ++i) out.push_back(i < static_cast<int>(score.order.size()) ? score.order[i] : 0);
  put_text(out, "M.K.", 4);
  if (out.size() != header_bytes) throw std::runtime_error("header size is wrong");

  for (int p = 0; p < pattern_count; ++p) {
    const Pattern& pattern = score.patterns.at(p);
    for (int row = 0; row < rows_per_pattern; ++row) {
      for (int ch = 0; ch < channels; ++ch) {
        const Cell& c = pattern[ch][row];
        out.push_back(static_cast<uint8_t>((c.sample & 0xf0) | (c.period >> 8)));
        out.push_back(static_cast<uint8_t>(c.period & 0xff));
        out.push_back(static_cast<uint8_t>(((c.sample & 0x0f) << 4) | (c.effect >> 8)));
        out.push_back(static_cast<uint8_t>(c.effect & 0xff));
      }
    }
  }
  if (out.size() != header_bytes + pattern_count * pattern_bytes) throw std::runtime_error("pattern size is wrong");
  for (const ModSample& s : samples)
    for (int8_t b : s.data) out.push_back(static_cast<uint8_t>(b));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: halcyra-compose SCORE OUT.mod\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const Score score = parse_score(in);
    const std::vector<uint8_t> bytes = write_module(score, samples_synthesize());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "halcyra-compose: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

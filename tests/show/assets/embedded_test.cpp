// Every file the show carries is compiled in whole and unchanged: each array against its file in
// show/assets/, byte for byte and in length, and no file in show/assets/ left out of the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/embedded.h"

namespace {

// Ties a compiled-in array to the file name it was made from. The bytes are pointed to, not
// copied.
struct Embedded {
  const char* file;
  const unsigned char* bytes;
  std::uint32_t length;
};

// The name is both quoted and pasted: EMBEDDED(icon_00, "tga") becomes {"icon_00.tga", icon_00,
// icon_00_len}, so the array, its length and its file must share one stem.
#define EMBEDDED(name, extension) Embedded{#name "." extension, name, name##_len}

const Embedded embedded[] = {
    EMBEDDED(icon_00, "tga"),    EMBEDDED(icon_01, "tga"),    EMBEDDED(icon_02, "tga"),
    EMBEDDED(icon_03, "tga"),    EMBEDDED(icon_04, "tga"),    EMBEDDED(icon_05, "tga"),
    EMBEDDED(icon_06, "tga"),    EMBEDDED(icon_07, "tga"),    EMBEDDED(icon_08, "tga"),
    EMBEDDED(icon_09, "tga"),    EMBEDDED(icon_10, "tga"),    EMBEDDED(icon_11, "tga"),
    EMBEDDED(picture_00, "tga"), EMBEDDED(picture_01, "tga"), EMBEDDED(picture_02, "tga"),
    EMBEDDED(picture_03, "tga"), EMBEDDED(picture_04, "tga"), EMBEDDED(picture_05, "tga"),
    EMBEDDED(picture_06, "tga"), EMBEDDED(picture_07, "tga"), EMBEDDED(picture_08, "tga"),
    EMBEDDED(picture_09, "tga"), EMBEDDED(picture_10, "tga"), EMBEDDED(picture_11, "tga"),
    EMBEDDED(picture_12, "tga"), EMBEDDED(picture_13, "tga"), EMBEDDED(picture_14, "tga"),
    EMBEDDED(picture_15, "tga"), EMBEDDED(picture_16, "tga"), EMBEDDED(picture_17, "tga"),
    EMBEDDED(picture_18, "tga"), EMBEDDED(soundtrack, "mod"),
};

const std::filesystem::path assets_dir = std::filesystem::path(HALCYRA_SOURCE_DIR) / "show" / "assets";

// Binary mode keeps the bytes unconverted. A file that cannot be opened gives an empty vector
// instead of an error, so callers must check for that.
std::vector<unsigned char> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EmbeddedAssets, EachArrayIsItsFileUnchanged) {
  for (const Embedded& e : embedded) {
    SCOPED_TRACE(e.file);
    const std::vector<unsigned char> file = read_file(assets_dir / e.file);
    ASSERT_FALSE(file.empty()) << "no such file in show/assets/";
    // The lengths must agree before memcmp, which reads file.size() bytes from both sides and
    // would run past a shorter array.
    ASSERT_EQ(e.length, file.size());
    EXPECT_EQ(std::memcmp(e.bytes, file.data(), file.size()), 0);
  }
}

TEST(EmbeddedAssets, EveryImageAndModuleInTheFolderIsInTheTable) {
  // Sets make the comparison independent of directory order, and equality catches both a file
  // missing from the table and a table entry without a file.
  std::set<std::string> in_table, in_folder;
  for (const Embedded& e : embedded) in_table.insert(e.file);
  for (const auto& entry : std::filesystem::directory_iterator(assets_dir)) {
    const std::string extension = entry.path().extension().string();
    // Other extensions in the folder are ignored. The match is case-sensitive, so a name ending in
    // .TGA would not count.
    if (extension == ".tga" || extension == ".mod") in_folder.insert(entry.path().filename().string());
  }
  EXPECT_EQ(in_table, in_folder);
}

}  // namespace

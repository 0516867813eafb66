// The committed picture files themselves: every picture has its 2x copy,
// drawn again at twice the size, and the dark-theme copies keep their dark
// parts visible on a dark window colour. Read without a toolkit.
#include "verifier/res/pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "verifier/layout/report_colours.h"

namespace qlx {
namespace {

// An 8-bit RGBA image, rows top to bottom, straight alpha.
struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> px;
  const std::uint8_t* At(int x, int y) const { return &px[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

std::uint32_t Be32(const std::string& s, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(s[at])} << 24) | (std::uint32_t{static_cast<std::uint8_t>(s[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(s[at + 2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(s[at + 3])};
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The PNG files the picture script writes: 8-bit RGB or RGBA, not
// interlaced. Anything else (or a damaged file) gives nothing.
std::optional<Rgba> ReadPng(const std::string& name) {
  std::ifstream in(std::string(QLX_PICTURES_DIR) + name, std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (s.size() < 33 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || s.compare(12, 4, "IHDR") != 0) return std::nullopt;
  Rgba image;
  image.width = static_cast<int>(Be32(s, 16));
  image.height = static_cast<int>(Be32(s, 20));
  const int depth = static_cast<std::uint8_t>(s[24]), type = static_cast<std::uint8_t>(s[25]);
  if (depth != 8 || (type != 2 && type != 6) || s[28] != 0 || image.width <= 0 || image.height <= 0 ||
      image.width > 4096 || image.height > 4096)
    return std::nullopt;
  const int channels = type == 6 ? 4 : 3;
  std::string compressed;
  for (std::size_t at = 8; at + 12 <= s.size();) {
    const std::uint32_t length = Be32(s, at);
    if (length > s.size() - at - 12) return std::nullopt;
    if (s.compare(at + 4, 4, "IDAT") == 0) compressed += s.substr(at + 8, length);
    at += 12 + length;
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      rawSize != raw.size())
    return std::nullopt;
  std::vector<std::uint8_t> prev(stride, 0), row(stride);
  image.px.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* line = &raw[y * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = prev[i];
      const int c = i >= static_cast<std::size_t>(channels) ? prev[i - channels] : 0;
      int predictor = 0;
      switch (line[0]) {
        case 0: break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = Paeth(a, b, c); break;
        default: return std::nullopt;
      }
      row[i] = static_cast<std::uint8_t>(line[1 + i] + predictor);
    }
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t* p = &image.px[(static_cast<std::size_t>(y) * image.width + x) * 4];
      for (int k = 0; k < channels; ++k) p[k] = row[x * channels + k];
      if (channels == 3) p[3] = 255;
    }
    prev = row;
  }
  return image;
}

Rgb Over(const std::uint8_t* p, Rgb under) {
  auto mix = [&](int c, int u) { return static_cast<std::uint8_t>((c * p[3] + u * (255 - p[3]) + 127) / 255); };
  return Rgb{mix(p[0], under.r), mix(p[1], under.g), mix(p[2], under.b)};
}

struct Pair {
  const char* file;
  const char* file2x;
  int width, height;
};

std::vector<Pair> EveryPictureAndItsCopy() {
  std::vector<Pair> pairs;
  for (const PictureFile& p : kPictureFiles) pairs.push_back({p.file, p.file2x, p.width, p.height});
  for (int i = 0; i < 9; ++i)
    pairs.push_back({kToolbarPictures[i], kToolbarPictures2x[i], kToolbarPictureWidth, kToolbarPictureHeight});
  for (const PictureFile& p : kProgramIcons) pairs.push_back({p.file, p.file2x, p.width, p.height});
  for (const DarkPicture& d : kDarkPictures) {
    const PictureFile* own = nullptr;
    for (const PictureFile& p : kPictureFiles) own = std::string(p.file) == d.file ? &p : own;
    const bool toolbar = std::string(d.file).rfind("toolbar", 0) == 0;
    pairs.push_back({d.dark, d.dark2x, own ? own->width : toolbar ? kToolbarPictureWidth : 0,
                     own ? own->height : toolbar ? kToolbarPictureHeight : 0});
  }
  return pairs;
}

// Each 2x copy is the same picture (averaged back down it matches the
// picture within a little) but drawn with its own pixels, not the picture's
// pixels doubled.
TEST(Pictures, EveryPictureHasACopyDrawnAtTwiceTheSize) {
  for (const Pair& pair : EveryPictureAndItsCopy()) {
    SCOPED_TRACE(pair.file);
    ASSERT_NE(pair.file2x, nullptr);
    const std::optional<Rgba> one = ReadPng(pair.file), two = ReadPng(pair.file2x);
    ASSERT_TRUE(one && two) << pair.file2x;
    ASSERT_EQ(one->width, pair.width);
    ASSERT_EQ(one->height, pair.height);
    ASSERT_EQ(two->width, 2 * pair.width);
    ASSERT_EQ(two->height, 2 * pair.height);
    double difference = 0;
    int notDoubled = 0;
    for (int y = 0; y < one->height; ++y) {
      for (int x = 0; x < one->width; ++x) {
        const std::uint8_t* p = one->At(x, y);
        const std::uint8_t* q[4] = {two->At(2 * x, 2 * y), two->At(2 * x + 1, 2 * y), two->At(2 * x, 2 * y + 1),
                                    two->At(2 * x + 1, 2 * y + 1)};
        for (int c = 0; c < 4; ++c) {
          // Premultiplied, so that the colour of a clear pixel does not count.
          double sum = 0;
          for (const std::uint8_t* r : q) sum += c == 3 ? r[3] : r[c] * r[3] / 255.0;
          difference += std::abs(sum / 4 - (c == 3 ? p[3] : p[c] * p[3] / 255.0));
          for (const std::uint8_t* r : q) notDoubled += r[c] != p[c] && (r[3] != 0 || p[3] != 0);
        }
      }
    }
    const double mean = difference / (4.0 * one->width * one->height);
    // The drawn copies differ from their pictures by 1.4 at most on this
    // scale of 255; a light copy in place of a dark one differs by 11.
    EXPECT_LT(mean, 4.0) << pair.file2x << " is not the same picture";
    EXPECT_GT(notDoubled, 0) << pair.file2x << " is the picture with its pixels doubled";
  }
}

// Areas of a picture at 1x, in pixels: [x0, x1) x [y0, y1).
struct Area {
  int x0, y0, x1, y1;
};

struct DarkPart {
  const char* what;
  std::vector<Area> areas;
  int leastPixels;  // opaque pixels the areas hold at 1x, at the least
};

// Dark window colours: GTK's Adwaita-dark view and window backgrounds.
constexpr Rgb kDarkWindows[] = {{0x2d, 0x2d, 0x2d}, {0x35, 0x35, 0x35}};

// Every opaque pixel of the areas, laid on the window colour, stands out
// from it by at least 3:1; the areas must hold at least `leastPixels` of them.
void ExpectStandsOut(const char* file, const DarkPart& part, int scale, bool everyPixelOpaque) {
  const std::optional<Rgba> image = ReadPng(file);
  ASSERT_TRUE(image) << file;
  for (const Rgb& window : kDarkWindows) {
    ASSERT_TRUE(IsDarkBackground(window));
    int opaque = 0;
    double least = 21;
    for (const Area& a : part.areas) {
      for (int y = a.y0 * scale; y < a.y1 * scale; ++y) {
        for (int x = a.x0 * scale; x < a.x1 * scale; ++x) {
          const std::uint8_t* p = image->At(x, y);
          if (everyPixelOpaque) {
            EXPECT_EQ(p[3], 255) << file << " (" << x << "," << y << ") of " << part.what;
          }
          if (p[3] != 255) continue;
          ++opaque;
          least = std::min(least, ContrastRatio(Over(p, window), window));
        }
      }
    }
    EXPECT_GE(opaque, part.leastPixels * scale * scale) << file << ": " << part.what;
    EXPECT_GE(least, 3.0) << file << ": " << part.what << " on " << int{window.r} << "," << int{window.g} << ","
                          << int{window.b};
  }
}

TEST(Pictures, DarkThemeCopiesStandOutFromADarkWindow) {
  // The word "Signer" (32 pixels wide, centred at x = 20) under the thumb of
  // Add and above the thumb of Delete, with Delete's strike across it.
  const DarkPart addWord{"the word Signer", {{4, 26, 36, 35}}, 60};
  const DarkPart deleteWord{"the word Signer", {{4, 2, 36, 11}}, 60};
  // The housing of the traffic lights: both side bands beside the lamps and
  // the bands between them, all housing and nothing else.
  const DarkPart housing{"the housing", {{1, 8, 3, 54}, {21, 8, 23, 54}, {1, 20, 23, 22}, {1, 40, 23, 42}}, 0};
  struct Case {
    const char* light;
    const DarkPart* part;
    bool everyPixelOpaque;
  };
  const Case cases[] = {
      {"bitmap157_add_signer.png", &addWord, false},    {"toolbar128_7_add.png", &addWord, false},
      {"bitmap139_delete_signer.png", &deleteWord, false}, {"toolbar128_8_delete.png", &deleteWord, false},
      {"bitmap135_light_green.png", &housing, true},    {"bitmap136_light_yellow.png", &housing, true},
      {"bitmap137_light_red.png", &housing, true},
  };
  for (const Case& c : cases) {
    const DarkPicture* dark = FindDarkPicture(c.light);
    ASSERT_NE(dark, nullptr) << c.light;
    ExpectStandsOut(dark->dark, *c.part, 1, c.everyPixelOpaque);
    ExpectStandsOut(dark->dark2x, *c.part, 2, c.everyPixelOpaque);
  }
}

}  // namespace
}  // namespace qlx

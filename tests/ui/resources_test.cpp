// Templates and the bitmap as the plug-in's resources, and the bitmap decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/bmp.h"
#include "ui/resources.h"
#include "ui/ui.h"

namespace {

namespace au = ui::automation;

// One row of a control table: the control's id, its kind and its text. An id of -1 marks a control
// without an id of its own, such as a label, a group box or the picture, which GetDlgItem
// therefore cannot single out.
struct Expected {
  int id;
  ui::ControlKind kind;
  const char* text;
};

// Runs `templateId` of "aac.dll" headless and hands the open dialog to `look`.
int Open(int templateId, const std::function<void(ui::Dialog&)>& look) {
  ui::ForceBackend(ui::BackendKind::Headless);
  // The client has to be in place before DoModal, which calls it with the open dialog. If the
  // template cannot be created the call never happens, `look` does not run, and DoModal's -1
  // becomes the result.
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       look(d);
                                       // Reached even when an ASSERT in `look` fails, because
                                       // ASSERT returns only from the function it stands in.
                                       // Without this call DoModal would have nobody to end it.
                                       d.EndDialog(ui::IDOK);
                                     },
                                     {}});
  ui::Dialog dialog("aac.dll", templateId);
  return dialog.DoModal();
}

// Compares by position, so the expected rows must stand in template order. That also covers the
// controls with id -1, which can be told apart only by their place.
void ExpectControls(ui::Dialog& d, const std::vector<Expected>& expected) {
  std::vector<ui::Window*> children = d.Root()->Children();
  // Has to be an ASSERT: the loop indexes both lists with one counter. It leaves only this
  // function, so the caller's later checks still run.
  ASSERT_EQ(children.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(children[i]->Id(), expected[i].id);
    EXPECT_EQ(children[i]->Kind(), expected[i].kind);
    EXPECT_EQ(children[i]->Text(), expected[i].text);
  }
}

using K = ui::ControlKind;

TEST(Resources, SettingsTemplate5000) {
  EXPECT_EQ(Open(5000,
                 [](ui::Dialog& d) {
                   EXPECT_EQ(d.Root()->Text(), "MPEG-4 Advanced Audio Coding");
                   // Base units of 6 x 13 give 384 * 6 / 4 = 576 and 252 * 13 / 8 = 409.5, rounded
                   // up to 410.
                   EXPECT_EQ(d.Root()->ClientRect(), (ui::Rect{0, 0, 576, 410}));  // 384 x 252 units
                   ExpectControls(d, {{-1, K::Picture, ""},
                                      {-1, K::GroupBox, "Preset:"},
                                      {5041, K::ComboBox, ""},
                                      {5010, K::RadioButton, "Constant Bitrate"},
                                      {5011, K::RadioButton, "Variable Bitrate"},
                                      {5012, K::RadioButton, "Fit-To-Size"},
                                      {5006, K::ComboBox, ""},
                                      {-1, K::Text, "kbits/s"},
                                      {5007, K::ComboBox, ""},
                                      {-1, K::Text, "quality"},
                                      {5013, K::Edit, ""},
                                      {-1, K::Text, "KB"},
                                      {-1, K::SunkenLine, ""},
                                      {-1, K::Text, "Encoder Quality:"},
                                      {5014, K::ComboBox, ""},
                                      {-1, K::Text, "AAC Profile:"},
                                      {5015, K::ComboBox, ""},
                                      {5019, K::CheckBox, "&Enable PNS (for very low bit rates)"},
                                      {5016, K::CheckBox, "&Create Hint track (for streaming server)"},
                                      {5020, K::CheckBox, "&Mix audio into existing video .mp4 files"},
                                      {5032, K::CheckBox, "&Export ISO 13818-7 AAC Track"},
                                      {5021, K::CheckBox, "&Downmix to mono"},
                                      {3, K::PushButton, "Calculator"},
                                      {1, K::PushButton, "OK"},
                                      {2, K::PushButton, "Cancel"}});
                   // The picture has id -1, so it is taken by its place as the first control. Its
                   // image id is a separate number from the control ids: 5006 is also the id of a
                   // combo box here.
                   ui::Window* picture = d.Root()->Children()[0];
                   EXPECT_EQ(picture->ImageId(), 5006);
                   auto image = ui::DecodeBmp(picture->Image());
                   ASSERT_TRUE(image);
                   EXPECT_EQ(image->width, 139);
                   EXPECT_EQ(image->height, 65);
                   // Each edge is converted and rounded by itself: top 12 * 13 / 8 = 19.5 gives
                   // 20, bottom (12 + 41) * 13 / 8 = 86.125 gives 86. Rounding the height alone
                   // (66.625 to 67) and adding it to the top would give 87.
                   EXPECT_EQ(picture->GetRect(), (ui::Rect{18, 20, 159, 86}));  // 12,12,94,41 units
                   EXPECT_EQ(d.GetDlgItem(5007)->ItemCount(), 8);
                   // Item indexes start at 0, so 7 is the last of the 8 items.
                   EXPECT_EQ(d.GetDlgItem(5007)->ItemText(7), "Transcoding :: Ultra");
                   EXPECT_EQ(d.GetDlgItem(5014)->ItemText(1), "High");
                   EXPECT_EQ(d.GetDlgItem(5015)->ItemText(1), "HE (High Efficiency) AAC");
                   EXPECT_EQ(d.GetDlgItem(5041)->ItemCount(), 0);
                   // A hidden control still belongs to the children, which is why 5019 also has
                   // its row in the table above.
                   EXPECT_FALSE(d.GetDlgItem(5019)->IsVisible());
                   EXPECT_FALSE(d.GetDlgItem(5012)->IsEnabled());
                   EXPECT_FALSE(d.GetDlgItem(5013)->IsEnabled());
                   EXPECT_TRUE(d.GetDlgItem(5013)->HasStyle(ui::style::kDigitsOnly | ui::style::kBorder));
                   EXPECT_TRUE(d.GetDlgItem(1)->HasStyle(ui::style::kDefault));
                   // A sorted list would move its items, and the indexes checked above would then
                   // name other texts than the template's order gives them.
                   for (int id : {5041, 5006, 5007, 5014, 5015})
                     EXPECT_FALSE(d.GetDlgItem(id)->HasStyle(ui::style::kSorted)) << id;
                   // The three modes are one radio group.
                   au::Click(d.GetDlgItem(5011));
                   au::Click(d.GetDlgItem(5010));
                   // The second click must clear what the first one set. The group's third button,
                   // 5012, is disabled, so the two enabled ones are used.
                   EXPECT_EQ(d.IsDlgButtonChecked(5011), 0);
                 }),
            ui::IDOK);
}

TEST(Resources, CalculatorTemplate5009) {
  EXPECT_EQ(Open(5009,
                 [](ui::Dialog& d) {
                   // The two leading spaces are part of the caption, and the comparison is exact.
                   EXPECT_EQ(d.Root()->Text(), "  Bit-rate / Size Calculator");
                   // 256 * 6 / 4 = 384, and 110 * 13 / 8 = 178.75 rounds to 179.
                   EXPECT_EQ(d.Root()->ClientRect(), (ui::Rect{0, 0, 384, 179}));  // 256 x 110 units
                   ExpectControls(d, {{-1, K::GroupBox, "Total time of all selected items:"},
                                      {5038, K::Edit, ""},
                                      {-1, K::Text, "Desired target bit rate:"},
                                      {5037, K::Edit, ""},
                                      {-1, K::Text, "kbits/s"},
                                      {-1, K::Text, "Desired target size:"},
                                      {5027, K::Edit, ""},
                                      {-1, K::Text, "KB"},
                                      {2, K::PushButton, "Close"},
                                      {5039, K::PushButton, "&Apply"}});
                   ui::Window* time = d.GetDlgItem(5038);
                   EXPECT_TRUE(time->HasStyle(ui::style::kReadOnly | ui::style::kCentered));
                   EXPECT_FALSE(time->IsEnabled());
                   for (int id : {5037, 5027})
                     EXPECT_TRUE(d.GetDlgItem(id)->HasStyle(ui::style::kDigitsOnly | ui::style::kCentered))
                         << id;
                   // No OK button and no default button: Enter is IDOK.
                   EXPECT_EQ(d.DefaultId(), ui::IDOK);
                 }),
            ui::IDOK);
}

TEST(Resources, MissingOrDamagedTemplateCannotBeCreated) {
  // Set only by the client callback, so it still being false at the end proves that no dialog was
  // opened by either call.
  bool opened = false;
  auto look = [&](ui::Dialog&) { opened = true; };
  EXPECT_EQ(Open(4242, look), -1);  // embedded, but does not parse
  EXPECT_EQ(Open(4243, look), -1);  // not there
  EXPECT_FALSE(opened);
  // The module name is part of the lookup: 5000 exists, but not under this name. The name's case
  // does not matter, as the next check shows.
  EXPECT_FALSE(ui::LoadDialogTemplate("other.dll", 5000));
  EXPECT_TRUE(ui::LoadDialogTemplate("AAC.DLL", 5000));
}

// Builds an uncompressed BMP file with all pixel bytes zero: a 14-byte file header, a 40-byte info
// header, then the rows. A negative height means that the rows are stored from the top down. No
// palette is written, whatever `bits` is.
std::vector<uint8_t> Bmp(int width, int height, int bits, uint32_t compression = 0) {
  // Rows are padded to a multiple of 4 bytes. For 2 pixels of 24 bits, 6 + 3 = 9 is masked down to
  // 8, so two rows take 16 bytes and the file 70.
  size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t{3};
  size_t pixels = stride * static_cast<size_t>(height < 0 ? -height : height);
  std::vector<uint8_t> b(54 + pixels, 0);
  // Writes the low byte first, as BMP fields are stored. A negative height passes through the
  // unsigned cast as two's complement: -2 becomes fe ff ff ff.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);  // pixel data offset
  put32(14, 40);  // info header size
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  // Planes and bits per pixel are 16-bit fields. Their values fit the low byte, and the high bytes
  // stay zero from the vector's fill.
  b[26] = 1;  // planes
  b[28] = static_cast<uint8_t>(bits);
  put32(30, compression);
  return b;
}

TEST(Bmp, DecodesBottomUpAndTopDownRows) {
  std::vector<uint8_t> up = Bmp(2, 2, 24);
  up[54] = 0x11, up[55] = 0x22, up[56] = 0x33;  // bottom-left pixel, stored blue first
  auto image = ui::DecodeBmp(up);
  ASSERT_TRUE(image);
  // Decoded rows run from the top without padding, 2 * 3 = 6 bytes each, so the bottom-left pixel
  // starts at byte 6. Its bytes come out in red, green, blue order.
  EXPECT_EQ((std::vector<uint8_t>(image->rgb.begin() + 6, image->rgb.begin() + 9)),
            (std::vector<uint8_t>{0x33, 0x22, 0x11}));
  std::vector<uint8_t> down = Bmp(2, -2, 32);
  // With a negative height the first stored row is the top one, so this blue byte belongs to the
  // top-left pixel and lands in rgb[2].
  down[54] = 0x44;
  image = ui::DecodeBmp(down);
  ASSERT_TRUE(image);
  // The decoder reports the row count without the sign that gave the direction.
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->rgb[2], 0x44);
}

TEST(Bmp, RefusesDamagedFiles) {
  // Four pixels of 3 bytes make 12-byte rows without padding, so the byte removed is real pixel
  // data and not filler.
  auto truncated = Bmp(4, 4, 24);
  truncated.resize(truncated.size() - 1);
  auto badOffset = Bmp(2, 2, 24);
  // Stored low byte first, this makes the pixel offset 0x7fffffff, where adding even a small size
  // overflows a signed 32-bit sum.
  badOffset[10] = 0xff, badOffset[11] = 0xff, badOffset[12] = 0xff, badOffset[13] = 0x7f;
  auto hugeInfo = Bmp(2, 2, 24);
  // Changes the top byte of the info header size, turning 40 into 0x7f000028.
  hugeInfo[17] = 0x7f;
  // clang-format off
  struct Case {
    const char* name;
    // Apart from its one defect each file is well formed, so a refusal points at that defect. The
    // 5000 x 1 file, for instance, holds all its 15000 pixel bytes, and only its side can be the
    // reason. A height of INT32_MIN has no positive counterpart in 32 bits, so it cannot simply be
    // negated.
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"header cut short", [] { auto b = Bmp(1, 1, 24); b.resize(53); return b; }()},
      {"not BM", [] { auto b = Bmp(1, 1, 24); b[0] = 'X'; return b; }()},
      {"pixels cut off", truncated},
      {"offset past the end", badOffset},
      {"info header larger than the file", hugeInfo},
      {"8-bit palette", Bmp(4, 4, 8)},
      {"compressed", Bmp(4, 4, 24, 1)},
      {"zero width", Bmp(0, 4, 24)},
      {"side too large", Bmp(5000, 1, 24)},
      {"height of INT32_MIN", [] { auto b = Bmp(1, 1, 24); b[22] = b[23] = b[24] = 0, b[25] = 0x80; return b; }()},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_FALSE(ui::DecodeBmp(c.file)) << c.name;
}

// One row of grey pixels of these values.
ui::RgbImage Row(std::vector<uint8_t> values) {
  ui::RgbImage image;
  image.width = static_cast<int>(values.size());
  image.height = 1;
  for (uint8_t v : values) image.rgb.insert(image.rgb.end(), {v, v, v});
  return image;
}

// Reads the red byte of each pixel, which is enough for images whose three channels are equal, as
// those from Row are.
std::vector<uint8_t> Greys(const ui::RgbImage& image) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < image.rgb.size(); i += 3) out.push_back(image.rgb[i]);
  return out;
}

TEST(Bmp, ResamplesSmoothly) {
  // Stretching interpolates between neighbours and keeps the edges' colours.
  ui::RgbImage wide = ui::Resample(Row({0, 255}), 4, 1);
  // Pixel centres are mapped: target 1 falls at (1 + 0.5) * 2 / 4 - 0.5 = 0.25 between the
  // sources, giving 255 * 0.25 = 63.75, so 64. Targets 0 and 3 fall outside the centres and take
  // the edge colour.
  EXPECT_EQ(Greys(wide), (std::vector<uint8_t>{0, 64, 191, 255}));
  // Shrinking averages what falls together: a checker of one-pixel columns becomes grey,
  // where picking every other pixel would keep black or white.
  ui::RgbImage narrow = ui::Resample(Row({0, 255, 0, 255, 0, 255, 0, 255}), 2, 1);
  // An even average is 127.5. The tolerance leaves room for a filter that weighs the columns
  // unevenly, yet still rules out black and white.
  for (uint8_t v : Greys(narrow)) EXPECT_NEAR(v, 128, 24);
  // One colour stays that colour at any size; the channels stay apart.
  ui::RgbImage plain;
  plain.width = 3, plain.height = 2;
  // Three different channel values, so that a mix-up between channels would show.
  for (int i = 0; i < 6; ++i) plain.rgb.insert(plain.rgb.end(), {200, 10, 99});
  ui::RgbImage big = ui::Resample(plain, 7, 5);
  // Stops the test on a wrong size, since the loop below reads whole triples and would pass on an
  // empty image.
  ASSERT_EQ(big.rgb.size(), 7u * 5 * 3);
  for (size_t i = 0; i < big.rgb.size(); i += 3)
    EXPECT_EQ((std::vector<uint8_t>(big.rgb.begin() + i, big.rgb.begin() + i + 3)),
              (std::vector<uint8_t>{200, 10, 99}));
  // A zero target side or an empty source gives an empty image.
  EXPECT_TRUE(ui::Resample(plain, 0, 5).rgb.empty());
  EXPECT_TRUE(ui::Resample(ui::RgbImage{}, 4, 4).rgb.empty());
}

TEST(Bmp, PictureFollowsTheDialogUnits) {
  ui::RgbImage logo;
  logo.width = 139, logo.height = 65;
  // Only the sizes are compared below, so the pixel value is arbitrary.
  logo.rgb.assign(139 * 65 * 3, 7);
  struct Case {
    ui::BaseUnits units;
    int width, height;
  } cases[] = {{{6, 13}, 139, 65}, {{9, 20}, 209, 100}, {{7, 16}, 162, 80}, {{5, 11}, 116, 55}};
  for (const Case& c : cases) {
    // Each axis is scaled by itself from 6 x 13: for 9 x 20, 139 * 9 / 6 = 208.5 rounds to 209 and
    // 65 * 20 / 13 = 100. For 5 x 11 the picture shrinks, 115.83 rounding to 116.
    ui::RgbImage shown = ui::PictureForUnits(logo, c.units);
    EXPECT_EQ(shown.width, c.width) << c.units.baseX;
    EXPECT_EQ(shown.height, c.height) << c.units.baseY;
  }
}

}  // namespace

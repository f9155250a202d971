// Draws DrivePick's bitmaps into a folder at build time: the LED font (141.bmp,
// 704 x 90, three rows of 32 cells of 22 x 30 for the characters 32 to 127),
// the 48 x 48 button images and the window icon (129.bmp), all 16-colour
// bitmaps, from the tables below. Plain C++ so that the build needs no display.
//
//   draw_drivepick_bitmaps <output folder>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// A 16-colour image held as palette indexes.
struct Image {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Image(int w, int h, std::uint8_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    void Set(int x, int y, std::uint8_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[std::size_t(y) * width + x] = c;
    }
    void Fill(int x, int y, int w, int h, std::uint8_t c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                Set(i, j, c);
    }
};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 4 bits per pixel Windows bitmap, rows bottom-up, each padded to 4 bytes.
bool WriteBmp(const std::string& path, const Image& image, const std::array<Rgb, 16>& palette) {
    const std::uint32_t rowBytes = ((image.width + 1) / 2 + 3) / 4 * 4;
    const std::uint32_t dataOffset = 14 + 40 + 16 * 4;
    const std::uint32_t dataSize = rowBytes * image.height;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, dataOffset + dataSize);
    Put32(out, 0);
    Put32(out, dataOffset);
    Put32(out, 40);
    Put32(out, image.width);
    Put32(out, image.height);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0); // no compression
    Put32(out, dataSize);
    Put32(out, 3780); // 96 dpi
    Put32(out, 3780);
    Put32(out, 16);
    Put32(out, 0);
    for (const Rgb& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t c = image.pixels[std::size_t(y) * image.width + x] & 0x0F;
            row[x / 2] |= (x % 2 == 0) ? std::uint8_t(c << 4) : c;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// 5 x 7 dot font for the characters 32 to 127: five columns each, bit 0 the
// top row, bit 6 the bottom one.
constexpr std::uint8_t kFont[96][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x14, 0x08, 0x3E, 0x08, 0x14}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x0C, 0x52, 0x52, 0x52, 0x3E},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08}, {0x7F, 0x41, 0x41, 0x41, 0x7F},
};

bool DotLit(int character, int column, int row) {
    return (kFont[character - 32][column] >> row) & 1;
}

// The LED font: lit RGB(63,181,255), unlit RGB(23,64,103) on black; each dot
// is 3 x 3 pixels with a gap of 1, so a glyph is 19 x 27 in its 22 x 30 cell.
bool DrawFont(const std::string& folder) {
    constexpr std::uint8_t kBlack = 0, kLit = 1, kUnlit = 2;
    std::array<Rgb, 16> palette{};
    palette[kLit] = {63, 181, 255};
    palette[kUnlit] = {23, 64, 103};
    // The other entries are unused; distinct greys keep them apart from the three.
    for (int i = 3; i < 16; ++i)
        palette[i] = {std::uint8_t(i * 8), std::uint8_t(i * 8), std::uint8_t(i * 8 + 1)};
    Image font(704, 90, kBlack);
    for (int ch = 32; ch < 128; ++ch) {
        const int cellX = ((ch - 32) % 32) * 22, cellY = ((ch - 32) / 32) * 30;
        for (int col = 0; col < 5; ++col)
            for (int row = 0; row < 7; ++row)
                font.Fill(cellX + col * 4, cellY + row * 4, 3, 3, DotLit(ch, col, row) ? kLit : kUnlit);
    }
    return WriteBmp(folder + "/141.bmp", font, palette);
}

// Button colours.
enum : std::uint8_t {
    kB = 0,         // black
    kWhite = 1,     // bevel light
    kFace = 2,      // button face
    kShadow = 3,    // bevel dark
    kLabel = 4,     // label dots
    kRed = 5,       // not connected
    kGreen = 6,     // connected
    kYellow = 7,    // pressed
    kDimLabel = 8,  // label of a button that cannot be used
    kDimFace = 9,   // face of a button that cannot be used
    kBackdrop = 10, // the dialog's background
};

const std::array<Rgb, 16> kButtonPalette = {{{0, 0, 0},
                                             {255, 255, 255},
                                             {200, 222, 240},
                                             {70, 100, 130},
                                             {0, 40, 110},
                                             {255, 60, 0},
                                             {0, 200, 50},
                                             {255, 210, 0},
                                             {150, 160, 170},
                                             {190, 195, 200},
                                             {128, 184, 223},
                                             {128, 128, 128},
                                             {64, 64, 64},
                                             {0, 0, 128},
                                             {103, 30, 0},
                                             {0, 103, 30}}};

enum class Look { Raised, Pressed, Disabled };

// A 48 x 48 button: bevelled face, a label in 2 x 2 dots of the font and, for
// Connect, a lamp in the corner.
Image DrawButton(const std::string& label, Look look, std::uint8_t lamp = kB) {
    Image img(48, 48, kBackdrop);
    const bool pressed = look == Look::Pressed;
    const bool disabled = look == Look::Disabled;
    img.Fill(1, 1, 46, 46, kB);
    img.Fill(2, 2, 44, 44, disabled ? kDimFace : kFace);
    if (!disabled) {
        const std::uint8_t light = pressed ? kShadow : kWhite, dark = pressed ? kWhite : kShadow;
        img.Fill(2, 2, 44, 2, light);
        img.Fill(2, 2, 2, 44, light);
        img.Fill(2, 44, 44, 2, dark);
        img.Fill(44, 2, 2, 44, dark);
    }
    const int shift = pressed ? 1 : 0;
    const int scale = label.size() <= 3 ? 2 : 1;
    const int width = int(label.size()) * 6 * scale - scale;
    const int x0 = (48 - width) / 2 + shift, y0 = (48 - 7 * scale) / 2 + shift + (lamp != kB ? 3 : 0);
    for (std::size_t i = 0; i < label.size(); ++i)
        for (int col = 0; col < 5; ++col)
            for (int row = 0; row < 7; ++row)
                if (DotLit(label[i], col, row))
                    img.Fill(x0 + (int(i) * 6 + col) * scale, y0 + row * scale, scale, scale,
                             disabled ? kDimLabel : kLabel);
    if (lamp != kB) {
        img.Fill(33 + shift, 7 + shift, 7, 7, kB);
        img.Fill(34 + shift, 8 + shift, 5, 5, lamp);
    }
    return img;
}

// The window icon: a green LED "DP" on black.
Image DrawIcon() {
    Image img(32, 32, kB);
    const char* text = "DP";
    for (int i = 0; i < 2; ++i)
        for (int col = 0; col < 5; ++col)
            for (int row = 0; row < 7; ++row)
                img.Fill(3 + (i * 6 + col) * 2 + i * 2, 9 + row * 2, 2, 2,
                         DotLit(text[i], col, row) ? kGreen : 15);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    struct Button {
        const char* name;
        const char* label;
        Look look;
        std::uint8_t lamp;
    };
    const Button buttons[] = {
        {"CONNECT_BITMAP1", "CON", Look::Raised, kRed},
        {"CONNECT_BITMAP2", "CON", Look::Raised, kGreen},
        {"CONNECT_BITMAP3", "CON", Look::Pressed, kYellow},
        {"ASY_BITMAP2", "ASY", Look::Raised, kB},
        {"ASY_BITMAP3", "ASY", Look::Pressed, kB},
        {"ASY_BITMAP4", "ASY", Look::Disabled, kB},
        {"SYN_BITMAP2", "SYN", Look::Raised, kB},
        {"SYN_BITMAP3", "SYN", Look::Pressed, kB},
        {"SYN_BITMAP4", "SYN", Look::Disabled, kB},
        {"EXIT_BITMAP2", "END", Look::Raised, kB},
        {"EXIT_BITMAP3", "END", Look::Pressed, kB},
        {"A1_BITMAP2", "A1", Look::Raised, kB},
        {"A1_BITMAP3", "A1", Look::Pressed, kB},
        {"A2_BITMAP2", "A2", Look::Raised, kB},
    };
    bool ok = DrawFont(folder);
    for (const Button& b : buttons)
        ok = WriteBmp(folder + "/" + b.name + ".bmp", DrawButton(b.label, b.look, b.lamp), kButtonPalette) &&
             ok;
    ok = WriteBmp(folder + "/129.bmp", DrawIcon(), kButtonPalette) && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write the bitmaps into %s\n", folder.c_str());
    return ok ? 0 : 1;
}

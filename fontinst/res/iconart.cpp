// Draws the font lists' monochrome pictures from their description
// (icons.txt) into BMP files and writes the BITMAP lines that name them.
// Usage: fontinst_iconart ICONS.TXT OUT-DIR
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a text description into 1-bit BMP files and a resource script that names them. main parses
// the whole description into pictures first, with each shape drawn into the picture opened last,
// and only then writes output, so a bad line leaves no files behind. bmp converts one picture's
// ink map into the bytes of a complete file, using le for the header fields.
struct Picture {
    int id = 0, width = 0, height = 0;
    std::vector<unsigned char> ink;  // 1 where drawn
    void put(int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) ink[static_cast<std::size_t>(y) * width + x] = 1;
    }
};

// Appends the low `bytes` bytes of the value, lowest first: 62 in four bytes is 3E 00 00 00.
void le(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A 1-bit BMP: colour 0 black (the ink), colour 1 white; rows bottom-up.
std::vector<unsigned char> bmp(const Picture& p) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 20 takes 4 bytes, a width of 33
    // takes 8.
    const int stride = ((p.width + 31) / 32) * 4;
    const std::uint32_t bits = static_cast<std::uint32_t>(stride * p.height);
    std::vector<unsigned char> out;
    out.push_back('B'), out.push_back('M');
    // The pixels start at 62, behind the 14-byte file header, the 40-byte info header and two
    // 4-byte palette entries.
    le(out, 14 + 40 + 8 + bits, 4), le(out, 0, 4), le(out, 14 + 40 + 8, 4);
    le(out, 40, 4), le(out, static_cast<std::uint32_t>(p.width), 4), le(out, static_cast<std::uint32_t>(p.height), 4);
    le(out, 1, 2), le(out, 1, 2), le(out, 0, 4), le(out, bits, 4), le(out, 0, 4), le(out, 0, 4), le(out, 2, 4),
        le(out, 0, 4);
    le(out, 0x000000, 4), le(out, 0xFFFFFF, 4);
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<unsigned char> row(static_cast<std::size_t>(stride), 0);
        // Bits are set where there is no ink, as colour 1 is white. The leftmost pixel is the
        // highest bit, so x = 10 is bit 0x20 of byte 1.
        for (int x = 0; x < p.width; ++x)
            if (!p.ink[static_cast<std::size_t>(y) * p.width + x]) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontinst_iconart ICONS.TXT OUT-DIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Picture> pictures;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#') continue;
        int a = 0, b = 0, c = 0, d = 0;
        // A size of zero or less is not accepted and ends in the error branch below.
        if (verb == "bitmap" && words >> a >> b >> c && b > 0 && c > 0) {
            Picture p;
            p.id = a, p.width = b, p.height = c;
            p.ink.assign(static_cast<std::size_t>(b * c), 0);
            pictures.push_back(p);
        } else if ((verb == "rect" || verb == "fill") && !pictures.empty() && words >> a >> b >> c >> d) {
            Picture& p = pictures.back();
            // The numbers are left, top, width and height: "rect 2 3 4 5" outlines columns 2 to 5
            // and rows 3 to 7. Parts outside the picture are dropped by put.
            for (int y = b; y < b + d; ++y)
                for (int x = a; x < a + c; ++x)
                    if (verb == "fill" || y == b || y == b + d - 1 || x == a || x == a + c - 1) p.put(x, y);
        } else {
            std::fprintf(stderr, "%s:%d: cannot read \"%s\"\n", argv[1], number, line.c_str());
            return 1;
        }
    }
    const std::string dir = argv[2];
    std::ofstream rc(dir + "/feldrano_icons.rc");
    for (const Picture& p : pictures) {
        const std::string name = "icon_" + std::to_string(p.id) + ".bmp";
        const auto bytes = bmp(p);
        // Binary mode keeps a pixel byte of 0x0A from being written as a line end.
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
        rc << p.id << " BITMAP \"" << name << "\"\n";
    }
    return rc ? 0 : 1;
}

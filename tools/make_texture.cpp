// Writes the demo's texture: a 256 × 256 24-bit bitmap whose orientation shows at a glance.
// Red grows to the right, green grows downward, a checker of 32-texel squares, and a large "F"
// (asymmetric left to right and top to bottom) in white with a dark outline.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

bool inF(int x, int y) {
    const bool stem = x >= 64 && x < 100 && y >= 40 && y < 216;
    const bool top = x >= 64 && x < 200 && y >= 40 && y < 76;
    const bool middle = x >= 64 && x < 168 && y >= 112 && y < 144;
    return stem || top || middle;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_texture OUTPUT.bmp\n");
        return 2;
    }
    const int size = 256;
    const uint32_t rowBytes = size * 3;  // already a multiple of 4
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + rowBytes * size);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, size);
    put32(out, size);  // positive height: the file's first row is the image's bottom row
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, rowBytes * size);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int fileRow = 0; fileRow < size; ++fileRow) {
        const int y = size - 1 - fileRow;  // image row, 0 at the top
        for (int x = 0; x < size; ++x) {
            const bool checker = ((x / 32) + (y / 32)) % 2 == 0;
            uint8_t r = uint8_t(x), g = uint8_t(y), b = checker ? 160 : 60;
            bool outline = false;
            for (int dy = -3; dy <= 3 && !outline; ++dy)
                for (int dx = -3; dx <= 3 && !outline; ++dx) outline = inF(x + dx, y + dy);
            if (inF(x, y)) {
                r = g = b = 255;
            } else if (outline) {
                r = g = b = 20;
            }
            out.push_back(b);
            out.push_back(g);
            out.push_back(r);
        }
    }
    FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "make_texture: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

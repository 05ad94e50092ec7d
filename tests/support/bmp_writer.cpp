// bmp_writer.cpp -- BMP files built field by field, and the crafted set of good and broken files
#include "bmp_writer.h"

static void put16(bytes &out, uint32_t v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

static void put32(bytes &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bytes bmp_bytes(const bmp_fields &s)
{
    const bool   os2         = s.info_size == 12;
    const bool   masks_after = s.info_size == 40 && (s.compression == 3 || s.compression == 6);
    const size_t mask_bytes  = masks_after ? (s.compression == 6 ? 16 : 12) : 0;
    const size_t entry_bytes = os2 ? 3 : 4;
    const size_t offset      = s.offset >= 0 ? (size_t)s.offset
                                             : 14 + s.info_size + mask_bytes + entry_bytes * s.palette.size();
    bytes info;

    if (os2) {
        put16(info, (uint32_t)s.width);
        put16(info, (uint32_t)s.height);
        put16(info, 1);
        put16(info, (uint32_t)s.bit_count);
    } else {
        put32(info, (uint32_t)s.width);
        put32(info, (uint32_t)s.height);
        put16(info, 1);
        put16(info, (uint32_t)s.bit_count);
        put32(info, s.compression);
        put32(info, (uint32_t)s.pixels.size());
        put32(info, 2835);
        put32(info, 2835);
        put32(info, s.clr_used);
        put32(info, 0);
        if (s.info_size >= 52)
            for (int i = 0; i < (s.info_size >= 56 ? 4 : 3); i++)
                put32(info, s.masks[i]);
        if (s.info_size >= 108)
            put32(info, 0x73524742);            // colour space "sRGB"
    }
    info.resize(s.info_size - 4, 0);            // the size field itself comes first

    bytes out = { 'B', 'M' };

    put32(out, (uint32_t)(14 + s.info_size + mask_bytes + entry_bytes * s.palette.size() + s.pixels.size()));
    put32(out, 0);
    put32(out, (uint32_t)offset);
    put32(out, s.info_size);
    out.insert(out.end(), info.begin(), info.end());
    for (size_t i = 0; i < mask_bytes / 4; i++)
        put32(out, s.masks[i]);
    for (uint32_t c : s.palette) {
        out.push_back((unsigned char)c);
        out.push_back((unsigned char)(c >> 8));
        out.push_back((unsigned char)(c >> 16));
        if (!os2)
            out.push_back(0);
    }
    if (s.offset < 0)
        out.resize(offset, 0);
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

bytes bmp_rows(int width, int height, int bit_count, bool top_down, const std::function<uint32_t(int, int)> &value)
{
    const size_t row_bytes = ((size_t)width * bit_count + 31) / 32 * 4;
    bytes        out;

    for (int r = 0; r < height; r++) {
        const int y = top_down ? r : height - 1 - r;
        bytes     row(row_bytes, 0);

        for (int x = 0; x < width; x++) {
            const uint32_t v = value(x, y);

            switch (bit_count) {
            case 1:  row[x / 8] |= (unsigned char)((v & 1) << (7 - x % 8)); break;
            case 2:  row[x / 4] |= (unsigned char)((v & 3) << (6 - 2 * (x % 4))); break;
            case 4:  row[x / 2] |= (unsigned char)((v & 15) << (x % 2 == 0 ? 4 : 0)); break;
            case 8:  row[x] = (unsigned char)v; break;
            case 16: row[2 * x] = (unsigned char)v; row[2 * x + 1] = (unsigned char)(v >> 8); break;
            default:
                for (int b = 0; b < bit_count / 8; b++)
                    row[(size_t)x * (bit_count / 8) + b] = (unsigned char)(v >> (8 * b));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The good images: 5 x 3 (odd rows need padding), top row unlike the bottom one
static const int W = 5, H = 3;

static const uint32_t EIGHT[8] = { 0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                   0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF };

static int pattern(int x, int y, int n)
{
    return (x + 3 * y + (y == 0 ? 1 : 0)) % n;
}

// True-colour pixel (x, y): red rises down and across, so a flipped image shows
static uint32_t true_colour(int x, int y)
{
    return (uint32_t)(x * 25 + y * 60 + 10) << 16 | (uint32_t)(y * 80 + 20) << 8 | (uint32_t)(x * 20 + 5);
}

// A file that loads; its size is the one its fields give
static crafted_bmp good(const std::string &name, const bmp_fields &fields, const std::function<uint32_t(int, int)> &rgb,
                        bool variant = false)
{
    crafted_bmp c;

    c.name    = name;
    c.file    = bmp_bytes(fields);
    c.width   = fields.width;
    c.height  = fields.height < 0 ? -fields.height : fields.height;
    c.variant = variant;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++)
            c.rgb.push_back(rgb(x, y));
    return c;
}

static crafted_bmp broken(const std::string &name, const bytes &file, const std::string &as_heightmap,
                          const std::string &as_texture = "")
{
    crafted_bmp c;

    c.name         = name;
    c.file         = file;
    c.as_heightmap = as_heightmap;
    c.as_texture   = as_texture.empty() ? as_heightmap : as_texture;
    return c;
}

// A paletted 5 x 3 image; entry i of the palette is EIGHT[(3 * i) % 8], so index and colour differ
static bmp_fields paletted(int bits, int entries, bool top_down)
{
    bmp_fields s;

    s.width     = W;
    s.height    = top_down ? -H : H;
    s.bit_count = bits;
    s.clr_used  = entries == (1 << bits) ? 0 : (uint32_t)entries;
    for (int i = 0; i < entries; i++)
        s.palette.push_back(EIGHT[(3 * i) % 8]);
    s.pixels = bmp_rows(W, H, bits, top_down, [entries](int x, int y) { return (uint32_t)pattern(x, y, entries); });
    return s;
}

static std::function<uint32_t(int, int)> paletted_rgb(int entries)
{
    return [entries](int x, int y) { return EIGHT[(3 * pattern(x, y, entries)) % 8]; };
}

static bmp_fields true_colour_spec(int bits, uint32_t info_size, bool top_down)
{
    bmp_fields s;

    s.info_size = info_size;
    s.width     = W;
    s.height    = top_down ? -H : H;
    s.bit_count = bits;
    s.pixels    = bmp_rows(W, H, bits, top_down, [bits](int x, int y) {
        return true_colour(x, y) | (bits == 32 ? 0x80000000u : 0);
    });
    return s;
}

// 16-bit words of the eight colours, 5 bits a component (6 for green in 565)
static bmp_fields sixteen_bit(bool masks, bool green6)
{
    bmp_fields s;

    s.width       = W;
    s.height      = H;
    s.bit_count   = 16;
    s.compression = masks ? 3 : 0;
    if (masks) {
        s.masks[0] = green6 ? 0xF800 : 0x7C00;
        s.masks[1] = green6 ? 0x07E0 : 0x03E0;
        s.masks[2] = 0x001F;
    }
    s.pixels = bmp_rows(W, H, 16, false, [green6](int x, int y) {
        const uint32_t c = EIGHT[pattern(x, y, 8)];
        const uint32_t r = c >> 16 ? 31 : 0, g = c >> 8 & 0xFF ? (green6 ? 63 : 31) : 0, b = c & 0xFF ? 31 : 0;

        return green6 ? r << 11 | g << 5 | b : r << 10 | g << 5 | b;
    });
    return s;
}

// RLE data of the paletted 5 x 3 image with 8 colours, bottom row first: runs of one
// pixel, an absolute run, then runs again; 4-bit runs carry the same index in both nibbles
static bytes rle_image(bool rle4)
{
    bytes out;

    for (int y = H - 1; y >= 0; y--) {
        if (y == 1) {
            out.push_back(0);
            out.push_back(W);                   // absolute run of all five
            if (rle4) {
                for (int x = 0; x < W; x += 2)
                    out.push_back((unsigned char)(pattern(x, y, 8) << 4 | (x + 1 < W ? pattern(x + 1, y, 8) : 0)));
                if (out.size() % 2)
                    out.push_back(0);
            } else {
                for (int x = 0; x < W; x++)
                    out.push_back((unsigned char)pattern(x, y, 8));
                out.push_back(0);               // pad to 16 bits
            }
        } else {
            for (int x = 0; x < W; x++) {
                const int i = pattern(x, y, 8);

                out.push_back(1);
                out.push_back((unsigned char)(rle4 ? i << 4 | i : i));
            }
        }
        out.push_back(0);
        out.push_back(y == 0 ? 1 : 0);          // end of line, end of image on the top row
    }
    return out;
}

static bmp_fields rle_spec(bool rle4, const bytes &data, int width = W, int height = H)
{
    bmp_fields s;

    s.width       = width;
    s.height      = height;
    s.bit_count   = rle4 ? 4 : 8;
    s.compression = rle4 ? 2 : 1;
    s.clr_used    = 8;
    for (int i = 0; i < 8; i++)
        s.palette.push_back(EIGHT[(3 * i) % 8]);
    s.pixels = data;
    return s;
}

// A 24-bit header promising width x height with no pixel data at all
static bytes header_only(int32_t width, int32_t height, int bits = 24)
{
    bmp_fields s;

    s.width     = width;
    s.height    = height;
    s.bit_count = bits;
    if (bits <= 8)
        s.palette.assign((size_t)1 << bits, 0x808080);
    return bmp_bytes(s);
}

static bytes small_24bit(int64_t offset = -1)
{
    bmp_fields s = true_colour_spec(24, 40, false);

    s.width  = 4;
    s.height = 4;
    s.pixels = bmp_rows(4, 4, 24, false, true_colour);
    s.offset = offset;
    return bmp_bytes(s);
}

static bytes cut(bytes b, size_t n)
{
    b.resize(n);
    return b;
}

// Paletted greys: entry i of the palette is the grey greys[i], and pixel (x, y) of a width x
// height image uses entry (y * across + x) % greys.size(). Greys 1, 2 and 3 are among them:
// palette colours held in 6 bits would make them all 0.
static bmp_fields paletted_greys(int bits, const std::vector<uint32_t> &greys, int width, int height, int across)
{
    bmp_fields s;

    s.width     = width;
    s.height    = height;
    s.bit_count = bits;
    s.clr_used  = greys.size() == ((size_t)1 << bits) ? 0 : (uint32_t)greys.size();
    for (uint32_t g : greys)
        s.palette.push_back(g << 16 | g << 8 | g);
    s.pixels = bmp_rows(width, height, bits, false, [&greys, across](int x, int y) {
        return (uint32_t)((y * across + x) % greys.size());
    });
    return s;
}

static crafted_bmp grey_file(const std::string &name, int bits, const std::vector<uint32_t> &greys, int width,
                             int height, int across)
{
    return good(name, paletted_greys(bits, greys, width, height, across), [&greys, across](int x, int y) {
        const uint32_t g = greys[(size_t)(y * across + x) % greys.size()];

        return g << 16 | g << 8 | g;
    });
}

// One colour field of a masked pixel: a value of the field's width, and the 8-bit level it
// stands for, worked out by hand: an 8-bit field is kept, a narrower one repeats its bits from
// the top (5 bits 01010 give 01010010, 82), a wider one keeps its top 8 bits
struct field_level {
    uint32_t value;
    uint32_t level;
};

static std::vector<field_level> field_levels(int bits)
{
    switch (bits) {
    case 4:  return { { 0, 0 }, { 6, 102 }, { 1, 17 }, { 8, 136 }, { 15, 255 } };
    case 5:  return { { 0, 0 }, { 10, 82 }, { 3, 24 }, { 16, 132 }, { 31, 255 } };
    case 6:  return { { 0, 0 }, { 45, 182 }, { 1, 4 }, { 32, 130 }, { 63, 255 } };
    case 8:  return { { 0, 0 }, { 77, 77 }, { 1, 1 }, { 128, 128 }, { 255, 255 } };
    case 10: return { { 0, 0 }, { 700, 175 }, { 3, 0 }, { 512, 128 }, { 1023, 255 } };
    case 11: return { { 0, 0 }, { 1500, 187 }, { 7, 0 }, { 1024, 128 }, { 2047, 255 } };
    }
    return { { 0, 0 } };
}

// A 5 x 3 image of 16 or 32 bits with the given masks (red, green, blue, alpha): channel c of
// pixel (x, y) holds level (x + 2y + c + 1) % 5 of its width, and every alpha bit is set
static crafted_bmp masked(const std::string &name, int bits, uint32_t info_size, uint32_t compression,
                          const uint32_t (&masks)[4], bool variant)
{
    bmp_fields s;
    int        shift[3] = { 0, 0, 0 }, width[3] = { 0, 0, 0 };

    for (int c = 0; c < 3; c++) {
        while (!(masks[c] >> shift[c] & 1))
            shift[c]++;
        while (shift[c] + width[c] < 32 && (masks[c] >> (shift[c] + width[c]) & 1))
            width[c]++;
    }
    const auto level = [&width](int x, int y, int c) {
        const std::vector<field_level> levels = field_levels(width[c]);

        return levels[(size_t)(x + 2 * y + c + 1) % levels.size()];
    };

    s.info_size   = info_size;
    s.width       = W;
    s.height      = H;
    s.bit_count   = bits;
    s.compression = compression;
    for (int i = 0; i < 4; i++)
        s.masks[i] = masks[i];
    s.pixels = bmp_rows(W, H, bits, false, [&](int x, int y) {
        uint32_t v = masks[3];

        for (int c = 0; c < 3; c++)
            v |= level(x, y, c).value << shift[c];
        return v;
    });
    return good(name, s, [&](int x, int y) {
        return level(x, y, 0).level << 16 | level(x, y, 1).level << 8 | level(x, y, 2).level;
    }, variant);
}

// RLE24 data of a 5 x 3 image, bottom row first: a run of three and a run of two; five pixels
// given one by one, padded to 16 bits; one pixel, a delta two to the right, a run of two, end of image
static const uint32_t RLE24_A = 0x3C5A78, RLE24_B = 0x102030, RLE24_C = 0xC81E0A, RLE24_D = 0x0AF0FF;

static bytes rle24_image()
{
    bytes out;
    auto  colour = [&out](uint32_t c) {
        out.push_back((unsigned char)c);        // blue, green, red
        out.push_back((unsigned char)(c >> 8));
        out.push_back((unsigned char)(c >> 16));
    };

    out.push_back(3), colour(RLE24_A), out.push_back(2), colour(RLE24_B);
    out.push_back(0), out.push_back(0);
    out.push_back(0), out.push_back(W);
    for (int x = 0; x < W; x++)
        colour(true_colour(x, 1));
    out.push_back(0);                           // 15 bytes padded to 16
    out.push_back(0), out.push_back(0);
    out.push_back(1), colour(RLE24_C);
    out.push_back(0), out.push_back(2), out.push_back(2), out.push_back(0);
    out.push_back(2), colour(RLE24_D);
    out.push_back(0), out.push_back(1);
    return out;
}

static uint32_t rle24_rgb(int x, int y)
{
    static const uint32_t top[W] = { RLE24_C, 0, 0, RLE24_D, RLE24_D };

    return y == 0 ? top[x] : y == 1 ? true_colour(x, 1) : x < 3 ? RLE24_A : RLE24_B;
}

static bmp_fields rle24_fields(uint32_t info_size, int bits, const bytes &data, int width = W, int height = H)
{
    bmp_fields s;

    s.info_size   = info_size;
    s.width       = width;
    s.height      = height;
    s.bit_count   = bits;
    s.compression = 4;
    s.pixels      = data;
    return s;
}

std::vector<crafted_bmp> crafted_bmps()
{
    std::vector<crafted_bmp> set;

    // Files that load, each depth and header Allegro reads, and the variants it does not
    set.push_back(good("good_1bit", paletted(1, 2, false), paletted_rgb(2)));
    set.push_back(good("good_4bit_8_colours", paletted(4, 8, false), paletted_rgb(8)));
    set.push_back(good("good_8bit", paletted(8, 256, false), paletted_rgb(256)));
    set.push_back(good("good_16bit", sixteen_bit(false, false), [](int x, int y) { return EIGHT[pattern(x, y, 8)]; }));
    set.push_back(good("good_16bit_565", sixteen_bit(true, true), [](int x, int y) { return EIGHT[pattern(x, y, 8)]; }));
    set.push_back(good("good_16bit_555", sixteen_bit(true, false), [](int x, int y) { return EIGHT[pattern(x, y, 8)]; }));
    set.push_back(good("good_24bit", true_colour_spec(24, 40, false), true_colour));
    set.push_back(good("good_32bit", true_colour_spec(32, 40, false), true_colour));
    {
        bmp_fields s = true_colour_spec(32, 40, false);

        s.compression = 3;
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF;
        set.push_back(good("good_32bit_masks", s, true_colour));
    }
    {
        bmp_fields s = paletted(8, 256, false);

        s.info_size = 12;
        set.push_back(good("good_os2_8bit", s, paletted_rgb(256)));
        set.push_back(good("good_os2_24bit", true_colour_spec(24, 12, false), true_colour));
    }
    set.push_back(good("good_rle8", rle_spec(false, rle_image(false)), paletted_rgb(8)));
    set.push_back(good("good_rle4", rle_spec(true, rle_image(true)), paletted_rgb(8)));
    {
        // bottom row: two of colour 3, then a delta one right and one up; two of colour 5 to the
        // right edge; end of line; three pixels given one by one; end of image: the rest stays colour 0
        const bytes data = { 2, 3, 0, 2, 1, 1, 2, 5, 0, 0, 0, 3, 1, 2, 4, 0, 0, 1 };
        const int   index[H][W] = { { 1, 2, 4, 0, 0 }, { 0, 0, 0, 5, 5 }, { 3, 3, 0, 0, 0 } };

        set.push_back(good("good_rle8_delta", rle_spec(false, data),
                           [index](int x, int y) { return EIGHT[(3 * index[y][x]) % 8]; }));
    }
    {
        // ImageMagick's way: each row's last run carries on past the right edge to a multiple of
        // four pixels; those pixels are dropped
        bytes data;

        for (int y = H - 1; y >= 0; y--) {
            for (int x = 0; x < W - 1; x++) {
                data.push_back(1);
                data.push_back((unsigned char)pattern(x, y, 8));
            }
            data.push_back(4);                  // pixel W - 1 and three beyond the edge
            data.push_back((unsigned char)pattern(W - 1, y, 8));
            data.push_back(0);
            data.push_back(y == 0 ? 1 : 0);
        }
        set.push_back(good("good_rle8_padded_rows", rle_spec(false, data), paletted_rgb(8)));
    }
    set.push_back(good("variant_v4_24bit", true_colour_spec(24, 108, false), true_colour, true));
    set.push_back(good("variant_v5_24bit", true_colour_spec(24, 124, false), true_colour, true));
    {
        bmp_fields s = true_colour_spec(32, 124, false);

        s.compression = 3;
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF, s.masks[3] = 0xFF000000;
        set.push_back(good("variant_v5_32bit_alpha", s, true_colour, true));
    }
    set.push_back(good("variant_top_down_24bit", true_colour_spec(24, 40, true), true_colour, true));
    set.push_back(good("variant_top_down_8bit", paletted(8, 256, true), paletted_rgb(256), true));

    // Paletted greys: their heights are their palette's reds, exactly
    set.push_back(grey_file("greys_1bit", 1, { 1, 254 }, W, H, W));
    set.push_back(grey_file("greys_2bit", 2, { 3, 1, 100, 2 }, W, H, W));
    set.push_back(grey_file("greys_4bit", 4, { 1, 2, 3, 5, 7, 11, 100, 101, 102, 103, 127, 128, 129, 200, 253, 254 }, 8, 2, 8));
    {
        // all 256 greys, shuffled in the palette: pixel (x, y) of the first 16 columns and rows
        // holds grey (167 * (16y + x) + 13) % 256
        std::vector<uint32_t> all;

        for (uint32_t i = 0; i < 256; i++)
            all.push_back((167 * i + 13) % 256);
        set.push_back(grey_file("greys_8bit", 8, all, 17, 17, 16));
    }

    // Colour masks: any unbroken runs of bits, in any order; alpha ignored
    {
        const struct {
            const char *name;
            int         bits;
            uint32_t    info_size, compression;
            uint32_t    masks[4];               // red, green, blue, alpha
            bool        variant;
        } layouts[] = {
            { "masks_16bit_444",        16, 40,  3, { 0x0F00, 0x00F0, 0x000F, 0 },          false },
            { "masks_16bit_4444_alpha", 16, 124, 3, { 0x0F00, 0x00F0, 0x000F, 0xF000 },     false },
            { "masks_16bit_1555_alpha", 16, 40,  6, { 0x7C00, 0x03E0, 0x001F, 0x8000 },     false },
            { "masks_16bit_565_bgr",    16, 52,  3, { 0x001F, 0x07E0, 0xF800, 0 },          false },
            { "masks_16bit_664",        16, 56,  3, { 0xFC00, 0x03F0, 0x000F, 0 },          false },
            { "masks_32bit_bgr",        32, 40,  3, { 0x000000FF, 0x0000FF00, 0x00FF0000, 0 }, false },
            { "masks_32bit_rgba",       32, 108, 3, { 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF }, false },
            { "masks_32bit_10_10_10",   32, 124, 3, { 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000 }, true },
            { "masks_32bit_11_11_10",   32, 40,  3, { 0xFFE00000, 0x001FFC00, 0x000003FF, 0 }, false },
            { "masks_32bit_argb_alpha", 32, 40,  6, { 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000 }, false },
        };

        for (const auto &m : layouts)
            set.push_back(masked(m.name, m.bits, m.info_size, m.compression, m.masks, m.variant));
    }

    // OS/2 2.x: the full 64-byte header, its short forms, and RLE24
    set.push_back(good("os2_v2_24bit", true_colour_spec(24, 64, false), true_colour));
    {
        bmp_fields s = paletted(8, 256, false);

        s.info_size = 64;
        set.push_back(good("os2_v2_8bit", s, paletted_rgb(256)));
        s = paletted(4, 8, false);
        s.info_size = 24;                       // ends before the palette size: the palette runs to the pixels
        set.push_back(good("os2_v2_short_24_4bit", s, paletted_rgb(8)));
    }
    set.push_back(good("os2_v2_short_16_24bit", true_colour_spec(24, 16, false), true_colour));
    set.push_back(good("os2_v2_rle24", rle24_fields(64, 24, rle24_image()), rle24_rgb, true));
    set.push_back(good("os2_v2_40_rle24", rle24_fields(40, 24, rle24_image()), rle24_rgb));

    // Files refused, each with the one reason it must give
    const bytes good_24 = bmp_bytes(true_colour_spec(24, 40, false));

    set.push_back(broken("empty", {}, "the file is empty"));
    {
        const std::string text = "GIF89a: this is not a bitmap at all, just words";

        set.push_back(broken("garbage", bytes(text.begin(), text.end()),
                             "not a BMP file: it does not start with \"BM\""));
    }
    set.push_back(broken("cut_in_header", cut(good_24, 30), "file ends inside its BMP header, after 30 bytes"));
    set.push_back(broken("header_only", header_only(64, 64), "file ends after 0 of 64 rows"));
    {
        bmp_fields s;

        s.width  = 64;
        s.height = 64;
        s.pixels = bmp_rows(64, 12, 24, false, true_colour);
        set.push_back(broken("truncated_rows", bmp_bytes(s), "file ends after 12 of 64 rows"));
    }
    set.push_back(broken("zero_width", header_only(0, 4), "width 0: an image must be at least 1 pixel wide"));
    set.push_back(broken("zero_height", header_only(4, 0), "height 0: an image must be at least 1 pixel high"));
    set.push_back(broken("negative_width", header_only(-64, 4), "width -64 is negative: the header is damaged"));
    // 65536 * 65536 is 2^32: 0 in 32 bits
    set.push_back(broken("product_overflows", header_only(65536, 65536),
                         "65536x65536 has too many pixels: width x height must not pass 536870911",
                         "65536x65536 is larger than this OpenGL's largest texture, @MAX@"));
    set.push_back(broken("too_many_pixels", header_only(30000, 30000, 8),
                         "30000x30000 has too many pixels: width x height must not pass 536870911",
                         "30000x30000 is larger than this OpenGL's largest texture, @MAX@"));
    // 46341 * 46341 alone passes 2^31 - 1
    set.push_back(broken("too_wide_for_view", header_only(46341, 1),
                         "46341x1 is too large for the view: width*width + height*height must not pass 2147418622",
                         "46341x1 is larger than this OpenGL's largest texture, @MAX@"));
    set.push_back(broken("offset_past_end", small_24bit(100000),
                         "pixel data offset 100000 is past the end of the file (102 bytes)"));
    set.push_back(broken("offset_in_header", small_24bit(20),
                         "pixel data offset 20 points into the BMP header, which ends at byte 54"));
    {
        bmp_fields s = true_colour_spec(24, 40, false);

        s.bit_count = 3;
        set.push_back(broken("three_bits", bmp_bytes(s),
                             "3 bits per pixel is not a BMP depth this viewer reads (1, 2, 4, 8, 16, 24 or 32)"));
        s.bit_count   = 24;
        s.compression = 1;
        set.push_back(broken("rle8_at_24_bits", bmp_bytes(s),
                             "RLE8 compression needs 8 bits per pixel, but the header says 24"));
        s.compression = 3;
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF;
        set.push_back(broken("masks_at_24_bits", bmp_bytes(s),
                             "colour masks at 24 bits per pixel are not a valid BMP: only 16- and 32-bit images have them"));
        // a JPEG or PNG held whole: its header says 0 bits per pixel
        s.bit_count   = 0;
        s.compression = 4;
        set.push_back(broken("jpeg_inside", bmp_bytes(s),
                             "a BMP holding JPEG data is not supported: save the image as an uncompressed BMP"));
        s.compression = 5;
        s.info_size   = 124;
        set.push_back(broken("png_inside", bmp_bytes(s),
                             "a BMP holding PNG data is not supported: save the image as an uncompressed BMP"));
        s = true_colour_spec(24, 40, false);
        s.bit_count = 64;
        s.pixels.assign((size_t)W * 8 * H, 0);
        set.push_back(broken("bits_64", bmp_bytes(s),
                             "a 64-bit BMP (16-bit fixed-point channels) is not supported: save the image with 24 bits per pixel"));
    }
    {
        bmp_fields s = paletted(1, 2, false);

        s.info_size   = 64;
        s.compression = 3;
        set.push_back(broken("os2_huffman", bmp_bytes(s),
                             "an OS/2 BMP compressed with Huffman 1D coding is not supported: save the image as an uncompressed BMP"));
        s = true_colour_spec(24, 65, false);
        set.push_back(broken("info_header_65", bmp_bytes(s),
                             "a BMP info header of 65 bytes is not one this viewer reads: save the image as a Windows BMP"));
    }
    // Colour masks that are not a pixel's colours
    {
        const struct {
            const char *name;
            int         bits;
            uint32_t    masks[3];
            const char *reason;
        } masks[] = {
            { "mask_not_one_run", 16, { 0x7C01, 0x03E0, 0x001E },
              "the red colour mask 7C01 is not one unbroken run of bits" },
            { "mask_zero",        32, { 0xFF0000, 0x00FF00, 0 },
              "the blue colour mask is 0: the file gives no blue, its header is damaged" },
            { "masks_overlap",    32, { 0xFF0000, 0xFFFF00, 0x0000FF },
              "the red and green colour masks 00FF0000 and 00FFFF00 overlap" },
            { "mask_outside_pixel", 16, { 0x1F0000, 0x03E0, 0x001F },
              "the red colour mask 001F0000 has bits outside a pixel of 16 bits" },
        };

        for (const auto &m : masks) {
            bmp_fields s = true_colour_spec(m.bits, 40, false);

            s.compression = 3;
            for (int i = 0; i < 3; i++)
                s.masks[i] = m.masks[i];
            set.push_back(broken(m.name, bmp_bytes(s), m.reason));
        }
    }
    {
        bmp_fields s = paletted(8, 256, false);

        s.palette.clear();
        set.push_back(broken("palette_missing", bmp_bytes(s),
                             "the palette is missing: images of 8 bits per pixel need one"));
        s = paletted(8, 2, false);
        s.pixels = bmp_rows(W, H, 8, false, [](int x, int y) { return x == 3 && y == 0 ? 7u : 1u; });
        set.push_back(broken("colour_outside_palette", bmp_bytes(s),
                             "pixel (3, 0) uses colour 7, but the palette has only 2 colours"));
    }
    // RLE data that would send Allegro's decoder out of the image
    set.push_back(broken("rle8_past_top_row",
                         bmp_bytes(rle_spec(false, { 8, 1, 0, 0, 8, 2, 0, 0, 8, 3, 0, 1 }, 8, 2)),
                         "the RLE data go on past the top row of the 8x2 image"));
    set.push_back(broken("rle4_past_top_row",
                         bmp_bytes(rle_spec(true, { 0, 8, 0x12, 0x34, 0x56, 0x70, 0, 0, 8, 0x11, 0, 0,
                                                    0, 4, 0x12, 0x34, 0, 1 }, 8, 2)),
                         "the RLE data go on past the top row of the 8x2 image"));
    set.push_back(broken("rle8_delta_below", bmp_bytes(rle_spec(false, { 2, 1, 0, 2, 0, 10, 2, 1, 0, 1 }, 8, 4)),
                         "an RLE delta moves outside the 8x4 image"));
    set.push_back(broken("rle8_cut_short", bmp_bytes(rle_spec(false, { 8, 1, 0, 0, 8, 2 }, 8, 4)),
                         "the RLE data stop in row 2 (from the top) before the image's end mark: the file is cut short"));
    {
        bmp_fields s = rle_spec(false, rle_image(false));

        s.height = -H;
        set.push_back(broken("rle8_top_down", bmp_bytes(s),
                             "a top-down (negative height) RLE image is not a valid BMP: save it without compression"));
    }
    set.push_back(broken("rle24_at_8_bits", bmp_bytes(rle24_fields(64, 8, rle24_image())),
                         "RLE24 compression needs 24 bits per pixel, but the header says 8"));
    // a run of one, then a run cut inside its colour
    set.push_back(broken("rle24_cut_short", bmp_bytes(rle24_fields(64, 24, { 1, 10, 20, 30, 2, 40, 50 }, 4, 2)),
                         "the RLE data stop in row 1 (from the top) before the image's end mark: the file is cut short"));
    set.push_back(broken("rle24_past_top_row",
                         bmp_bytes(rle24_fields(64, 24, { 4, 1, 2, 3, 0, 0, 4, 4, 5, 6, 0, 0, 4, 7, 8, 9, 0, 1 }, 4, 2)),
                         "the RLE data go on past the top row of the 4x2 image"));
    return set;
}

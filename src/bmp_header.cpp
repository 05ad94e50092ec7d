// bmp_header.cpp -- BMP headers: the file header, every kind of info header, depth, compression,
// colour masks, palette and size limits, each checked as it is read, and the format told in words
#include "bmp_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>          // Required for: memset

// Compression codes of the info header; OS/2 2.x gives 3 and 4 meanings of its own
enum {
    CODE_RGB            = 0,
    CODE_RLE8           = 1,
    CODE_RLE4           = 2,
    CODE_BITFIELDS      = 3,    // OS/2 2.x: Huffman 1D
    CODE_JPEG           = 4,    // OS/2 2.x: RLE24
    CODE_PNG            = 5,
    CODE_ALPHABITFIELDS = 6,
};

static const char *const CHANNEL[3] = { "red", "green", "blue" };

bool bmp_refuse(std::string *reason, const char *format, ...)
{
    char    text[512];
    va_list args;

    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    *reason = text;
    return false;
}

static uint32_t get16(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t get32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A 32-bit field of the info header, or 0 where a short OS/2 2.x header ends before it
static uint32_t info_field(const unsigned char *info, uint32_t info_size, uint32_t at)
{
    return at + 4 <= info_size ? get32(info + at) : 0;
}

// The info header sizes read: OS/2 1.x (12), Windows (40; 52 and 56 with colour masks; V4 108;
// V5 124) and OS/2 2.x, whose header may stop after any field from 16 bytes up to its full 64
static bool info_size_known(uint32_t size, bool *os2)
{
    *os2 = size == 12 || (size >= 16 && size <= 64 && size != 40 && size != 52 && size != 56);
    return *os2 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

static int ones(uint32_t m)
{
    int n = 0;

    for (; m; m &= m - 1)
        n++;
    return n;
}

// Colour masks: red, green and blue each one unbroken run of bits inside the pixel, no two
// overlapping; the alpha mask is ignored, whatever it holds
static bool check_masks(const bmp_layout *l, std::string *reason)
{
    const int      bits   = l->bit_count;
    const uint32_t inside = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const int      digits = bits / 4;

    for (int c = 0; c < 3; c++) {
        const uint32_t m = l->masks[c];

        if (m == 0)
            return bmp_refuse(reason, "the %s colour mask is 0: the file gives no %s, its header is damaged",
                              CHANNEL[c], CHANNEL[c]);
        if (m & ~inside)
            return bmp_refuse(reason, "the %s colour mask %08X has bits outside a pixel of %d bits",
                              CHANNEL[c], (unsigned)m, bits);
        // adding the lowest bit of an unbroken run clears the whole run
        if (((m + (m & (~m + 1))) & m) != 0)
            return bmp_refuse(reason, "the %s colour mask %0*X is not one unbroken run of bits", CHANNEL[c],
                              digits, (unsigned)m);
    }
    for (int c = 0; c < 3; c++)
        for (int d = c + 1; d < 3; d++)
            if (l->masks[c] & l->masks[d])
                return bmp_refuse(reason, "the %s and %s colour masks %0*X and %0*X overlap", CHANNEL[c],
                                  CHANNEL[d], digits, (unsigned)l->masks[c], digits, (unsigned)l->masks[d]);
    return true;
}

// Depth, compression and colour masks: what the file holds, refused by name where it is not read
static bool check_format(bmp_layout *l, uint32_t compression, std::string *reason)
{
    const int bits = l->bit_count;

    // a JPEG or PNG held whole in a BMP has no depth of its own: its header says 0 bits
    if (!l->os2 && (compression == CODE_JPEG || compression == CODE_PNG))
        return bmp_refuse(reason, "a BMP holding %s data is not supported: save the image as an uncompressed BMP",
                          compression == CODE_JPEG ? "JPEG" : "PNG");
    if (l->os2 && compression == CODE_BITFIELDS)
        return bmp_refuse(reason, "an OS/2 BMP compressed with Huffman 1D coding is not supported: "
                                  "save the image as an uncompressed BMP");
    if (bits == 64)
        return bmp_refuse(reason, "a 64-bit BMP (16-bit fixed-point channels) is not supported: "
                                  "save the image with 24 bits per pixel");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return bmp_refuse(reason, "%d bits per pixel is not a BMP depth this viewer reads (1, 2, 4, 8, 16, 24 or 32)",
                          bits);

    switch (compression) {
    case CODE_RGB:
        l->coding = BMP_ROWS;
        break;
    case CODE_RLE8:
    case CODE_RLE4:
    case CODE_JPEG:                             // OS/2 2.x: RLE24, the only meaning left
        {
            const int need = compression == CODE_RLE8 ? 8 : compression == CODE_RLE4 ? 4 : 24;

            if (bits != need)
                return bmp_refuse(reason, "RLE%d compression needs %d bits per pixel, but the header says %d",
                                  need, need, bits);
            if (l->top_down)
                return bmp_refuse(reason, "a top-down (negative height) RLE image is not a valid BMP: "
                                          "save it without compression");
            l->coding = need == 8 ? BMP_RLE8 : need == 4 ? BMP_RLE4 : BMP_RLE24;
        }
        break;
    case CODE_BITFIELDS:
    case CODE_ALPHABITFIELDS:
        if (l->os2)
            return bmp_refuse(reason, "BMP compression type %u is not supported: "
                                      "save the image as an uncompressed BMP", (unsigned)compression);
        if (bits != 16 && bits != 32)
            return bmp_refuse(reason, "colour masks at %d bits per pixel are not a valid BMP: "
                                      "only 16- and 32-bit images have them", bits);
        if (!check_masks(l, reason))
            return false;
        l->coding = BMP_ROWS;
        break;
    default:
        return bmp_refuse(reason, "BMP compression type %u is not supported: save the image as an uncompressed BMP",
                          (unsigned)compression);
    }
    return true;
}

// Width and height against every image's limits and the given ones
// NOTE: the pixel count comes before the sum of squares, which only long thin images reach
static bool check_size(int width, long long height, const bmp_limits &limits, std::string *reason)
{
    if (limits.largest_side > 0 && (width > limits.largest_side || height > limits.largest_side))
        return bmp_refuse(reason, "%dx%lld is larger than this OpenGL's largest texture, %d",
                          width, height, limits.largest_side);
    if ((long long)width * height > BMP_MOST_PIXELS)
        return bmp_refuse(reason, "%dx%lld has too many pixels: width x height must not pass %lld",
                          width, height, BMP_MOST_PIXELS);
    if (limits.most_side_squares > 0 && (long long)width * width + height * height > limits.most_side_squares)
        return bmp_refuse(reason, "%dx%lld is too large for the view: width*width + height*height "
                                  "must not pass %lld", width, height, limits.most_side_squares);
    return true;
}

// Palette: what the header declares (0 for all), as far as the gap of room bytes before the
// pixel data holds it
static bool read_palette(const unsigned char *entry, uint64_t room, uint32_t entry_bytes, uint32_t declared,
                         bmp_layout *l, std::string *reason)
{
    const uint32_t most    = 1u << l->bit_count;
    uint64_t       entries = declared == 0 || declared > most ? most : declared;

    if (entries > room / entry_bytes)
        entries = room / entry_bytes;
    if (entries == 0)
        return bmp_refuse(reason, "the palette is missing: images of %d bits per pixel need one", l->bit_count);
    for (uint64_t i = 0; i < entries; i++, entry += entry_bytes) {
        l->palette[i][0] = entry[0];
        l->palette[i][1] = entry[1];
        l->palette[i][2] = entry[2];
    }
    l->colours = (int)entries;
    return true;
}

bool bmp_check_headers(const unsigned char *head, size_t head_size, uint64_t file_size,
                       const bmp_limits &limits, bmp_layout *l, std::string *reason)
{
    memset(l, 0, sizeof(*l));
    if (file_size == 0)
        return bmp_refuse(reason, "the file is empty");
    if (head_size < 2 || head[0] != 'B' || head[1] != 'M')
        return bmp_refuse(reason, "not a BMP file: it does not start with \"BM\"");
    if (head_size < 18)
        return bmp_refuse(reason, "file ends inside its BMP header, after %llu bytes", (unsigned long long)file_size);

    const uint32_t info_size = get32(head + 14);

    if (!info_size_known(info_size, &l->os2))
        return bmp_refuse(reason, "a BMP info header of %u bytes is not one this viewer reads: "
                                  "save the image as a Windows BMP", (unsigned)info_size);
    if (head_size < 14 + info_size)
        return bmp_refuse(reason, "file ends inside its BMP header, after %llu bytes", (unsigned long long)file_size);

    const unsigned char *info        = head + 14;
    long long            height      = 0;
    uint32_t             compression = CODE_RGB;
    uint32_t             colours     = 0;          // palette entries the header declares, 0 for all
    size_t               mask_bytes  = 0;          // colour masks after a 40-byte header

    l->info_size = (int)info_size;
    if (info_size == 12) {
        l->width     = (int)get16(info + 4);
        height       = get16(info + 6);
        l->bit_count = (int)get16(info + 10);
    } else {
        l->width     = (int32_t)get32(info + 4);
        height       = (int32_t)get32(info + 8);
        l->bit_count = (int)get16(info + 14);
        compression  = info_field(info, info_size, 16);
        colours      = info_field(info, info_size, 32);
    }
    // A 40-byte header is also an OS/2 2.x header cut after its Windows fields: Huffman 1D at one
    // bit and RLE24 at 24 bits mean nothing else there
    if (info_size == 40 && ((compression == CODE_BITFIELDS && l->bit_count == 1) ||
                            (compression == CODE_JPEG && l->bit_count == 24)))
        l->os2 = true;

    if (!l->os2 && (compression == CODE_BITFIELDS || compression == CODE_ALPHABITFIELDS)) {
        // the masks sit at byte 40 of the info header: inside it from 52 bytes up (alpha from 56
        // up), right after it when it has 40 bytes (alpha too with compression 6)
        int given = info_size >= 56 ? 4 : 3;

        if (info_size == 40) {
            given      = compression == CODE_BITFIELDS ? 3 : 4;
            mask_bytes = 4 * (size_t)given;
            if (head_size < 14 + info_size + mask_bytes)
                return bmp_refuse(reason, "file ends inside its BMP header, after %llu bytes",
                                  (unsigned long long)file_size);
        }
        for (int i = 0; i < given; i++)
            l->masks[i] = get32(info + 40 + 4 * i);
        l->own_masks = true;
    } else if (l->bit_count == 16) {
        l->masks[0] = 0x7C00, l->masks[1] = 0x03E0, l->masks[2] = 0x001F;
    } else if (l->bit_count == 32) {
        l->masks[0] = 0xFF0000, l->masks[1] = 0x00FF00, l->masks[2] = 0x0000FF;
    }

    if (l->width <= 0)
        return l->width == 0 ? bmp_refuse(reason, "width 0: an image must be at least 1 pixel wide")
                             : bmp_refuse(reason, "width %d is negative: the header is damaged", l->width);
    if (height == 0)
        return bmp_refuse(reason, "height 0: an image must be at least 1 pixel high");
    l->top_down = height < 0;
    if (height < 0)
        height = -height;

    if (!check_format(l, compression, reason) || !check_size(l->width, height, limits, reason))
        return false;
    l->height = (int)height;

    const uint64_t headers_end = 14 + info_size + mask_bytes;
    const uint64_t offset      = get32(head + 10);

    if (offset > file_size)
        return bmp_refuse(reason, "pixel data offset %llu is past the end of the file (%llu bytes)",
                          (unsigned long long)offset, (unsigned long long)file_size);
    if (offset < headers_end)
        return bmp_refuse(reason, "pixel data offset %llu points into the BMP header, which ends at byte %llu",
                          (unsigned long long)offset, (unsigned long long)headers_end);

    if (l->bit_count <= 8 &&
        !read_palette(head + headers_end, offset - headers_end, info_size == 12 ? 3 : 4, colours, l, reason))
        return false;

    const uint64_t pixels = (uint64_t)l->width * (uint64_t)l->height;

    l->pixel_offset = offset;
    l->row_bytes    = ((uint64_t)l->width * (uint64_t)l->bit_count + 31) / 32 * 4;
    // Runs of one pixel, the longest encoding, take two bytes a pixel (four in RLE24): twice that,
    // plus room for padded rows and marks, bounds what is read of any RLE file
    if (l->coding == BMP_RLE8 || l->coding == BMP_RLE4)
        l->pixel_bytes = 4 * (pixels + (uint64_t)l->height) + 64;
    else if (l->coding == BMP_RLE24)
        l->pixel_bytes = 8 * (pixels + (uint64_t)l->height) + 64;
    else
        l->pixel_bytes = l->row_bytes * (uint64_t)l->height;
    return true;
}

// "red 00FF0000": a mask with as many hex digits as the pixel has nibbles
static std::string mask_words(const bmp_layout &l, int c)
{
    char text[32];

    snprintf(text, sizeof(text), "%s %0*X", CHANNEL[c], l.bit_count / 4, (unsigned)l.masks[c]);
    return text;
}

std::string bmp_describe(const bmp_layout &l)
{
    char        text[200];
    std::string s;

    if (l.os2)
        snprintf(text, sizeof(text), "OS/2 %s BMP (%d-byte header), %d bits per pixel",
                 l.info_size == 12 ? "1.x" : "2.x", l.info_size, l.bit_count);
    else
        snprintf(text, sizeof(text), "Windows BMP (%d-byte header), %d bits per pixel", l.info_size, l.bit_count);
    s = text;

    if (l.bit_count <= 8) {
        snprintf(text, sizeof(text), " with a palette of %d colours", l.colours);
        s += text;
    } else if (l.bit_count != 24) {
        snprintf(text, sizeof(text), ", %d-%d-%d", ones(l.masks[0]), ones(l.masks[1]), ones(l.masks[2]));
        s += text;
        if (l.own_masks) {
            s += " colour masks (" + mask_words(l, 0) + ", " + mask_words(l, 1) + ", " + mask_words(l, 2) + ")";
            if (l.masks[3])
                s += ", alpha ignored";
        }
    }
    if (l.coding != BMP_ROWS)
        s += l.coding == BMP_RLE8 ? ", RLE8-compressed" : l.coding == BMP_RLE4 ? ", RLE4-compressed"
                                                                                 : ", RLE24-compressed";
    if (l.top_down)
        s += ", rows stored top row first";
    return s;
}

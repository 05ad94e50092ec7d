// bmp_decode.cpp -- BMP pixel data: checked to the last row or run, then decoded row by row to
// the file's exact colours, at every depth, with any colour masks and every RLE kind
#include "bmp_check.h"

#include <cstring>          // Required for: memcpy
#include <new>              // Required for: std::bad_alloc

static uint32_t get16(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t get32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Row of the image, counted from the top, that row r of the pixel data holds; and the other way
// round, as the mapping is its own inverse
static long long image_row(const bmp_layout *l, long long r)
{
    return l->top_down ? r : l->height - 1 - r;
}

// Palette index of pixel x of an uncompressed row of 1, 2, 4 or 8 bits; the leftmost pixel
// sits in the highest bits of its byte
static int index_at(const unsigned char *row, int bits, int x)
{
    const uint64_t bit = (uint64_t)x * (uint64_t)bits;

    return row[bit / 8] >> (8 - bits - (int)(bit % 8)) & ((1 << bits) - 1);
}

static bool refuse_colour(std::string *reason, long long x, long long y, int index, int colours)
{
    return bmp_refuse(reason, "pixel (%lld, %lld) uses colour %d, but the palette has only %d colours",
                      x, y, index, colours);
}

static bool check_rows(const unsigned char *pixels, uint64_t available, bmp_layout *l, std::string *reason)
{
    const uint64_t rows = available / l->row_bytes;

    if (rows < (uint64_t)l->height)
        return bmp_refuse(reason, "file ends after %llu of %d rows", (unsigned long long)rows, l->height);

    if (l->bit_count <= 8 && l->colours < (1 << l->bit_count)) {
        for (long long r = 0; r < l->height; r++) {
            const unsigned char *row = pixels + (uint64_t)r * l->row_bytes;

            for (int x = 0; x < l->width; x++) {
                const int index = index_at(row, l->bit_count, x);

                if (index >= l->colours)
                    return refuse_colour(reason, x, image_row(l, r), index, l->colours);
            }
        }
    }
    l->data_bytes = l->pixel_bytes;
    return true;
}

static bool refuse_cut_short(std::string *reason, long long line)
{
    return bmp_refuse(reason, "the RLE data stop in row %lld (from the top) before the image's end mark: "
                              "the file is cut short", line);
}

// Walk RLE data from the bottom row up, proving that every delta stays in the image, every
// index is in the palette and the data last until the end mark or the top row; with out,
// also expand them into plain rows, bottom row first, out_row bytes apart: 8-bit palette
// indexes, or blue, green and red for RLE24
// NOTE: pixels a run carries past the right edge are dropped, as ImageMagick pads its rows so;
// pixels a run never reaches keep index 0, or black in RLE24
static bool walk_rle(const unsigned char *s, uint64_t n, bmp_layout *l, std::string *reason,
                     unsigned char *out, uint64_t out_row)
{
    const bool      rle4  = l->coding == BMP_RLE4;
    const bool      rle24 = l->coding == BMP_RLE24;
    const long long w     = l->width;
    long long       line  = l->height - 1;      // row being decoded, 0 = top
    long long       x     = 0;
    uint64_t        p     = 0;

    // One pixel, a palette index or the three bytes of a colour: inside the image an index must
    // be in the palette; past the right edge the pixel is dropped
    auto put = [&](long long at, int index, const unsigned char *bgr) {
        if (at >= w)
            return true;
        if (!rle24 && index >= l->colours)
            return refuse_colour(reason, at, line, index, l->colours);
        if (out) {
            unsigned char *to = out + (uint64_t)(l->height - 1 - line) * out_row;

            if (rle24)
                memcpy(to + 3 * (uint64_t)at, bgr, 3);
            else
                to[at] = (unsigned char)index;
        }
        return true;
    };

    for (;;) {
        if (line < 0) {
            // every row is done: only the end mark may follow
            if (n - p >= 2 && !(s[p] == 0 && s[p + 1] == 1))
                return bmp_refuse(reason, "the RLE data go on past the top row of the %dx%d image",
                                  l->width, l->height);
            break;
        }
        if (n - p < 2)
            return refuse_cut_short(reason, line);

        const int count = s[p];

        if (count > 0) {                        // a run of count pixels of one value
            const unsigned char *v = s + p + 1;

            if (rle24 && n - p < 4)
                return refuse_cut_short(reason, line);
            for (int j = 0; j < count; j++)
                if (!put(x + j, rle4 ? (j % 2 == 0 ? v[0] >> 4 : v[0] & 15) : v[0], v))
                    return false;
            x += count;
            p += rle24 ? 4 : 2;
            continue;
        }

        const int val = s[p + 1];

        p += 2;
        if (val == 0) {                         // end of line
            x = 0;
            line--;
        } else if (val == 1) {                  // end of image
            break;
        } else if (val == 2) {                  // delta: right and up
            if (n - p < 2)
                return refuse_cut_short(reason, line);
            x += s[p];
            line -= s[p + 1];
            p += 2;
            if (x > w || line < 0)
                return bmp_refuse(reason, "an RLE delta moves outside the %dx%d image", l->width, l->height);
        } else {                                // val pixels given one by one, padded to 16 bits
            const uint64_t bytes = rle24 ? (uint64_t)(3 * val + 1) / 2 * 2
                                 : rle4  ? (uint64_t)(val + 3) / 4 * 2
                                         : (uint64_t)(val + 1) / 2 * 2;
            const unsigned char *v = s + p;

            if (n - p < bytes)
                return refuse_cut_short(reason, line);
            for (int j = 0; j < val; j++)
                if (!put(x + j, rle24 ? 0 : rle4 ? (j % 2 == 0 ? v[j / 2] >> 4 : v[j / 2] & 15) : v[j],
                         rle24 ? v + 3 * j : v))
                    return false;
            x += val;
            p += bytes;
        }
    }
    l->data_bytes = p;
    return true;
}

bool bmp_check_pixels(const unsigned char *pixels, uint64_t available, bmp_layout *l, std::string *reason)
{
    if (available > l->pixel_bytes)
        available = l->pixel_bytes;
    if (l->coding != BMP_ROWS)
        return walk_rle(pixels, available, l, reason, nullptr, 0);
    return check_rows(pixels, available, l, reason);
}

// A field of n bits on 0..255 by bit replication: the field's bits are written out again and
// again from the top until there are 8 or more, and the top 8 are kept (5 bits abcde give
// abcdeabc). A field's lowest and highest values become 0 and 255, an 8-bit field stays as it
// is, 5- and 6-bit fields give the very levels of Allegro's own tables (so a 16-bit file shows
// the same heights on 16- and 24-bit displays), and a wider field keeps its top 8 bits.
static unsigned char widen_field(uint32_t v, int n)
{
    uint64_t filled = v;
    int      have   = n;

    while (have < 8) {
        filled = filled << n | v;
        have += n;
    }
    return (unsigned char)(filled >> (have - 8));
}

bool bmp_start_decoding(const unsigned char *pixels, const bmp_layout &layout, bmp_decoder *d)
{
    d->layout = layout;
    d->rows   = pixels;

    // RLE data are expanded whole: their runs and deltas reach any pixel from the bottom row up
    if (layout.coding != BMP_ROWS) {
        bmp_layout &plain = d->layout;
        std::string reason;

        plain.bit_count = layout.coding == BMP_RLE24 ? 24 : 8;
        plain.coding    = BMP_ROWS;
        plain.row_bytes = ((uint64_t)layout.width * (uint64_t)plain.bit_count / 8 + 3) / 4 * 4;
        try {
            d->expanded.assign((size_t)(plain.row_bytes * (uint64_t)layout.height), 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
        bmp_layout walked = layout;

        if (!walk_rle(pixels, layout.data_bytes, &walked, &reason, d->expanded.data(), plain.row_bytes))
            return false;
        d->rows = d->expanded.data();
    }

    for (int c = 0; c < 3; c++) {
        const uint32_t m = d->layout.masks[c];

        d->shift[c] = 0;
        d->bits[c]  = 0;
        for (uint32_t rest = m; rest && !(rest & 1); rest >>= 1)
            d->shift[c]++;
        for (uint32_t rest = m >> d->shift[c]; rest & 1; rest >>= 1)
            d->bits[c]++;
        for (uint32_t v = 0; d->bits[c] > 0 && d->bits[c] <= 8 && v < (1u << d->bits[c]); v++)
            d->widen[c][v] = widen_field(v, d->bits[c]);
    }
    return true;
}

// Red, green or blue of a 16- or 32-bit pixel on 0..255
static unsigned char field(const bmp_decoder &d, int c, uint32_t pixel)
{
    const uint32_t v = pixel >> d.shift[c];

    if (d.bits[c] <= 8)
        return d.widen[c][v & ((1u << d.bits[c]) - 1)];
    return (unsigned char)(v >> (d.bits[c] - 8) & 0xFF);
}

void bmp_decode_row(const bmp_decoder &d, int y, unsigned char *bgr)
{
    const bmp_layout    &l   = d.layout;
    const unsigned char *row = d.rows + (uint64_t)image_row(&l, y) * l.row_bytes;

    switch (l.bit_count) {
    case 24:
        memcpy(bgr, row, (size_t)l.width * 3);
        break;
    case 16:
    case 32:
        for (int x = 0; x < l.width; x++, bgr += 3) {
            const uint32_t pixel = l.bit_count == 16 ? get16(row + 2 * (size_t)x) : get32(row + 4 * (size_t)x);

            bgr[0] = field(d, 2, pixel);
            bgr[1] = field(d, 1, pixel);
            bgr[2] = field(d, 0, pixel);
        }
        break;
    default:
        for (int x = 0; x < l.width; x++, bgr += 3)
            memcpy(bgr, l.palette[index_at(row, l.bit_count, x)], 3);
    }
}

// bmp_load.cpp -- the hand-off to Allegro: a checked image, decoded row by row as Allegro's loader
// asks for it, read as a plain 24-bit BMP from memory
// NOTE: Allegro's loader trusts its file, and keeps palette colours in 6 bits. Given only a
// 24-bit copy (40-byte header, bottom-up rows) of the decoded colours, it holds them exactly at
// 24 and 32 bits, and at 15 and 16 bits converts them as it does any 24-bit file.
#include "bmp_check.h"

#include <cstring>          // Required for: memcpy
#include <new>              // Required for: std::bad_alloc

static const int PLAIN_HEAD = 54;               // file header and a 40-byte info header

// The plain copy Allegro reads: a made header, then the decoded rows, bottom row first
struct plain_copy {
    unsigned char              head[PLAIN_HEAD];
    const bmp_decoder         *decoder;
    uint64_t                   row_bytes;       // 3 * width, padded to 4 bytes
    uint64_t                   size;            // of the whole copy
    uint64_t                   at;              // read position in the copy
    std::vector<unsigned char> row;             // the row decoded last, its padding 0
    long long                  row_held;        // which one, 0 the bottom row; -1 for none yet
};

static void put16(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

static void put32(unsigned char *p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

static void plain_header(plain_copy *f, int width, int height)
{
    unsigned char *h = f->head;

    memset(h, 0, PLAIN_HEAD);
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, (uint32_t)f->size);
    put32(h + 10, PLAIN_HEAD);                  // pixel data offset
    put32(h + 14, 40);
    put32(h + 18, (uint32_t)width);
    put32(h + 22, (uint32_t)height);            // positive: bottom-up rows
    put16(h + 26, 1);                           // planes
    put16(h + 28, 24);
    put32(h + 34, (uint32_t)(f->size - PLAIN_HEAD));
    put32(h + 38, 2835);                        // 72 dpi
    put32(h + 42, 2835);
}

// Copy up to n bytes of the plain copy from its read position
static long plain_read(plain_copy *f, unsigned char *out, long n)
{
    long done = 0;

    while (done < n && f->at < f->size) {
        if (f->at < PLAIN_HEAD) {
            out[done++] = f->head[f->at++];
            continue;
        }
        const uint64_t  q = f->at - PLAIN_HEAD;
        const long long r = (long long)(q / f->row_bytes);
        const uint64_t  c = q % f->row_bytes;

        if (f->row_held != r) {
            bmp_decode_row(*f->decoder, f->decoder->layout.height - 1 - (int)r, f->row.data());
            f->row_held = r;
        }
        uint64_t span = f->row_bytes - c;

        if (span > (uint64_t)(n - done))
            span = (uint64_t)(n - done);
        memcpy(out + done, f->row.data() + c, span);
        done += (long)span;
        f->at += span;
    }
    return done;
}

static int plain_fclose(void *)
{
    return 0;
}

static int plain_getc(void *userdata)
{
    unsigned char c = 0;

    return plain_read((plain_copy *)userdata, &c, 1) == 1 ? c : EOF;
}

static int plain_ungetc(int c, void *userdata)
{
    plain_copy *f = (plain_copy *)userdata;

    if (f->at == 0)
        return EOF;
    f->at--;
    return c;
}

static long plain_fread(void *p, long n, void *userdata)
{
    return plain_read((plain_copy *)userdata, (unsigned char *)p, n);
}

static int plain_putc(int, void *)
{
    return EOF;
}

static long plain_fwrite(const void *, long, void *)
{
    return 0;
}

static int plain_fseek(void *userdata, int offset)
{
    plain_copy *f = (plain_copy *)userdata;

    if (offset < 0)
        return -1;
    f->at += (uint64_t)offset;
    return 0;
}

static int plain_feof(void *userdata)
{
    const plain_copy *f = (const plain_copy *)userdata;

    return f->at >= f->size;
}

static int plain_ferror(void *)
{
    return 0;
}

static const PACKFILE_VTABLE PLAIN_COPY_VTABLE = {
    plain_fclose, plain_getc, plain_ungetc, plain_fread, plain_putc, plain_fwrite,
    plain_fseek, plain_feof, plain_ferror,
};

BITMAP *bmp_load_checked(const unsigned char *pixels, const bmp_layout &layout)
{
    bmp_decoder decoder;

    if (!bmp_start_decoding(pixels, layout, &decoder))
        return nullptr;

    plain_copy copy;

    copy.decoder   = &decoder;
    copy.row_bytes = ((uint64_t)layout.width * 3 + 3) / 4 * 4;
    copy.size      = PLAIN_HEAD + copy.row_bytes * (uint64_t)layout.height;
    copy.at        = 0;
    copy.row_held  = -1;
    try {
        copy.row.assign((size_t)copy.row_bytes, 0);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    plain_header(&copy, layout.width, layout.height);

    PACKFILE *f = pack_fopen_vtable(&PLAIN_COPY_VTABLE, &copy);

    if (!f)
        return nullptr;

    BITMAP *image = load_bmp_pf(f, nullptr);

    pack_fclose(f);
    return image;
}

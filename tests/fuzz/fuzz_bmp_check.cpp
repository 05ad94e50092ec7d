// fuzz_bmp_check.cpp -- the BMP checks on arbitrary bytes; a file they accept is decoded (every
// depth, colour masks and RLE kind) and goes on to Allegro's loader through the plain 24-bit
// copy, which must then load it whole, with the decoded colours at 24 and 32 bits, without
// touching memory it does not own (the sanitizers watch every byte)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_check.h"

// Small enough that an accepted RLE header cannot make the loader take gigabytes
static const bmp_limits FUZZ_LIMITS = { 2048, 2147483647LL - 65025 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = false;

    if (!started) {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
            abort();
        started = true;
    }

    // The bytes are copied so that a read one past them is caught
    const std::vector<unsigned char> file(data, data + size);
    bmp_layout                       layout;
    std::string                      reason;

    if (!bmp_check(file.data(), file.size(), FUZZ_LIMITS, &layout, &reason)) {
        if (reason.empty())
            abort();                            // every refusal says why
        return 0;
    }

    if (bmp_describe(layout).empty())
        abort();

    // The display depths the viewer meets, chosen by the input
    static const int DEPTHS[3] = { 16, 24, 32 };
    const int        depth     = DEPTHS[size % 3];

    set_color_depth(depth);

    BITMAP *image = bmp_load_checked(file.data() + layout.pixel_offset, layout);

    if (!image || image->w != layout.width || image->h != layout.height) {
        fprintf(stderr, "accepted %dx%d, Allegro loaded %s\n", layout.width, layout.height,
                image ? "another size" : "nothing");
        abort();
    }

    // At 24 and 32 bits Allegro holds exactly the colours the decoder gives, row by row
    bmp_decoder decoder;

    if (depth != 16 && (long long)layout.width * layout.height <= 65536 &&
        bmp_start_decoding(file.data() + layout.pixel_offset, layout, &decoder)) {
        std::vector<unsigned char> bgr((size_t)layout.width * 3);

        for (int y = 0; y < layout.height; y++) {
            bmp_decode_row(decoder, y, bgr.data());
            for (int x = 0; x < layout.width; x++) {
                const int p = getpixel(image, x, y);

                if (getb_depth(depth, p) != bgr[3 * x] || getg_depth(depth, p) != bgr[3 * x + 1] ||
                    getr_depth(depth, p) != bgr[3 * x + 2]) {
                    fprintf(stderr, "pixel (%d, %d) at %d bits is not the decoded colour\n", x, y, depth);
                    abort();
                }
            }
        }
    }
    destroy_bitmap(image);
    return 0;
}

// bmp_file.cpp -- whole image files: checked in memory, or read from disk and loaded; only a
// regular file is opened, without waiting, and only the bytes its image can need are read
#include "bmp_check.h"

#include <cerrno>
#include <new>              // Required for: std::bad_alloc

#include "files.h"

bool bmp_check(const unsigned char *data, size_t size, const bmp_limits &limits, bmp_layout *l,
               std::string *reason)
{
    const size_t head_size = size < BMP_HEAD_BYTES ? size : BMP_HEAD_BYTES;

    if (!bmp_check_headers(data, head_size, size, limits, l, reason))
        return false;
    return bmp_check_pixels(data + l->pixel_offset, size - l->pixel_offset, l, reason);
}

static bool refuse_unreadable(std::string *reason, int error)
{
    return bmp_refuse(reason, "%s", unreadable_reason(error).c_str());
}

// Read, check and load an open file
static BITMAP *load_file(const regular_file &f, const bmp_limits &limits, std::string *reason, bmp_layout *layout)
{
    unsigned char head[BMP_HEAD_BYTES];
    const size_t  head_size = f.size < BMP_HEAD_BYTES ? (size_t)f.size : BMP_HEAD_BYTES;

    if (!read_regular(f, 0, head, head_size)) {
        refuse_unreadable(reason, errno);
        return nullptr;
    }
    if (!bmp_check_headers(head, head_size, f.size, limits, layout, reason))
        return nullptr;

    // Only the pixel data are read, never more than an image of this size can need
    uint64_t available = f.size - layout->pixel_offset;

    if (available > layout->pixel_bytes)
        available = layout->pixel_bytes;

    std::vector<unsigned char> pixels;

    try {
        pixels.resize((size_t)available);
    } catch (const std::bad_alloc &) {
        bmp_refuse(reason, "not enough memory to read its %llu bytes of pixel data", (unsigned long long)available);
        return nullptr;
    }
    if (!read_regular(f, layout->pixel_offset, pixels.data(), available)) {
        refuse_unreadable(reason, errno);
        return nullptr;
    }
    if (!bmp_check_pixels(pixels.data(), available, layout, reason))
        return nullptr;

    BITMAP *image = bmp_load_checked(pixels.data(), *layout);

    if (!image)
        bmp_refuse(reason, "not enough memory to load this %dx%d image", layout->width, layout->height);
    return image;
}

BITMAP *load_checked_bmp(const char *path, const bmp_limits &limits, std::string *reason, bmp_layout *layout,
                         bool *missing, bool within_working_folder)
{
    bmp_layout         own;
    regular_file       f       = { -1, 0, 0, 0 };
    const regular_open outcome = open_regular(path, &f, reason, within_working_folder);

    if (missing)
        *missing = outcome == REGULAR_MISSING;
    if (outcome != REGULAR_OPENED)
        return nullptr;

    BITMAP *image = load_file(f, limits, reason, layout ? layout : &own);

    close_regular(f);
    return image;
}

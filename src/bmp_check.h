// bmp_check.h -- the image code: BMP headers checked, pixel data checked and decoded to exact
// colours, and the decoded image handed to Allegro's loader as a plain 24-bit copy
// NOTE: the caller passes the limits an image must keep; nothing here knows why they hold
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <allegro.h>

// Most bytes of a file the header checks read: file header, largest info header, four colour
// masks and a palette of 256 entries
static const size_t BMP_HEAD_BYTES = 14 + 124 + 16 + 256 * 4;

// Largest width x height of any image: Allegro sizes a bitmap as width*height*4 + 1 in an int
static const long long BMP_MOST_PIXELS = (2147483647LL - 1) / 4;

// What a given image may be beyond the limits every image has
struct bmp_limits {
    int       largest_side;         // widest or highest side; 0 for no limit of its own
    long long most_side_squares;    // largest width*width + height*height; 0 for no limit of its own
};

// How the pixel data are stored
enum bmp_coding {
    BMP_ROWS,                       // uncompressed rows, each padded to 4 bytes
    BMP_RLE8,                       // run lengths of 8-bit palette indexes
    BMP_RLE4,                       // run lengths of 4-bit palette indexes
    BMP_RLE24,                      // run lengths of 24-bit colours (OS/2 2.x)
};

// What the checks learnt of a file: enough to decode every pixel
struct bmp_layout {
    int           info_size;        // bytes of the info header
    bool          os2;              // an OS/2 header: 1.x (12 bytes) or 2.x
    int           width;
    int           height;           // rows, always positive
    bool          top_down;         // rows stored top row first (negative height in the file)
    int           bit_count;        // 1, 2, 4, 8, 16, 24 or 32
    bmp_coding    coding;
    uint32_t      masks[4];         // red, green, blue, alpha (ignored) at 16 and 32 bits: the
                                    // file's own, or the default 5-5-5 and 8-8-8 layouts
    bool          own_masks;        // the file gives its colour masks
    int           colours;          // palette entries the file holds, at most 256
    unsigned char palette[256][4];  // blue, green, red, 0
    uint64_t      pixel_offset;     // where the pixel data start in the file
    uint64_t      pixel_bytes;      // pixel data to read: every row, or the most RLE data an image this size can take
    uint64_t      row_bytes;        // one uncompressed row as stored, padded to 4 bytes
    uint64_t      data_bytes;       // pixel data the decoder reads, known once the pixels are checked
};

// Header parsing and checks (bmp_header.cpp)

// Check the headers: head holds the first min(file_size, BMP_HEAD_BYTES) bytes of a file of
// file_size bytes. False with the reason a person can act on when the file cannot be used.
bool bmp_check_headers(const unsigned char *head, size_t head_size, uint64_t file_size,
                       const bmp_limits &limits, bmp_layout *layout, std::string *reason);

// The file's format in words: header, depth, palette or colour masks, compression
std::string bmp_describe(const bmp_layout &layout);

// Pixel checks and decoding (bmp_decode.cpp)

// Check the pixel data, which start at layout->pixel_offset: pixels holds the first
// available bytes of them, at most layout->pixel_bytes. Walks RLE data to their end.
bool bmp_check_pixels(const unsigned char *pixels, uint64_t available, bmp_layout *layout,
                      std::string *reason);

// Checked pixel data made ready to decode row by row, in any order
struct bmp_decoder {
    bmp_layout                 layout;          // of rows: RLE data come expanded into plain rows
    const unsigned char       *rows;            // layout.height rows of layout.row_bytes each
    std::vector<unsigned char> expanded;        // the rows of expanded RLE data
    int                        shift[3];        // colour masks: lowest bit of the red, green and blue fields
    int                        bits[3];         // and their widths
    unsigned char              widen[3][256];   // fields of 8 bits or fewer on 0..255
};

// Start decoding checked pixel data (layout.data_bytes of them); false when memory runs out
bool bmp_start_decoding(const unsigned char *pixels, const bmp_layout &layout, bmp_decoder *decoder);

// Image row y, 0 the top, as width pixels of blue, green, red
void bmp_decode_row(const bmp_decoder &decoder, int y, unsigned char *bgr);

// The hand-off to Allegro (bmp_load.cpp)

// Hand Allegro's BMP loader a plain 24-bit copy of a checked image; null only when memory runs out
// NOTE: the image comes at Allegro's colour depth for loads, as a 24-bit file of the same colours would
BITMAP *bmp_load_checked(const unsigned char *pixels, const bmp_layout &layout);

// Whole files (bmp_file.cpp)

// Both checks on a whole file held in memory
bool bmp_check(const unsigned char *data, size_t size, const bmp_limits &limits, bmp_layout *layout,
               std::string *reason);

// Read, check and load one BMP file; null with the reason when it cannot be used. Only a regular
// file is opened, without waiting, and only the bytes its image can need are read.
// layout, when given, receives what the checks learnt of a file that loads; missing, when given,
// whether the file was refused because there is no file of that name. With within_working_folder
// (a file of the track folder the viewer was started in), a file that a symbolic link puts
// outside that folder is refused.
BITMAP *load_checked_bmp(const char *path, const bmp_limits &limits, std::string *reason,
                         bmp_layout *layout = nullptr, bool *missing = nullptr, bool within_working_folder = false);

// Shared by the files of the image code: set the reason and answer false
bool bmp_refuse(std::string *reason, const char *format, ...)
#if defined(__GNUC__) && !defined(_WIN32)     // MinGW's printf checks know no %llu
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// test_bmp_check.cpp -- the image code: each crafted file refused with its reason, or loaded
// whole, the right way up and with its exact colours at every display depth, from memory and
// from a file; the size limits; paths that are not regular files
#include <chrono>
#include <cstdio>
#include <cstdlib>          // Required for: mkdtemp, atexit
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>       // Required for: mkfifo
#include <unistd.h>

#include <gtest/gtest.h>

#include "allegro_test.h"
#include "bmp_check.h"
#include "bmp_writer.h"
#include "image_limits.h"

static const int LARGEST_TEXTURE = 16384;       // Mesa's llvmpipe

static std::string with_largest_texture(std::string text)
{
    const size_t at = text.find("@MAX@");

    if (at != std::string::npos)
        text.replace(at, 5, std::to_string(LARGEST_TEXTURE));
    return text;
}

static std::string temp_folder_path;

static void remove_temp_folder()
{
    std::error_code ignored;

    std::filesystem::remove_all(temp_folder_path, ignored);
}

// A folder of this test process's own, removed when the process ends: tests run in parallel
static const std::string &temp_folder()
{
    if (temp_folder_path.empty()) {
        std::string pattern = ::testing::TempDir() + "trackview_bmp_check.XXXXXX";

        if (!mkdtemp(&pattern[0])) {
            perror(pattern.c_str());
            abort();
        }
        temp_folder_path = pattern;
        atexit(remove_temp_folder);
    }
    return temp_folder_path;
}

static std::string write_file(const std::string &name, const bytes &file)
{
    const std::string path = temp_folder() + "/" + name + ".bmp";
    FILE             *f    = fopen(path.c_str(), "wb");

    EXPECT_TRUE(f && fwrite(file.data(), 1, file.size(), f) == file.size() && fclose(f) == 0) << path;
    return path;
}

static const std::vector<crafted_bmp> &crafted_set()
{
    static const std::vector<crafted_bmp> set = crafted_bmps();

    return set;
}

// The crafted file of that name, or null: callers assert that it is there
static const crafted_bmp *crafted(const std::string &name)
{
    for (const crafted_bmp &c : crafted_set())
        if (c.name == name)
            return &c;
    return nullptr;
}

static std::vector<crafted_bmp> refused_files()
{
    std::vector<crafted_bmp> out;

    for (const crafted_bmp &c : crafted_set())
        if (!c.as_heightmap.empty())
            out.push_back(c);
    return out;
}

// Name the file in test output rather than dump its bytes
void PrintTo(const crafted_bmp &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedFile : public ::testing::TestWithParam<crafted_bmp> {
protected:
    void SetUp() override
    {
        start_allegro_without_display();
        set_color_depth(32);
    }
};

TEST_P(RefusedFile, IsRefusedWithItsReason)
{
    const crafted_bmp &c    = GetParam();
    const std::string  path = write_file(c.name, c.file);
    const struct { const char *role; bmp_limits limits; std::string want; } roles[] = {
        { "heightmap", heightmap_limits(),              c.as_heightmap },
        { "texture",   texture_limits(LARGEST_TEXTURE), with_largest_texture(c.as_texture) },
    };

    for (const auto &r : roles) {
        bmp_layout  layout;
        std::string in_memory, from_file;

        EXPECT_FALSE(bmp_check(c.file.data(), c.file.size(), r.limits, &layout, &in_memory)) << r.role;
        EXPECT_EQ(in_memory, r.want) << r.role;
        EXPECT_EQ(load_checked_bmp(path.c_str(), r.limits, &from_file), nullptr) << r.role;
        EXPECT_EQ(from_file, r.want) << r.role;
    }
}

INSTANTIATE_TEST_SUITE_P(Set, RefusedFile, ::testing::ValuesIn(refused_files()),
    [](const ::testing::TestParamInfo<crafted_bmp> &info) { return info.param.name; });

// A file that loads and a display depth
struct good_case {
    crafted_bmp file;
    int         depth;
};

void PrintTo(const good_case &c, std::ostream *os)
{
    *os << c.file.name << " at " << c.depth << " bits";
}

// Every file that loads, at the display depths the viewer meets: 24 and 32 bits keep colours
// exactly, 15 and 16 bits keep 5 bits of each (6 of green at 16)
static std::vector<good_case> good_cases()
{
    std::vector<good_case> out;

    for (const crafted_bmp &c : crafted_set())
        if (c.as_heightmap.empty())
            for (int depth : { 32, 24, 16, 15 })
                out.push_back(good_case{ c, depth });
    return out;
}

class GoodFile : public ::testing::TestWithParam<good_case> {
protected:
    void SetUp() override
    {
        start_allegro_without_display();
        set_color_depth(GetParam().depth);      // images come converted to it, as to the display's
    }

    void TearDown() override
    {
        set_color_depth(32);
    }
};

// Colours at 24 and 32 bits are the file's own; at 15 and 16 bits they are what Allegro makes
// of a plain 24-bit file of the same colours
TEST_P(GoodFile, LoadsWithItsColours)
{
    const crafted_bmp &c     = GetParam().file;
    const int          depth = GetParam().depth;
    bmp_layout         layout;
    std::string        reason;

    EXPECT_TRUE(bmp_check(c.file.data(), c.file.size(), heightmap_limits(), &layout, &reason)) << reason;

    BITMAP *image = load_checked_bmp(write_file(c.name, c.file).c_str(), texture_limits(LARGEST_TEXTURE), &reason);

    ASSERT_NE(image, nullptr) << reason;
    EXPECT_EQ(bitmap_color_depth(image), depth);
    ASSERT_EQ(image->w, c.width);
    ASSERT_EQ(image->h, c.height);

    BITMAP *plain = nullptr;

    if (depth < 24) {
        bmp_fields s;

        s.width  = c.width;
        s.height = c.height;
        s.pixels = bmp_rows(c.width, c.height, 24, false,
                            [&c](int x, int y) { return c.rgb[(size_t)y * c.width + x]; });
        plain = load_bmp(write_file(c.name + "_plain_24bit", bmp_bytes(s)).c_str(), nullptr);
        ASSERT_NE(plain, nullptr);
        ASSERT_EQ(bitmap_color_depth(plain), depth);
    }

    // Each pixel as 0xRRGGBB on the 0..255 scale of the depth's readers
    const auto rgb = [depth](BITMAP *b, int x, int y) {
        const int p = getpixel(b, x, y);

        return (uint32_t)getr_depth(depth, p) << 16 | (uint32_t)getg_depth(depth, p) << 8 | (uint32_t)getb_depth(depth, p);
    };
    int wrong = 0;

    for (int y = 0; y < c.height && wrong < 10; y++)
        for (int x = 0; x < c.width && wrong < 10; x++) {
            const uint32_t made = c.rgb[(size_t)y * c.width + x];
            const uint32_t want = plain ? rgb(plain, x, y) : made;
            const uint32_t got  = rgb(image, x, y);

            if (got != want) {
                ADD_FAILURE() << std::hex << "pixel (" << x << ", " << y << ") made as " << made << " is " << got
                              << ", want " << want;
                wrong++;
            }
        }
    destroy_bitmap(image);
    if (plain)
        destroy_bitmap(plain);
}

INSTANTIATE_TEST_SUITE_P(Set, GoodFile, ::testing::ValuesIn(good_cases()),
    [](const ::testing::TestParamInfo<good_case> &info) {
        return info.param.file.name + "_at_" + std::to_string(info.param.depth) + "_bits";
    });

// Every shorter piece of a good file is refused, never read past its end
TEST(ImageChecks, EveryCutOfAGoodFileIsRefused)
{
    for (const crafted_bmp &c : crafted_set()) {
        if (!c.as_heightmap.empty())
            continue;
        for (size_t n = 0; n < c.file.size(); n++) {
            const bytes piece(c.file.begin(), c.file.begin() + n);
            bmp_layout  layout;
            std::string reason;

            EXPECT_FALSE(bmp_check(piece.data(), piece.size(), heightmap_limits(), &layout, &reason))
                << c.name << " cut to " << n << " bytes";
        }
    }
}

// A file with only a header promising width x height, rows stored top-down
static bytes header_only(int width, int height)
{
    bmp_fields s;

    s.width  = width;
    s.height = -height;
    return bmp_bytes(s);
}

// Without limits of its own an image still cannot pass what Allegro can size in an int
TEST(ImageChecks, PixelCountIsCappedForEveryImage)
{
    const bmp_limits none = { 0, 0 };
    bmp_layout       layout;
    std::string      reason;
    const bytes      huge = header_only(65536, 65536);  // 2^32 pixels: 0 in 32 bits

    EXPECT_FALSE(bmp_check(huge.data(), huge.size(), none, &layout, &reason));
    EXPECT_EQ(reason, "65536x65536 has too many pixels: width x height must not pass 536870911");
}

// The largest square the pixel count lets through is a heightmap the view takes: refused only
// for its missing rows
TEST(ImageChecks, SquareHeightmapsStopAtThePixelCount)
{
    const bytes largest = header_only(23170, 23170);    // 536,848,900 pixels
    const bytes next    = header_only(23171, 23171);
    bmp_layout  layout;
    std::string reason;

    EXPECT_FALSE(bmp_check(largest.data(), largest.size(), heightmap_limits(), &layout, &reason));
    EXPECT_EQ(reason, "file ends after 0 of 23170 rows");
    EXPECT_FALSE(bmp_check(next.data(), next.size(), heightmap_limits(), &layout, &reason));
    EXPECT_EQ(reason, "23171x23171 has too many pixels: width x height must not pass 536870911");
}

// The view refuses exactly the heightmaps whose far plane the start-up cannot work out
TEST(ImageChecks, LongThinHeightmapsStopAtTheFarPlane)
{
    const struct { int w, h; } sizes[] = {
        { 46340, 1 }, { 46341, 1 }, { 1, 46341 }, { 46339, 300 }, { 46339, 400 }, { 40000, 13000 },
    };

    for (const auto &s : sizes) {
        const bytes file = header_only(s.w, s.h);
        bmp_layout  layout;
        std::string reason;

        EXPECT_FALSE(bmp_check(file.data(), file.size(), heightmap_limits(), &layout, &reason));
        if (far_plane_sum_fits(s.w, s.h))
            EXPECT_EQ(reason, "file ends after 0 of " + std::to_string(s.h) + " rows") << s.w << "x" << s.h;
        else
            EXPECT_EQ(reason, std::to_string(s.w) + "x" + std::to_string(s.h) +
                              " is too large for the view: width*width + height*height must not pass 2147418622");
    }
}

TEST(ImageChecks, TextureSideAtOpenGLsLargestPasses)
{
    bmp_fields  s;
    bmp_layout  layout;
    std::string reason;

    s.width  = LARGEST_TEXTURE;
    s.height = 1;
    s.pixels.assign((size_t)LARGEST_TEXTURE * 3, 0);
    const bytes side = bmp_bytes(s);

    EXPECT_TRUE(bmp_check(side.data(), side.size(), texture_limits(LARGEST_TEXTURE), &layout, &reason)) << reason;
    s.width  = LARGEST_TEXTURE + 1;
    const bytes wider = bmp_bytes(s);

    EXPECT_FALSE(bmp_check(wider.data(), wider.size(), texture_limits(LARGEST_TEXTURE), &layout, &reason));
    EXPECT_EQ(reason, "16385x1 is larger than this OpenGL's largest texture, 16384");
}

// The variants need the plain copy: Allegro's own loader refuses them
// NOTE: a top-down file makes Allegro ask malloc for nearly 2^64 bytes, which the sanitizers
// stop at once, so those variants are left out here
TEST(ImageChecks, AllegroAloneRefusesTheVariants)
{
    int checked = 0;

    start_allegro_without_display();
    set_color_depth(32);
    for (const crafted_bmp &c : crafted_set()) {
        if (!c.variant || c.name.find("top_down") != std::string::npos)
            continue;
        EXPECT_EQ(load_bmp(write_file(c.name, c.file).c_str(), nullptr), nullptr) << c.name;
        checked++;
    }
    EXPECT_GT(checked, 0) << "the crafted set holds no variant to try";
}

// At a 16-bit display a height keeps 5 bits of red: the image comes through Allegro's conversion
TEST(ImageChecks, ImagesComeAtTheLoadDepth)
{
    const crafted_bmp *c = crafted("good_24bit");

    ASSERT_NE(c, nullptr) << "no crafted file good_24bit";
    start_allegro_without_display();
    set_color_depth(16);

    std::string reason;
    BITMAP     *image = load_checked_bmp(write_file(c->name, c->file).c_str(), heightmap_limits(), &reason);

    set_color_depth(32);
    ASSERT_NE(image, nullptr) << reason;
    EXPECT_EQ(bitmap_color_depth(image), 16);
    // pixel (4, 2) has red 230
    EXPECT_EQ(getr16(getpixel(image, 4, 2)), _rgb_scale_5[230 >> 3]);
    destroy_bitmap(image);
}

// A paletted heightmap's heights are its palette's reds, all 256 of them, on a 24-bit display
TEST(ImageChecks, PalettedGreysGiveEveryHeight)
{
    const crafted_bmp *c = crafted("greys_8bit");

    ASSERT_NE(c, nullptr) << "no crafted file greys_8bit";
    start_allegro_without_display();
    set_color_depth(24);

    std::string reason;
    BITMAP     *image = load_checked_bmp(write_file(c->name, c->file).c_str(), heightmap_limits(), &reason);

    set_color_depth(32);
    ASSERT_NE(image, nullptr) << reason;
    use_heightmap(image);

    std::vector<int> seen(256, 0);

    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            EXPECT_EQ((uint32_t)height_at(x, y), c->rgb[(size_t)y * c->width + x] >> 16) << "(" << x << ", " << y << ")";
            seen[(size_t)height_at(x, y) & 255]++;
        }
    for (int h = 0; h < 256; h++)
        EXPECT_EQ(seen[(size_t)h], 1) << "height " << h;
}

// Paths that are not regular files are refused by name, without waiting on them
TEST(ImageFiles, OnlyRegularFilesAreRead)
{
    const std::string folder = temp_folder();

    ASSERT_EQ(symlink("/dev/zero", (folder + "/zero.bmp").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere/race.bmp", (folder + "/dangling.bmp").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/folder.bmp").c_str(), 0700), 0);

    const struct { std::string path, want; } cases[] = {
        { folder + "/zero.bmp",     "not a regular file: it is a symbolic link to a character device" },
        { "/dev/urandom",           "not a regular file: it is a character device" },
        { folder + "/folder.bmp",   "not a regular file: it is a directory" },
        { folder + "/missing.bmp",  "file not found" },
        { folder + "/dangling.bmp", "file not found" },
    };

    start_allegro_without_display();
    for (const auto &c : cases) {
        std::string reason;

        EXPECT_EQ(load_checked_bmp(c.path.c_str(), heightmap_limits(), &reason), nullptr) << c.path;
        EXPECT_EQ(reason, c.want) << c.path;
    }
}

// Opening a FIFO for reading waits for a writer: the load must answer without one
TEST(ImageFiles, AFifoIsRefusedWithoutWaitingForAWriter)
{
    const std::string path = temp_folder() + "/pipe.bmp";

    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    start_allegro_without_display();

    std::future<std::string> refusal = std::async(std::launch::async, [&path] {
        std::string reason;
        BITMAP     *image = load_checked_bmp(path.c_str(), heightmap_limits(), &reason);

        if (image)
            destroy_bitmap(image);
        return reason;
    });

    if (refusal.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // let the load go on: a writer that comes and goes at once
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);

        if (fd >= 0)
            close(fd);
        FAIL() << "the load of a FIFO was still waiting for a writer after 20 s";
    }
    EXPECT_EQ(refusal.get(), "not a regular file: it is a named pipe (FIFO)");
}

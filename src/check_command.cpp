// check_command.cpp -- trackview-check: what the viewer will make of image files, told without a
// display by the viewer's own loading code
#include <cstdio>
#include <cstdlib>          // Required for: strtol
#include <cstring>          // Required for: strcmp, strncmp
#include <string>
#include <vector>

#include "files.h"
#include "image_limits.h"
#include "trackview.h"

static const char USAGE[] = "usage: trackview-check [--texture] [--depth 15|16|24|32] [--save OUT.bmp] IMAGE...\n";

static const char HELP[] =
    "Tells, for each IMAGE, what the viewer will load from it, or the viewer's own refusal:\n"
    "one line per file, starting with its path. Exit status 0 when every file loads, 1 when\n"
    "any is refused, 2 on wrong arguments.\n"
    "\n"
    "  --texture        check as the texture instead of the heightmap (OpenGL's largest texture\n"
    "                   side is only known once the viewer's window is open)\n"
    "  --depth BITS     answer as for a display of BITS bits per pixel (default 24; 16 gives\n"
    "                   5-bit colour)\n"
    "  --save OUT.bmp   with one IMAGE: write the image as the viewer will hold it, as a 24-bit BMP\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

struct check_options {
    bool                      texture = false;
    int                       depth   = 24;
    const char               *save    = nullptr;
    std::vector<const char *> images;
};

static int usage_error(const char *what, const char *detail)
{
    print_text(stderr, "trackview-check: %s%s\n", what, detail);
    fputs(USAGE, stderr);
    return 2;
}

// The value of option name at argv[*i], given as "--name VALUE" or "--name=VALUE"; null when none
static const char *option_value(int argc, char **argv, int *i, const char *name)
{
    const size_t length = strlen(name);
    const char  *arg    = argv[*i];

    if (strncmp(arg, name, length) != 0)
        return nullptr;
    if (arg[length] == '=')
        return arg + length + 1;
    if (arg[length] == '\0' && *i + 1 < argc)
        return argv[++*i];
    return nullptr;
}

static bool option_is(const char *arg, const char *name)
{
    const size_t length = strlen(name);

    return strncmp(arg, name, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
}

// Read the arguments; -1 to go on, or the exit status (after --help, --version or a usage error)
static int read_arguments(int argc, char **argv, check_options *o)
{
    bool options_end = false;

    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];

        if (options_end || arg[0] != '-' || arg[1] == '\0') {
            o->images.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            options_end = true;
        } else if (strcmp(arg, "--help") == 0) {
            fputs(USAGE, stdout);
            fputs(HELP, stdout);
            return 0;
        } else if (strcmp(arg, "--version") == 0) {
            fputs("trackview-check " TRACKVIEW_VERSION "\n", stdout);
            return 0;
        } else if (strcmp(arg, "--texture") == 0) {
            o->texture = true;
        } else if (option_is(arg, "--depth")) {
            const char *value = option_value(argc, argv, &i, "--depth");
            char       *end   = nullptr;
            const long  depth = value ? strtol(value, &end, 10) : 0;

            if (!value)
                return usage_error("--depth needs a number of bits per pixel: 15, 16, 24 or 32", "");
            if (*end != '\0' || (depth != 15 && depth != 16 && depth != 24 && depth != 32))
                return usage_error("--depth takes 15, 16, 24 or 32 bits per pixel, not ", value);
            o->depth = (int)depth;
        } else if (option_is(arg, "--save")) {
            o->save = option_value(argc, argv, &i, "--save");
            if (!o->save || !o->save[0])
                return usage_error("--save needs the name of the file to write", "");
        } else {
            return usage_error("unknown option ", arg);
        }
    }
    if (o->images.empty())
        return usage_error("no IMAGE given", "");
    if (o->save && o->images.size() != 1)
        return usage_error("--save takes exactly one IMAGE", "");
    return -1;
}

// Lowest and highest height of a heightmap, read pixel by pixel as the height grid reads them
static void height_range(BITMAP *image, int *lowest, int *highest)
{
    BITMAP *held = race;

    race     = image;
    *lowest  = 255;
    *highest = 0;
    for (int y = 0; y < image->h; y++)
        for (int x = 0; x < image->w; x++) {
            const int height = color_disruptor(x, y) / 1000000;

            *lowest  = height < *lowest ? height : *lowest;
            *highest = height > *highest ? height : *highest;
        }
    race = held;
}

static bool write_bmp(PACKFILE *file, void *image)
{
    return save_bmp_pf(file, (BITMAP *)image, nullptr) == 0;
}

// Write image as a 24-bit BMP in place of the file of that name, whole or not at all; false,
// said on stderr, when it cannot be
static bool save_image(const char *name, BITMAP *image)
{
    std::string reason;

    if (replace_file(name, write_bmp, image, &reason))
        return true;
    fflush(stdout);
    print_text(stderr, "trackview-check: %s: %s\n", name, reason.c_str());
    return false;
}

// Check one image and print its line; false when the viewer would refuse it, or it could not be saved
static bool check_one(const char *path, const check_options &o)
{
    std::string reason;
    bmp_layout  layout;
    BITMAP     *image = load_checked_bmp(path, o.texture ? texture_limits(0) : heightmap_limits(), &reason, &layout);

    if (!image) {
        print_text(stdout, "%s: %s\n", path, reason.c_str());
        return false;
    }

    print_text(stdout, "%s: %dx%d, %s: ", path, image->w, image->h, bmp_describe(layout).c_str());
    if (o.texture) {
        print_text(stdout, "loads as the texture, if OpenGL takes a texture of this size (its largest is only "
                           "known once the viewer's window is open)\n");
    } else {
        int lowest = 0, highest = 0;

        height_range(image, &lowest, &highest);
        print_text(stdout, "%lld cells, heights %d to %d\n", (long long)(image->w - 1) * (image->h - 1), lowest,
                   highest);
    }

    const bool saved = o.save ? save_image(o.save, image) : true;

    destroy_bitmap(image);
    return saved;
}

int check_images(int argc, char **argv)
{
    check_options o;
    const int     status = read_arguments(argc, argv, &o);

    if (status >= 0)
        return status;

    // Images are converted to the depth of loads, as after the viewer's display mode is set
    set_color_depth(o.depth);

    bool all = true;

    for (const char *path : o.images)
        all = check_one(path, o) && all;
    return all ? 0 : 1;
}

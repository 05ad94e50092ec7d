// start_up.cpp -- library and display start-up, images, texture, the 20 ms tick and the far plane
#include <cerrno>           // Required for: errno, handed to install_allegro
#include <cmath>            // Required for: log, exp
#include <cstdarg>
#include <cstdio>
#include <cstdlib>          // Required for: atexit, exit
#include <string>

#include "bmp_check.h"
#include "trackview.h"

BITMAP          *race      = nullptr;
BITMAP          *texture_1 = nullptr;
GLuint           tex       = 0;
float            position[6];
std::atomic<int> dring{0};

// The far plane is the square root of w*w + h*h + 255*255, the sum formed in a signed 32-bit int
static const int       HIGHEST_SQUARED    = 65025;          // 255*255, the largest height squared
static const long long FAR_PLANE_SUM_MOST = 2147483647LL;

static const char HEIGHTMAP_PATH[] = "./Maps/race.bmp";
static const char TEXTURE_PATH[]   = "./Textures/texture_1.bmp";

// The line added when the working directory holds no heightmap: most likely the wrong folder
#ifdef _WIN32
// The Windows program comes unzipped with the bundled track beside trackview.exe
static const char WHERE_TRACKS_ARE[] =
    "\ntrackview reads Maps/race.bmp and Textures/texture_1.bmp from the folder it is started in; "
    "the bundled track is in the folder of trackview.exe.";
#else
// An installed viewer is found through PATH, away from any track: name the example track that
// installing it puts under the install prefix
static const char WHERE_TRACKS_ARE[] =
    "\ntrackview reads Maps/race.bmp and Textures/texture_1.bmp from the current directory; "
    "installing trackview puts an example track to copy in " TRACKVIEW_EXAMPLE_TRACK ".";
#endif

// Show what stopped the start-up and leave
// NOTE: the window is closed first, so that the message is all the user sees; Allegro's exit
// handler, registered by install_allegro, shuts down the rest on the way out
void fatal_error(const char *format, ...)
{
    char    text[1024];
    va_list args;

    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (screen)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    // the line feed ends the line when Allegro has no message box and prints to stdout
    allegro_message("%s\n", text);
    exit(1);
}

bool far_plane_sum_fits(int w, int h)
{
    const long long sum = (long long)w * w + (long long)h * h + HIGHEST_SQUARED;

    return sum <= FAR_PLANE_SUM_MOST;
}

// The heightmap's sides are bounded by the far plane of the view: w*w + h*h + 255*255 must fit
// in an int
bmp_limits heightmap_limits()
{
    return bmp_limits{ 0, FAR_PLANE_SUM_MOST - HIGHEST_SQUARED };
}

// The texture's sides are bounded by OpenGL's largest texture; 0 when it is not known
bmp_limits texture_limits(int largest_texture)
{
    return bmp_limits{ largest_texture > 0 ? largest_texture : 0, 0 };
}

// Load one of the two start-up images, or stop with a message naming the file; a missing file's
// message ends with if_missing
// NOTE: the file is checked before Allegro's loader sees it, which trusts whatever it reads
static BITMAP *load_start_up_image(const char *path, const bmp_limits &limits, const char *if_missing)
{
    if (!exists(path))
        fatal_error("%s: file not found%s", path, if_missing);

    std::string reason;
    BITMAP     *image = load_checked_bmp(path, limits, &reason);

    if (!image)
        fatal_error("%s: %s", path, reason.c_str());
    return image;
}

// Whether level 0 of texture name holds a w x h image
// NOTE: a name comes back even when OpenGL dropped the upload (out of memory, say); the terrain
// would then be drawn white without a word
static bool texture_holds_image(GLuint name, int w, int h)
{
    GLint bound = 0, width = 0, height = 0;

    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    return width == w && height == h;
}

// Bring up Allegro, AllegroGL, the keyboard and the window, set the GL state,
// load both images and make the terrain texture
int init()
{
    // Texts are single bytes in ISO 8859-1: pass them to the message box unchanged
    set_uformat(U_ASCII);

    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) {
        if (allegro_error[0])
            fatal_error("Allegro could not start: %s", allegro_error);
#ifdef ALLEGRO_WITH_XWINDOWS
        // Allegro's X11 system gives no reason when it cannot open the display
        const char *display = getenv("DISPLAY");

        fatal_error("Allegro could not start: no X display could be opened (DISPLAY is %s%s%s)",
                    display ? "\"" : "not set", display ? display : "", display ? "\"" : "");
#else
        // Windows has no display to miss: a failure without a reason is Allegro's own
        fatal_error("Allegro could not start");
#endif
    }
    if (install_allegro_gl() != 0)
        fatal_error("AllegroGL could not start: %s", allegro_error);
    if (install_keyboard() != 0)
        fatal_error("The keyboard could not be installed: %s", allegro_error);

    allegro_gl_set(AGL_Z_DEPTH, 8);
    allegro_gl_set(AGL_COLOR_DEPTH, 16);
    allegro_gl_set(AGL_SUGGEST, AGL_COLOR_DEPTH | AGL_Z_DEPTH);
    if (set_gfx_mode(GFX_OPENGL_WINDOWED, 640, 480, 0, 0) != 0)
        fatal_error("Could not open the 640x480 OpenGL window: %s", allegro_error);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_DEPTH_TEST);

    // The heightmap's sides are bounded by the far plane of the view, the texture's by OpenGL
    race = load_start_up_image(HEIGHTMAP_PATH, heightmap_limits(), WHERE_TRACKS_ARE);

    GLint largest = 0;

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    texture_1 = load_start_up_image(TEXTURE_PATH, texture_limits((int)largest), "");
    tex = allegro_gl_make_texture_ex(0, texture_1, GL_RGB8);
    if (tex == 0 || !texture_holds_image(tex, texture_1->w, texture_1->h)) {
        fatal_error("%s: OpenGL could not make a texture of this %dx%d image", TEXTURE_PATH, texture_1->w,
                    texture_1->h);
    }
    return 1;
}

// |number| to the power exponant, through log and exp
float root(float number, float exponant)
{
    if (number < 0)
        number = -number;
    return (float)exp((double)exponant * log((double)number));
}

// Far plane of the start-up view: the diagonal of a box w wide, h deep and 255 high
float far_plane(int w, int h)
{
    return root((float)(w * w + h * h + HIGHEST_SQUARED), 0.5f);
}

// Timer callback, every 20 ms on Allegro's timer thread
void horloge()
{
    dring.store(1, std::memory_order_relaxed);
}

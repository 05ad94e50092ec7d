// start_up.cpp -- library and display start-up, images, texture, the 20 ms tick and the far plane
#include <cerrno>           // Required for: errno, handed to install_allegro
#include <cmath>            // Required for: log, exp
#include <cstdlib>          // Required for: atexit, getenv
#include <string>

#include "image_limits.h"
#include "trackview.h"
#ifdef ALLEGRO_WITH_XWINDOWS
#include <xalleg.h>         // Required for: xwin_set_window_name
#endif

BITMAP          *texture_1 = nullptr;
GLuint           tex       = 0;
float            position[6];
std::atomic<int> dring{0};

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

// Load one of the two start-up images, or stop with a message naming the file and the reason; a
// missing file's message ends with if_missing
// NOTE: the file is checked before Allegro's loader sees it, which trusts whatever it reads; a
// directory, a link loop or a folder this user may not search is named as such, not as missing.
// The track folder may be a stranger's: a link in it that leads out of it is not followed
static BITMAP *load_start_up_image(const char *path, const bmp_limits &limits, const char *if_missing)
{
    std::string reason;
    bool        missing = false;
    BITMAP     *image   = load_checked_bmp(path, limits, &reason, nullptr, &missing, true);

    if (!image)
        fatal_error("%s: %s%s", path, reason.c_str(), missing ? if_missing : "");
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
#ifdef ALLEGRO_WITH_XWINDOWS
    // The window's X class is Allegro's own ("allegro") unless named before the window opens: a
    // desktop ties the window to the program's menu entry by this class (StartupWMClass)
    xwin_set_window_name("trackview", "trackview");
#endif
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

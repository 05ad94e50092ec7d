// slow_swap.cpp -- LD_PRELOAD shim for the end-to-end tests: each glXSwapBuffers waits
// $TRACKVIEW_SWAP_DELAY_MS milliseconds before it shows the frame, as the frames of a very large
// track take long to draw
#include <cstdlib>
#include <ctime>

#include <GL/glx.h>
#include <dlfcn.h>          // Required for: dlsym, RTLD_NEXT

extern "C" void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    typedef void (*swap_function)(Display *, GLXDrawable);
    static swap_function real  = (swap_function)dlsym(RTLD_NEXT, "glXSwapBuffers");
    static const char   *delay = getenv("TRACKVIEW_SWAP_DELAY_MS");
    const long           ms    = delay ? atol(delay) : 0;
    timespec             wait  = { ms / 1000, ms % 1000 * 1000000 };

    while (nanosleep(&wait, &wait) != 0) {
    }
    real(display, drawable);
}

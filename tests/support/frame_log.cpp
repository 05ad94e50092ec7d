// frame_log.cpp -- LD_PRELOAD shim for the end-to-end tests: wraps glXSwapBuffers, the end of
// every frame, and appends one byte to the file named by $TRACKVIEW_FRAME_LOG once the swap has
// returned. The file's size is the number of frames shown, so a test can wait for frames
// instead of sleeping; appends are atomic, and the size never goes back.
#include <cstdlib>

#include <GL/glx.h>
#include <dlfcn.h>          // Required for: dlsym, RTLD_NEXT
#include <fcntl.h>
#include <unistd.h>

typedef void (*swap_function)(Display *, GLXDrawable);

extern "C" void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    static swap_function real = (swap_function)dlsym(RTLD_NEXT, "glXSwapBuffers");
    static int           log  = -2;

    if (log == -2) {
        const char *path = getenv("TRACKVIEW_FRAME_LOG");

        log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    real(display, drawable);
    if (log >= 0 && write(log, "f", 1) != 1)
        abort();
}

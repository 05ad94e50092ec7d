// viewer_log.cpp -- LD_PRELOAD shim for the end-to-end tests: what the viewer has shown and
// what keys it has been told of, so that a test can wait for them instead of sleeping.
//   $TRACKVIEW_FRAME_LOG  one byte is appended once each glXSwapBuffers (the end of a frame) has
//                         returned: the file's size is the number of frames shown
//   $TRACKVIEW_KEY_LOG    one line per key event that Allegro's input thread takes from the X
//                         queue (XNextEvent), just before Allegro updates key[] from it:
//                           MICROSECONDS press|release KEYSYM X-TIME
//                         MICROSECONDS on CLOCK_MONOTONIC; KEYSYM as xdotool names keys
// Appends of whole lines are atomic, and the files never shrink.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>      // Required for: XLookupKeysym
#include <dlfcn.h>          // Required for: dlsym, RTLD_NEXT
#include <fcntl.h>
#include <unistd.h>

namespace {

// The file named by the environment variable, opened for appending once; -1 without it
int log_file(const char *variable)
{
    const char *path = getenv(variable);

    return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
}

} // namespace

extern "C" void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    typedef void (*swap_function)(Display *, GLXDrawable);
    static swap_function real = (swap_function)dlsym(RTLD_NEXT, "glXSwapBuffers");
    static int           log  = log_file("TRACKVIEW_FRAME_LOG");

    real(display, drawable);
    if (log >= 0 && write(log, "f", 1) != 1)
        abort();
}

extern "C" int XNextEvent(Display *display, XEvent *event)
{
    typedef int (*next_event_function)(Display *, XEvent *);
    static next_event_function real = (next_event_function)dlsym(RTLD_NEXT, "XNextEvent");
    static int                 log  = log_file("TRACKVIEW_KEY_LOG");
    const int                  got  = real(display, event);

    if (log >= 0 && (event->type == KeyPress || event->type == KeyRelease)) {
        const char *name = XKeysymToString(XLookupKeysym(&event->xkey, 0));
        timespec    now{};
        char        line[128];

        clock_gettime(CLOCK_MONOTONIC, &now);
        const int n = snprintf(line, sizeof(line), "%lld %s %s %lu\n",
                               (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000,
                               event->type == KeyPress ? "press" : "release", name ? name : "?",
                               (unsigned long)event->xkey.time);

        if (write(log, line, (size_t)n) != n)
            abort();
    }
    return got;
}

// fatal_error.cpp -- a failed start-up: the window closed, one message, exit status 1
#include <cstdarg>
#include <cstdio>
#include <cstdlib>          // Required for: exit

#include "trackview.h"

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

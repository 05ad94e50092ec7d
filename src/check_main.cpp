// check_main.cpp -- trackview-check's entry: Allegro started without a system driver, then the checks
#include <cerrno>           // Required for: errno, handed to install_allegro
#include <cstdio>
#include <cstdlib>          // Required for: atexit

// A console program: on Windows Allegro then leaves main as it is and supplies no WinMain of
// its own (END_OF_MAIN stays empty, as it is on Linux anyway)
#define ALLEGRO_USE_CONSOLE
#include "trackview.h"

int main(int argc, char **argv)
{
    // Reasons are single bytes, passed through unchanged as the viewer's messages are
    set_uformat(U_ASCII);
    // No system driver: no display is needed, and none is opened even where there is one
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "trackview-check: Allegro could not start: %s\n", allegro_error);
        return 1;
    }
    return check_images(argc, argv);
}
END_OF_MAIN()

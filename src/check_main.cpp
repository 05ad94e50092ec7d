// check_main.cpp -- trackview-check's entry: Allegro started without a system driver, then the checks
#include <cerrno>           // Required for: errno, handed to install_allegro
#include <cstdio>
#include <cstdlib>          // Required for: atexit

// A console program: on Windows Allegro then leaves main as it is and supplies no WinMain of
// its own (END_OF_MAIN stays empty, as it is on Linux anyway)
#define ALLEGRO_USE_CONSOLE
#include "files.h"
#include "trackview.h"

static int check_command(int argc, char **argv)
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

#ifdef _WIN32
// The wide entry point (MinGW: -municode): every argument comes whole, whatever the code page
int wmain(int argc, wchar_t **wargv)
{
    load_libraries_from_system_only();
    return run_with_utf8_arguments(argc, wargv, check_command);
}
#else
int main(int argc, char **argv)
{
    return check_command(argc, argv);
}
#endif
END_OF_MAIN()

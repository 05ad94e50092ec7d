// unpack_main.cpp -- trackview-unpack: runs the track package reader on one file
#include <cerrno>           // Required for: errno, handed to install_allegro
#include <cstdio>
#include <cstdlib>          // Required for: atexit
#include <cstring>          // Required for: strcmp

// A console program: on Windows Allegro then leaves main as it is and supplies no WinMain of
// its own (END_OF_MAIN stays empty, as it is on Linux anyway)
#define ALLEGRO_USE_CONSOLE
#include "files.h"
#include "trackview.h"

static const char USAGE[] = "usage: trackview-unpack PACKAGE\n";
static const char HELP[] =
    "Reads the header of the track package PACKAGE and shows what it finds, one message per\n"
    "step: in message boxes on an X display, one line each on stdout without one.\n"
    "Before it opens PACKAGE it creates, or empties, unpack/race.bmp and unpack/texture.bmp\n"
    "when the working directory has an unpack/ folder.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         the next argument is the package, even if it starts with '-'\n"
    "\n"
    "Exit status: 0 when the header was read through the name delimiter, 1 when the package\n"
    "was not found, not readable or ended early, 2 for wrong arguments.\n";

// Without an X display each message goes to stdout with a line feed after it, its bytes unchanged,
// as Allegro's X11 driver prints them when it cannot show a box
static void print_message(const char *text)
{
    print_text(stdout, "%s\n", text);
    fflush(stdout);
}

// The package named on the command line; nullptr when the command ends here (--help, --version
// or wrong arguments), with its exit status in *status
static char *parse_arguments(int argc, char **argv, int *status)
{
    char       *package  = nullptr;
    int         packages = 0;
    bool        options  = true;    // false after "--"

    for (int i = 1; i < argc; i++) {
        char *arg = argv[i];

        if (options && arg[0] == '-' && arg[1] != '\0') {
            if (strcmp(arg, "--") == 0) {
                options = false;
                continue;
            }
            if (strcmp(arg, "--help") == 0) {
                fputs(USAGE, stdout);
                fputs(HELP, stdout);
                *status = 0;
                return nullptr;
            }
            if (strcmp(arg, "--version") == 0) {
                fputs("trackview-unpack " TRACKVIEW_VERSION "\n", stdout);
                *status = 0;
                return nullptr;
            }
            print_text(stderr, "trackview-unpack: unknown option %s\n", arg);
            fputs(USAGE, stderr);
            *status = 2;
            return nullptr;
        }
        package = arg;
        packages++;
    }
    if (packages != 1) {
        fputs(USAGE, stderr);
        *status = 2;
        return nullptr;
    }
    return package;
}

static int unpack_command(int argc, char **argv)
{
    int         status  = 0;
    char       *package = parse_arguments(argc, argv, &status);

    if (!package)
        return status;

    // Texts are in the format of the package's name: on Linux its bytes, and the reader's single
    // bytes in ISO 8859-1 (the é of "début" is 0xE9) pass through unchanged
    set_uformat(NAME_FORMAT);
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
            fprintf(stderr, "trackview-unpack: Allegro could not start: %s\n", allegro_error);
            return 1;
        }
        system_driver->message = print_message;
    }
#ifdef _WIN32
    else {
        show_messages_in_utf8();
    }
#endif

    return unpack(package) == 0 ? 0 : 1;
}

#ifdef _WIN32
// The wide entry point (MinGW: -municode): every argument comes whole, whatever the code page
int wmain(int argc, wchar_t **wargv)
{
    load_libraries_from_system_only();
    return run_with_utf8_arguments(argc, wargv, unpack_command);
}
#else
int main(int argc, char **argv)
{
    return unpack_command(argc, argv);
}
#endif
END_OF_MAIN()

// file_names.h -- file names as the user gives them: on Windows the wide command line in UTF-8 and
// files opened, created and named through the wide calls; elsewhere names are the bytes they are
// NOTE: Allegro's own file calls are not used for a name that comes from the user: on Windows they
// pass names through 16-bit characters (no emoji), on Linux they re-encode every byte above 127
// when the locale is UTF-8
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <allegro.h>

// The text format of names given on the command line, for set_uformat: UTF-8 on Windows (see
// run_with_utf8_arguments), the bytes as they are elsewhere
#ifdef _WIN32
static const int NAME_FORMAT = U_UTF8;
#else
static const int NAME_FORMAT = U_ASCII;
#endif

#ifdef _WIN32
// Run program with the arguments of a wide entry point (wmain) turned into UTF-8
int run_with_utf8_arguments(int argc, wchar_t **wargv, int (*program)(int argc, char **argv));

// From here on allegro_message shows its text, in UTF-8, whole: Allegro's own box stops at
// U+FFFF and would show every character beyond (an emoji) as '^'
void show_messages_in_utf8();
#endif

// How open_regular went
enum regular_open {
    REGULAR_OPENED,
    REGULAR_MISSING,        // no file of that name
    REGULAR_NOT_A_FILE,     // a directory, named pipe, device or socket, or a link to one
    REGULAR_UNREADABLE,     // there, but could not be opened or looked at
};

// A regular file open for reading
struct regular_file {
    int      fd;            // a C runtime descriptor: pack_fdopen takes it
    uint64_t size;
};

// Open a regular file for reading, without waiting for anything: a FIFO, a device or a
// directory is refused by what it is, before it is opened and again once it is. All but
// REGULAR_OPENED come with the reason: "file not found", "not a regular file: it is a
// directory", "could not be read: Permission denied", ...
regular_open open_regular(const char *name, regular_file *file, std::string *reason);

// Read n bytes of an open regular file from byte from on; false with errno set, or errno 0 when
// the file ends first
bool read_regular(const regular_file &file, uint64_t from, unsigned char *out, uint64_t n);

// The reason for a failed open or read, from its errno: "could not be read: ..."
std::string unreadable_reason(int error);

// The reason for a failed create or write, from its errno: "could not be written: ..."
std::string unwritable_reason(int error);

// Close a file of open_regular
void close_regular(const regular_file &file);

// Open name for reading as a packfile, with open_regular's refusals: null with the outcome and
// the reason when it cannot be
PACKFILE *pack_open_regular(const char *name, regular_open *outcome, std::string *reason);

// Create name, or empty it if it exists, and open it for writing as a packfile; null with the
// reason when it cannot be: "not a regular file: it is a named pipe (FIFO)", or "could not be
// written: ..." A FIFO, a device or a directory is refused without waiting and left as it is.
PACKFILE *pack_create(const char *name, std::string *reason);

// printf to stream; on Windows a console shows the text through its wide output, and a pipe or
// a file gets the UTF-8 bytes
void print_text(FILE *stream, const char *format, ...)
#if defined(__GNUC__) && !defined(_WIN32)     // MinGW's printf checks know no %lld
    __attribute__((format(printf, 2, 3)))
#endif
    ;

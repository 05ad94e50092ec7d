// files.h -- every file the programs open or create, and file names as the user gives them:
// a received file read without waiting, the outputs of the working folder created or emptied
// without following a link, a file replaced whole or not at all
// NOTE: one file per system holds the calls (files_posix.cpp, files_windows.cpp), files.cpp what
// they share. Allegro's own file calls are not given a name: on Windows they pass names through
// 16-bit characters (no emoji), on Linux they re-encode every byte above 127 when the locale is
// UTF-8, and they follow links, wait on FIFOs and ignore a failed write
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <allegro.h>

// The text format of names given on the command line, for set_uformat: UTF-8 on Windows (see
// run_with_utf8_arguments), the bytes as they are elsewhere
#ifdef _WIN32
static const int NAME_FORMAT = U_UTF8;
#else
static const int NAME_FORMAT = U_ASCII;
#endif

// Libraries are loaded from the system's folders and the program's own only, never from the
// working folder, which may be a stranger's. Called first thing in every program, before Allegro
// starts (on Windows its start-up looks for DirectX's DLLs by bare name); nothing to do elsewhere
void load_libraries_from_system_only();

#ifdef _WIN32
// Run program with the arguments of a wide entry point (wmain) turned into UTF-8
int run_with_utf8_arguments(int argc, wchar_t **wargv, int (*program)(int argc, char **argv));

// From here on allegro_message shows its text, in UTF-8, whole: Allegro's own box stops at
// U+FFFF and would show every character beyond (an emoji) as '^'
void show_messages_in_utf8();
#endif

// printf to stream; on Windows a console shows the text through its wide output, and a pipe or
// a file gets the UTF-8 bytes
void print_text(FILE *stream, const char *format, ...)
#if defined(__GNUC__) && !defined(_WIN32)     // MinGW's printf checks know no %lld
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// --- Reading a received file ---------------------------------------------------------------------

// How open_regular went
enum regular_open {
    REGULAR_OPENED,
    REGULAR_MISSING,        // no file of that name
    REGULAR_NOT_A_FILE,     // a directory, named pipe, device or socket, or a link to one
    REGULAR_UNREADABLE,     // there, but could not be opened or looked at
    REGULAR_ELSEWHERE,      // a symbolic link leads out of the working folder, which it must not
};

// A regular file open for reading
struct regular_file {
    int      fd;            // a C runtime descriptor
    uint64_t size;          // as the file system gave it when opened: the file may end sooner
    uint64_t volume;        // with index, which file it is, whatever name it was opened by
    uint64_t index;
};

// Open a regular file for reading, without waiting for anything: a FIFO, a device or a
// directory is refused by what it is, before it is opened and again once it is. All but
// REGULAR_OPENED come with the reason: "file not found", "not a regular file: it is a
// directory", "could not be read: Permission denied", "could not be read: Too many levels of
// symbolic links", ... With within_working_folder, a file of a track folder that a symbolic link
// puts outside the working folder is refused too ("not read: a symbolic link leads out of the
// working folder, to /home/...")
regular_open open_regular(const char *name, regular_file *file, std::string *reason,
                          bool within_working_folder = false);

// Read up to n bytes of an open regular file from byte from on: how many were read, 0 at its
// end, -1 with errno set on an error
int64_t read_regular_some(const regular_file &file, uint64_t from, unsigned char *out, size_t n);

// Read n bytes of an open regular file from byte from on; false with errno set, or errno 0 when
// the file ends first
bool read_regular(const regular_file &file, uint64_t from, unsigned char *out, uint64_t n);

// Close a file of open_regular
void close_regular(const regular_file &file);

// Open name for reading as a packfile, with open_regular's refusals: null with the outcome and
// the reason when it cannot be. The packfile reads to the file's real end, however long the file
// system said it was, and keeps the file's identity in *file (its handle is the packfile's,
// closed with it)
PACKFILE *pack_open_regular(const char *name, regular_file *file, regular_open *outcome, std::string *reason);

// The reason for a failed open or read, from its errno: "could not be read: ..."
std::string unreadable_reason(int error);

// The reason for a failed create or write, from its errno: "could not be written: ..."
std::string unwritable_reason(int error);

// --- The outputs of the working folder ------------------------------------------------------------

// How make_outputs went
enum outputs_made {
    OUTPUTS_MADE,           // every output is now an empty regular file
    OUTPUTS_NO_FOLDER,      // the working folder has no folder of that name: nothing was done
    OUTPUTS_REFUSED,        // one or more could not be made: nothing was created or emptied
};

// An output that could not be made, and why: "it is a symbolic link", ...
struct output_refusal {
    std::string name;       // as "./FOLDER/NAME"
    std::string reason;
};

// Create, or empty, each of names in the folder of that name of the working folder, all of them
// or none: only a regular file of that folder itself with no other name, never what a symbolic
// link points to (nor a folder that is a link), never the file keep (the package being read,
// when not null), never waiting on a FIFO. Each name that cannot be made is in *refused
outputs_made make_outputs(const char *folder, const std::vector<const char *> &names, const regular_file *keep,
                          std::vector<output_refusal> *refused);

// --- Replacing a file whole -----------------------------------------------------------------------

// Write name anew through write, which writes into the packfile it is given and returns false on
// a failure of its own: the new bytes go to a new file beside name, every write checked and
// flushed to disk, which then takes name's place. On any failure the new file is removed, name
// is left as it was and *reason says why ("could not be written: No space left on device"). Only
// a regular file of that name is replaced, and only one this user may write: a directory, a
// FIFO, a device (NUL, COM1 and the like on Windows), a symbolic link or a read-only file is
// refused and left alone
bool replace_file(const char *name, bool (*write)(PACKFILE *file, void *context), void *context,
                  std::string *reason);

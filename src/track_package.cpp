// track_package.cpp -- reader of a track package's header: marker, mode bytes, first field, name
#include <cstring>          // Required for: strlen
#include <new>              // Required for: std::bad_alloc
#include <string>
#include <vector>

#include "files.h"
#include "trackview.h"

int settings[2];            // mode bytes of the last package whose header reached "mode OK"

static const int    PACKAGE_MARKER    = 0x43;     // 'C', ends the preamble
static const int    PACKAGE_DELIMITER = 0x2F;     // '/', ends the first field and the name field
static const size_t MESSAGE_MOST      = 4095;     // bytes a message shows: Allegro's 4 KiB buffer

// A text of single bytes in ISO 8859-1 (the reader's own, and a name field's bytes) in the current
// text format: the same bytes in U_ASCII, UTF-8 where names come in UTF-8 (Windows)
static std::string text_of_bytes(const char *bytes)
{
    if (!need_uconvert(bytes, U_ASCII, U_CURRENT))
        return bytes;

    std::string text((size_t)uconvert_size(bytes, U_ASCII, U_CURRENT), '\0');

    do_uconvert(bytes, U_ASCII, &text[0], U_CURRENT, (int)text.size());
    text.resize(strlen(text.c_str()));
    return text;
}

// Report a package that stopped before its header was complete; always returns 1
// NOTE: pack_getc gives EOF both at the end of the file and on a read error (an I/O error, say)
static int stopped_short(const char *filename, PACKFILE *package_file, const char *where)
{
    if (pack_ferror(package_file))
        allegro_message("track package \"%s\" could not be read: read error %s", filename, where);
    else
        allegro_message("track package \"%s\" ended early: end of file %s", filename, where);
    return 1;
}

// Read the header of an open package, showing each step; 0 once the name delimiter is read
static int read_header(const char *filename, PACKFILE *package_file)
{
    int         load_inf = 0;          // the last byte read
    long long   posi     = 0;          // name bytes stored so far
    std::string bmp_file = "0";        // the name field, written over the '0' from index 0

    allegro_message("%s", text_of_bytes("d\xE9" "but").c_str());

    // preamble: anything up to the marker, no message
    while (load_inf != PACKAGE_MARKER) {
        load_inf = pack_getc(package_file);
        if (load_inf == EOF)
            return stopped_short(filename, package_file, "before the marker C");
    }
    allegro_message("lecture");

    // mode bytes: any two values; settings changes only when both are there
    const int mode_0 = pack_getc(package_file);
    const int mode_1 = mode_0 == EOF ? EOF : pack_getc(package_file);

    if (mode_1 == EOF)
        return stopped_short(filename, package_file, "in the two mode bytes");
    settings[0] = mode_0;
    settings[1] = mode_1;
    allegro_message("mode OK %i %i", settings[0], settings[1]);

    // first field, its delimiter shown too; load_inf still holds the marker on entry
    while (load_inf != PACKAGE_DELIMITER) {
        load_inf = pack_getc(package_file);
        if (load_inf == EOF)
            return stopped_short(filename, package_file, "in the first field, before its delimiter /");
        allegro_message("%i", load_inf);
    }

    load_inf = pack_getc(package_file);
    allegro_message("ok");

    // name field: any length, kept whole
    while (load_inf != PACKAGE_DELIMITER) {
        if (load_inf == EOF)
            return stopped_short(filename, package_file, "in the name field, before its delimiter /");
        try {
            if (posi < (long long)bmp_file.size())
                bmp_file[posi] = (char)load_inf;
            else
                bmp_file.push_back((char)load_inf);
        } catch (const std::bad_alloc &) {
            allegro_message("track package \"%s\": not enough memory for a name field of over %lli bytes",
                            filename, posi);
            return 1;
        }
        posi++;
        allegro_message("posi %lli", posi);
        load_inf = pack_getc(package_file);
    }

    // shown up to its first zero byte, as any C text, and no more than a message can hold
    allegro_message("%s", text_of_bytes(bmp_file.substr(0, MESSAGE_MOST).c_str()).c_str());
    return 0;
}

// Read a package's header, showing each step; 0 after a complete read, 1 on failure
// NOTE: the two output files are created (or emptied) first and left empty, and only inside the
// working folder's own unpack/ folder: an output that is not a regular file of that folder with
// one name (a link, a FIFO, a hard link, the package itself) is named with the reason, and then
// the package is not read. Only a regular file is read as a package: anything else (a FIFO
// nobody writes to, say) is refused by what it is, without waiting. Every file is closed before
// the return.
int unpack(char *filename)
{
    regular_file                package      = { -1, 0, 0, 0 };
    regular_open                outcome      = REGULAR_OPENED;
    std::string                 reason;
    PACKFILE                   *package_file = pack_open_regular(filename, &package, &outcome, &reason);
    std::vector<output_refusal> refused;
    int                         result       = 1;

    // the package is opened first only to know it: it is never emptied as an output
    if (make_outputs("unpack", { "race.bmp", "texture.bmp" }, package_file ? &package : nullptr, &refused) ==
        OUTPUTS_REFUSED) {
        for (const output_refusal &output : refused)
            allegro_message("track package \"%s\" not read: %s: %s", filename, output.name.c_str(),
                            output.reason.c_str());
    } else if (package_file) {
        result = read_header(filename, package_file);
    } else if (outcome == REGULAR_NOT_A_FILE) {
        allegro_message("track package \"%s\": %s", filename, reason.c_str());
    } else {
        allegro_message("loading error \n file : \"%s\" not found", filename);
    }
    if (package_file)
        pack_fclose(package_file);
    return result;
}

// files.cpp -- what both systems' file calls share: the reasons, a received file read as a
// packfile to its real end, a file replaced whole through a packfile whose every write is checked
#include "files.h"
#include "files_system.h"

#include <cerrno>
#include <cstring>          // Required for: strerror, memcpy
#include <new>              // Required for: std::nothrow

const char OUTPUT_IS_A_LINK[]        = "it is a symbolic link";
const char OUTPUT_HAS_ANOTHER_NAME[] = "it has another name (a hard link), whose file would be emptied too";
const char OUTPUT_IS_THE_PACKAGE[]   = "it is the package being read";
const char FOLDER_IS_A_LINK[]        = "its folder is a symbolic link";

std::string unreadable_reason(int error)
{
    if (error == 0)
        return "could not be read: the file got shorter while it was read";
    return std::string("could not be read: ") + strerror(error);
}

std::string unwritable_reason(int error)
{
    return std::string("could not be written: ") + strerror(error);
}

std::string not_regular_reason(const char *kind)
{
    return std::string("not a regular file: it is ") + kind;
}

std::string folder_not_a_folder_reason(const char *folder)
{
    return std::string("its folder ") + folder + " is not a folder";
}

std::string elsewhere_reason(const std::string &where)
{
    return "not read: a symbolic link leads out of the working folder, to " + where;
}

bool read_regular(const regular_file &file, uint64_t from, unsigned char *out, uint64_t n)
{
    while (n > 0) {
        const size_t  step = n > (1u << 30) ? (size_t)1 << 30 : (size_t)n;
        const int64_t got  = read_regular_some(file, from, out, step);

        if (got <= 0) {
            if (got == 0)
                errno = 0;
            return false;
        }
        out += got;
        from += (uint64_t)got;
        n -= (uint64_t)got;
    }
    return true;
}

// --- A received file as a packfile ---------------------------------------------------------------
// NOTE: Allegro's own packfile over a file takes a read of 0 bytes before the size it was told as
// "try again", and spins for ever on a file that ends sooner (one cut while it is read, or a
// file of /sys whose size says 4096); here 0 is the end

struct regular_reader {
    regular_file  file;
    uint64_t      at;               // where the next read starts
    unsigned char buffer[4096];
    size_t        held;             // bytes in buffer
    size_t        next;             // the next of them to give
    bool          ended;
    bool          failed;
};

static bool refill(regular_reader *r)
{
    if (r->ended || r->failed)
        return false;

    const int64_t got = read_regular_some(r->file, r->at, r->buffer, sizeof(r->buffer));

    if (got <= 0) {
        r->ended  = got == 0;
        r->failed = got < 0;
        return false;
    }
    r->at += (uint64_t)got;
    r->held = (size_t)got;
    r->next = 0;
    return true;
}

static int reader_fclose(void *userdata)
{
    regular_reader *r = (regular_reader *)userdata;

    close_regular(r->file);
    delete r;
    return 0;
}

static int reader_getc(void *userdata)
{
    regular_reader *r = (regular_reader *)userdata;

    if (r->next == r->held && !refill(r))
        return EOF;
    return r->buffer[r->next++];
}

static int reader_ungetc(int c, void *userdata)
{
    regular_reader *r = (regular_reader *)userdata;

    if (r->next == 0)
        return EOF;
    r->buffer[--r->next] = (unsigned char)c;
    return c;
}

static long reader_fread(void *p, long n, void *userdata)
{
    regular_reader *r    = (regular_reader *)userdata;
    unsigned char  *out  = (unsigned char *)p;
    long            done = 0;

    while (done < n && (r->next < r->held || refill(r))) {
        size_t span = r->held - r->next;

        if (span > (size_t)(n - done))
            span = (size_t)(n - done);
        memcpy(out + done, r->buffer + r->next, span);
        r->next += span;
        done += (long)span;
    }
    return done;
}

static int reader_putc(int, void *)
{
    return EOF;
}

static long reader_fwrite(const void *, long, void *)
{
    return 0;
}

static int reader_fseek(void *userdata, int offset)
{
    regular_reader *r = (regular_reader *)userdata;

    if (offset < 0)
        return -1;
    while (offset > 0 && (r->next < r->held || refill(r))) {
        size_t span = r->held - r->next;

        if (span > (size_t)offset)
            span = (size_t)offset;
        r->next += span;
        offset -= (int)span;
    }
    return offset == 0 ? 0 : -1;
}

static int reader_feof(void *userdata)
{
    const regular_reader *r = (const regular_reader *)userdata;

    return r->ended && r->next == r->held;
}

static int reader_ferror(void *userdata)
{
    return ((const regular_reader *)userdata)->failed;
}

static const PACKFILE_VTABLE READER_VTABLE = {
    reader_fclose, reader_getc, reader_ungetc, reader_fread, reader_putc, reader_fwrite,
    reader_fseek, reader_feof, reader_ferror,
};

PACKFILE *pack_open_regular(const char *name, regular_file *file, regular_open *outcome, std::string *reason)
{
    *outcome = open_regular(name, file, reason);
    if (*outcome != REGULAR_OPENED)
        return nullptr;

    regular_reader *r = new (std::nothrow) regular_reader();
    PACKFILE       *f = r ? pack_fopen_vtable(&READER_VTABLE, r) : nullptr;

    if (!f) {
        close_regular(*file);
        delete r;
        *outcome = REGULAR_UNREADABLE;
        *reason  = unreadable_reason(ENOMEM);
        return nullptr;
    }
    r->file = *file;
    return f;
}

// --- The outputs of the working folder -----------------------------------------------------------

outputs_made make_outputs(const char *folder, const std::vector<const char *> &names, const regular_file *keep,
                          std::vector<output_refusal> *refused)
{
    std::string    folder_reason;
    const intptr_t dir = open_output_folder(folder, &folder_reason);

    if (dir == -1 && folder_reason.empty())
        return OUTPUTS_NO_FOLDER;

    std::vector<intptr_t> outputs(names.size(), -1);
    std::vector<bool>     created(names.size(), false);

    for (size_t i = 0; i < names.size(); i++) {
        std::string reason = folder_reason;
        bool        made   = false;

        if (dir != -1)
            outputs[i] = open_output(dir, folder, names[i], keep, &made, &reason);
        created[i] = made;
        if (outputs[i] == -1)
            refused->push_back({ std::string("./") + folder + "/" + names[i], reason });
    }
    // all or none: what this call made is taken away again, and nothing is emptied
    const bool all_fit = refused->empty();

    for (size_t i = 0; i < names.size(); i++) {
        if (outputs[i] == -1)
            continue;

        const int error = all_fit && !created[i] ? empty_output(outputs[i]) : 0;

        close_output(outputs[i]);
        if (!all_fit && created[i])
            remove_output(dir, folder, names[i]);
        if (error != 0)
            refused->push_back({ std::string("./") + folder + "/" + names[i], unwritable_reason(error) });
    }
    if (dir != -1)
        close_output(dir);
    return refused->empty() ? OUTPUTS_MADE : OUTPUTS_REFUSED;
}

// --- A file replaced whole -----------------------------------------------------------------------

// Bytes on their way to a new file, written in large pieces; the first failure is kept and
// nothing is written after it
struct checked_writer {
    int           fd;
    int           error;            // errno of the first failed write, or 0
    unsigned char buffer[65536];
    size_t        held;
};

static void drain(checked_writer *w)
{
    if (w->held > 0 && w->error == 0)
        w->error = write_all(w->fd, w->buffer, w->held);
    w->held = 0;
}

static int writer_fclose(void *userdata)
{
    checked_writer *w = (checked_writer *)userdata;

    drain(w);
    return w->error ? -1 : 0;
}

static int writer_getc(void *)
{
    return EOF;
}

static int writer_ungetc(int, void *)
{
    return EOF;
}

static long writer_fread(void *, long, void *)
{
    return 0;
}

static long writer_fwrite(const void *p, long n, void *userdata)
{
    checked_writer      *w  = (checked_writer *)userdata;
    const unsigned char *in = (const unsigned char *)p;
    long                 done = 0;

    while (done < n && w->error == 0) {
        size_t span = sizeof(w->buffer) - w->held;

        if (span > (size_t)(n - done))
            span = (size_t)(n - done);
        memcpy(w->buffer + w->held, in + done, span);
        w->held += span;
        done += (long)span;
        if (w->held == sizeof(w->buffer))
            drain(w);
    }
    return w->error ? 0 : done;
}

static int writer_putc(int c, void *userdata)
{
    const unsigned char byte = (unsigned char)c;

    return writer_fwrite(&byte, 1, userdata) == 1 ? byte : EOF;
}

static int writer_fseek(void *, int)
{
    return -1;
}

static int writer_feof(void *)
{
    return 0;
}

static int writer_ferror(void *userdata)
{
    return ((const checked_writer *)userdata)->error != 0;
}

static const PACKFILE_VTABLE WRITER_VTABLE = {
    writer_fclose, writer_getc, writer_ungetc, writer_fread, writer_putc, writer_fwrite,
    writer_fseek, writer_feof, writer_ferror,
};

bool replace_file(const char *name, bool (*write)(PACKFILE *file, void *context), void *context,
                  std::string *reason)
{
    replace_target target = { false, 0 };
    std::string    temporary;

    if (!check_replaceable(name, &target, reason))
        return false;

    const int fd = create_beside(name, target, &temporary, reason);

    if (fd < 0)
        return false;

    checked_writer *w     = new (std::nothrow) checked_writer();
    PACKFILE       *f     = w ? pack_fopen_vtable(&WRITER_VTABLE, w) : nullptr;
    int             error = 0;

    if (!f) {
        error = ENOMEM;
    } else {
        w->fd = fd;
        const bool wrote = write(f, context);

        pack_fclose(f);
        error = w->error;
        // a failure of the writer's own, with every write done: memory, most likely
        if (error == 0 && !wrote)
            error = ENOMEM;
    }
    delete w;

    // the commit point is the last step: until then name is as it was
    if (error == 0)
        error = flush_and_close(fd);
    else
        close_quietly(fd);
    if (error == 0)
        error = put_in_place(temporary, name);
    if (error != 0) {
        remove_quietly(temporary);
        *reason = unwritable_reason(error);
        return false;
    }
    return true;
}

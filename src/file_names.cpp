// file_names.cpp -- file names as the user gives them: the wide command line and wide file calls
// on Windows, the bytes as they are elsewhere; regular files opened for reading without waiting
#include "file_names.h"

// NOTE: _pack_fdopen, the packfile over an open descriptor that pack_fopen itself ends in, is
// declared only in Allegro's internal header
#include <allegro/internal/aintern.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>          // Required for: strerror

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>             // Required for: _wopen, _read, _lseeki64, _close, _get_osfhandle
#include <vector>
#include <winalleg.h>       // Required for: win_get_window, and windows.h after Allegro's own BITMAP
#else
#include <unistd.h>         // Required for: pread, close
#endif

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

static regular_open refuse(regular_open outcome, std::string *reason, const std::string &text)
{
    *reason = text;
    return outcome;
}

#ifdef _WIN32
// UTF-8 to UTF-16 and back; Windows' own conversions, so a character beyond U+FFFF becomes its
// two surrogates

static std::wstring wide_text(const char *utf8, size_t size)
{
    const int    n = size ? MultiByteToWideChar(CP_UTF8, 0, utf8, (int)size, nullptr, 0) : 0;
    std::wstring wide((size_t)n, L'\0');

    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8, (int)size, &wide[0], n);
    return wide;
}

static std::wstring wide_name(const char *utf8)
{
    return wide_text(utf8, strlen(utf8));
}

static std::string utf8_text(const wchar_t *wide)
{
    const int   n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 1 ? (size_t)n - 1 : 0, '\0');

    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], n, nullptr, nullptr);
    return text;
}

int run_with_utf8_arguments(int argc, wchar_t **wargv, int (*program)(int argc, char **argv))
{
    std::vector<std::string> words;
    std::vector<char *>      argv;

    for (int i = 0; i < argc; i++)
        words.push_back(utf8_text(wargv[i]));
    for (std::string &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    return program(argc, argv.data());
}

// The box of Allegro's Windows driver, with the whole of UTF-16
static void show_message(const char *text)
{
    HWND    window    = win_get_window();
    wchar_t title[256] = L"";

    while (*text == '\r' || *text == '\n')
        text++;
    GetWindowTextW(window, title, sizeof(title) / sizeof(title[0]));
    MessageBoxW(window, wide_name(text).c_str(), title, MB_OK);
}

void show_messages_in_utf8()
{
    system_driver->message = show_message;
}

// NOTE: Windows has no FIFOs, and opening a device such as NUL does not wait: the type of the
// path, looked at before it is opened, is enough there

static regular_open refuse_not_regular(std::string *reason, const char *, unsigned mode)
{
    const char *kind = (mode & _S_IFMT) == _S_IFDIR ? "a directory" : (mode & _S_IFMT) == _S_IFCHR ? "a device"
                                                                                                  : "not a file";

    return refuse(REGULAR_NOT_A_FILE, reason, std::string("not a regular file: it is ") + kind);
}

regular_open open_regular(const char *name, regular_file *file, std::string *reason)
{
    const std::wstring wide = wide_name(name);
    struct _stat64     st;

    if (_wstat64(wide.c_str(), &st) != 0)
        return errno == ENOENT ? refuse(REGULAR_MISSING, reason, "file not found")
                               : refuse(REGULAR_UNREADABLE, reason, unreadable_reason(errno));
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        return refuse_not_regular(reason, name, st.st_mode);
    file->fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
    if (file->fd < 0)
        return refuse(REGULAR_UNREADABLE, reason, unreadable_reason(errno));
    file->size = (uint64_t)st.st_size;
    return REGULAR_OPENED;
}

bool read_regular(const regular_file &file, uint64_t from, unsigned char *out, uint64_t n)
{
    if (_lseeki64(file.fd, (__int64)from, SEEK_SET) < 0)
        return false;
    while (n > 0) {
        const unsigned step = n > (1u << 30) ? (1u << 30) : (unsigned)n;
        const int      got  = _read(file.fd, out, step);

        if (got <= 0) {
            if (got == 0)
                errno = 0;
            return false;
        }
        out += got;
        n -= (uint64_t)got;
    }
    return true;
}

static void close_fd(int fd)
{
    _close(fd);
}

// Create name, or empty it, for writing: -1 with the reason when it cannot be; what is there
// and is not a regular file (a directory, a device such as NUL) is refused before it is opened
static int create_file(const char *name, std::string *reason)
{
    const std::wstring wide = wide_name(name);
    struct _stat64     st;

    if (_wstat64(wide.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG) {
        refuse_not_regular(reason, name, st.st_mode);
        return -1;
    }

    const int fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);

    if (fd < 0)
        *reason = unwritable_reason(errno);
    return fd;
}

// Write text to stream as a console shows it: false when stream is no console
static bool write_console(FILE *stream, const std::string &text)
{
    const HANDLE handle = (HANDLE)_get_osfhandle(_fileno(stream));
    DWORD        mode   = 0;

    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;

    const std::wstring wide    = wide_text(text.data(), text.size());
    DWORD              written = 0;

    fflush(stream);
    WriteConsoleW(handle, wide.data(), (DWORD)wide.size(), &written, nullptr);
    return true;
}
#else
// NOTE: opening a FIFO for reading waits until something writes to it. The type of the path is
// looked at first, and the file is opened without waiting (O_NONBLOCK) and looked at again, in
// case it was swapped in between; reads of a regular file are not changed by O_NONBLOCK.

static regular_open refuse_not_regular(std::string *reason, const char *name, mode_t mode)
{
    struct stat link;
    const char *kind = S_ISDIR(mode)  ? "a directory"
                     : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";

    if (lstat(name, &link) == 0 && S_ISLNK(link.st_mode))
        return refuse(REGULAR_NOT_A_FILE, reason, std::string("not a regular file: it is a symbolic link to ") + kind);
    return refuse(REGULAR_NOT_A_FILE, reason, std::string("not a regular file: it is ") + kind);
}

regular_open open_regular(const char *name, regular_file *file, std::string *reason)
{
    struct stat st;

    if (stat(name, &st) != 0)
        return errno == ENOENT ? refuse(REGULAR_MISSING, reason, "file not found")
                               : refuse(REGULAR_UNREADABLE, reason, unreadable_reason(errno));
    if (!S_ISREG(st.st_mode))
        return refuse_not_regular(reason, name, st.st_mode);
    file->fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file->fd < 0)
        return refuse(REGULAR_UNREADABLE, reason, unreadable_reason(errno));
    if (fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;

        close(file->fd);
        return S_ISREG(st.st_mode) ? refuse(REGULAR_UNREADABLE, reason, unreadable_reason(error))
                                   : refuse_not_regular(reason, name, st.st_mode);
    }
    file->size = (uint64_t)st.st_size;
    return REGULAR_OPENED;
}

bool read_regular(const regular_file &file, uint64_t from, unsigned char *out, uint64_t n)
{
    while (n > 0) {
        const size_t  step = n > (1u << 30) ? (size_t)1 << 30 : (size_t)n;
        const ssize_t got  = pread(file.fd, out, step, (off_t)from);

        if (got < 0 && errno == EINTR)
            continue;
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

static void close_fd(int fd)
{
    close(fd);
}

// Create name, or empty it, for writing: -1 with the reason when it cannot be
// NOTE: opening a FIFO for writing waits until something reads it, and O_TRUNC is not for what
// is not a regular file. So what is there is looked at first, opened without waiting and without
// emptying, looked at again, and only then emptied.
static int create_file(const char *name, std::string *reason)
{
    struct stat st;

    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        refuse_not_regular(reason, name, st.st_mode);
        return -1;
    }

    const int fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);

    if (fd < 0) {
        const int error = errno;

        // ENXIO: a FIFO with no reader, made in between
        if (error == ENXIO && stat(name, &st) == 0 && !S_ISREG(st.st_mode))
            refuse_not_regular(reason, name, st.st_mode);
        else
            *reason = unwritable_reason(error);
        return -1;
    }
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        refuse_not_regular(reason, name, st.st_mode);
        close(fd);
        return -1;
    }
    if (ftruncate(fd, 0) != 0) {
        *reason = unwritable_reason(errno);
        close(fd);
        return -1;
    }
    return fd;
}

static bool write_console(FILE *, const std::string &)
{
    return false;
}
#endif

void close_regular(const regular_file &file)
{
    close_fd(file.fd);
}

PACKFILE *pack_open_regular(const char *name, regular_open *outcome, std::string *reason)
{
    regular_file file = { -1, 0 };

    *outcome = open_regular(name, &file, reason);
    if (*outcome != REGULAR_OPENED)
        return nullptr;

    PACKFILE *packfile = _pack_fdopen(file.fd, "r");

    if (!packfile) {
        const int error = errno;

        close_regular(file);
        *outcome = refuse(REGULAR_UNREADABLE, reason, unreadable_reason(error));
    }
    return packfile;
}

PACKFILE *pack_create(const char *name, std::string *reason)
{
    const int fd = create_file(name, reason);

    if (fd < 0)
        return nullptr;

    PACKFILE *packfile = _pack_fdopen(fd, "w");

    if (!packfile) {
        *reason = unwritable_reason(errno);
        close_fd(fd);
    }
    return packfile;
}

void print_text(FILE *stream, const char *format, ...)
{
    va_list args, again;

    va_start(args, format);
    va_copy(again, args);
    const int   size = vsnprintf(nullptr, 0, format, args);
    std::string text(size > 0 ? (size_t)size : 0, '\0');

    if (size > 0)
        vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    va_end(args);
    if (!write_console(stream, text))
        fwrite(text.data(), 1, text.size(), stream);
}

// bmp_file.cpp -- whole image files: checked in memory, or read from disk and loaded; only a
// regular file is opened, without waiting, and only the bytes its image can need are read
#include "bmp_check.h"

#include <cerrno>
#include <cstring>          // Required for: strerror
#include <new>              // Required for: std::bad_alloc

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>             // Required for: _open, _read, _lseeki64, _close
#else
#include <unistd.h>         // Required for: pread, close
#endif

bool bmp_check(const unsigned char *data, size_t size, const bmp_limits &limits, bmp_layout *l,
               std::string *reason)
{
    const size_t head_size = size < BMP_HEAD_BYTES ? size : BMP_HEAD_BYTES;

    if (!bmp_check_headers(data, head_size, size, limits, l, reason))
        return false;
    return bmp_check_pixels(data + l->pixel_offset, size - l->pixel_offset, l, reason);
}

// An image file open for reading
struct image_file {
    int      fd;
    uint64_t size;
};

static bool refuse_unreadable(std::string *reason, int error)
{
    if (error == 0)
        return bmp_refuse(reason, "could not be read: the file got shorter while it was read");
    return bmp_refuse(reason, "could not be read: %s", strerror(error));
}

#ifdef _WIN32
// NOTE: Windows has no FIFOs, and opening a device such as NUL does not wait: the type of the
// path, looked at before it is opened, is enough there

static bool refuse_not_regular(std::string *reason, const char *, unsigned mode)
{
    return bmp_refuse(reason, "not a regular file: it is %s",
                      (mode & _S_IFMT) == _S_IFDIR ? "a directory" : (mode & _S_IFMT) == _S_IFCHR ? "a device"
                                                                                                 : "not a file");
}

static bool open_regular(const char *path, image_file *f, std::string *reason)
{
    struct _stat64 st;

    if (_stat64(path, &st) != 0)
        return errno == ENOENT ? bmp_refuse(reason, "file not found") : refuse_unreadable(reason, errno);
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        return refuse_not_regular(reason, path, st.st_mode);
    f->fd = _open(path, _O_RDONLY | _O_BINARY);
    if (f->fd < 0)
        return refuse_unreadable(reason, errno);
    f->size = (uint64_t)st.st_size;
    return true;
}

// Read n bytes from byte from on; false with errno set, or 0 when the file ends first
static bool read_at(image_file *f, uint64_t from, unsigned char *out, uint64_t n)
{
    if (_lseeki64(f->fd, (__int64)from, SEEK_SET) < 0)
        return false;
    while (n > 0) {
        const unsigned step = n > (1u << 30) ? (1u << 30) : (unsigned)n;
        const int      got  = _read(f->fd, out, step);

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

static void close_file(image_file *f)
{
    _close(f->fd);
}
#else
// NOTE: opening a FIFO for reading waits until something writes to it. The type of the path is
// looked at first, and the file is opened without waiting (O_NONBLOCK) and looked at again, in
// case it was swapped in between; reads of a regular file are not changed by O_NONBLOCK.

static bool refuse_not_regular(std::string *reason, const char *path, mode_t mode)
{
    struct stat link;
    const char *kind = S_ISDIR(mode)  ? "a directory"
                     : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";

    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
        return bmp_refuse(reason, "not a regular file: it is a symbolic link to %s", kind);
    return bmp_refuse(reason, "not a regular file: it is %s", kind);
}

static bool open_regular(const char *path, image_file *f, std::string *reason)
{
    struct stat st;

    if (stat(path, &st) != 0)
        return errno == ENOENT ? bmp_refuse(reason, "file not found") : refuse_unreadable(reason, errno);
    if (!S_ISREG(st.st_mode))
        return refuse_not_regular(reason, path, st.st_mode);
    f->fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (f->fd < 0)
        return refuse_unreadable(reason, errno);
    if (fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;

        close(f->fd);
        return S_ISREG(st.st_mode) ? refuse_unreadable(reason, error) : refuse_not_regular(reason, path, st.st_mode);
    }
    f->size = (uint64_t)st.st_size;
    return true;
}

// Read n bytes from byte from on; false with errno set, or 0 when the file ends first
static bool read_at(image_file *f, uint64_t from, unsigned char *out, uint64_t n)
{
    while (n > 0) {
        const size_t  step = n > (1u << 30) ? (size_t)1 << 30 : (size_t)n;
        const ssize_t got  = pread(f->fd, out, step, (off_t)from);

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

static void close_file(image_file *f)
{
    close(f->fd);
}
#endif

// Read, check and load an open file
static BITMAP *load_file(image_file *f, const bmp_limits &limits, std::string *reason, bmp_layout *layout)
{
    unsigned char head[BMP_HEAD_BYTES];
    const size_t  head_size = f->size < BMP_HEAD_BYTES ? (size_t)f->size : BMP_HEAD_BYTES;

    if (!read_at(f, 0, head, head_size)) {
        refuse_unreadable(reason, errno);
        return nullptr;
    }
    if (!bmp_check_headers(head, head_size, f->size, limits, layout, reason))
        return nullptr;

    // Only the pixel data are read, never more than an image of this size can need
    uint64_t available = f->size - layout->pixel_offset;

    if (available > layout->pixel_bytes)
        available = layout->pixel_bytes;

    std::vector<unsigned char> pixels;

    try {
        pixels.resize((size_t)available);
    } catch (const std::bad_alloc &) {
        bmp_refuse(reason, "not enough memory to read its %llu bytes of pixel data", (unsigned long long)available);
        return nullptr;
    }
    if (!read_at(f, layout->pixel_offset, pixels.data(), available)) {
        refuse_unreadable(reason, errno);
        return nullptr;
    }
    if (!bmp_check_pixels(pixels.data(), available, layout, reason))
        return nullptr;

    BITMAP *image = bmp_load_checked(pixels.data(), *layout);

    if (!image)
        bmp_refuse(reason, "not enough memory to load this %dx%d image", layout->width, layout->height);
    return image;
}

BITMAP *load_checked_bmp(const char *path, const bmp_limits &limits, std::string *reason, bmp_layout *layout)
{
    bmp_layout own;
    image_file f = { -1, 0 };

    if (!open_regular(path, &f, reason))
        return nullptr;

    BITMAP *image = load_file(&f, limits, reason, layout ? layout : &own);

    close_file(&f);
    return image;
}

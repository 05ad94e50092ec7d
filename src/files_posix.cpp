// files_posix.cpp -- the file calls on Linux and other POSIX systems, where a name is the bytes
// it is: nothing opened waits, no output follows a link, a replaced file is renamed into place
#include "files.h"
#include "files_system.h"

#include <cerrno>
#include <cstdarg>
#include <climits>          // Required for: PATH_MAX
#include <cstdlib>          // Required for: mkostemp, realpath
#include <cstring>          // Required for: strcmp, strncmp

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>         // Required for: pread, write, fsync, close, unlinkat

void load_libraries_from_system_only()
{
    // the dynamic loader searches only the paths it was built with and those the user set
}

void print_text(FILE *stream, const char *format, ...)
{
    va_list args;

    va_start(args, format);
    vfprintf(stream, format, args);
    va_end(args);
}

// --- Reading -------------------------------------------------------------------------------------
// NOTE: opening a FIFO for reading waits until something writes to it. The type of the path is
// looked at first, and the file is opened without waiting (O_NONBLOCK) and looked at again, in
// case it was swapped in between; reads of a regular file are not changed by O_NONBLOCK.

static const char *kind_of(mode_t mode)
{
    return S_ISDIR(mode)    ? "a directory"
           : S_ISFIFO(mode) ? "a named pipe (FIFO)"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a file";
}

static regular_open refuse(regular_open outcome, std::string *reason, const std::string &text)
{
    *reason = text;
    return outcome;
}

static regular_open refuse_not_regular(std::string *reason, const char *name, mode_t mode)
{
    struct stat link;

    if (lstat(name, &link) == 0 && S_ISLNK(link.st_mode))
        return refuse(REGULAR_NOT_A_FILE, reason, not_regular_reason((std::string("a symbolic link to ") + kind_of(mode)).c_str()));
    return refuse(REGULAR_NOT_A_FILE, reason, not_regular_reason(kind_of(mode)));
}

// Where the open file fd lies when that is outside the working folder; empty when it is inside,
// or when that cannot be told
static std::string outside_working_folder(int fd, const char *name)
{
    char       folder[PATH_MAX] = "";
    char       path[PATH_MAX]   = "";
    const auto link             = "/proc/self/fd/" + std::to_string(fd);
    ssize_t    n                = readlink(link.c_str(), path, sizeof(path) - 1);

    // the path of the open file itself; without /proc, the name's
    if (n > 0)
        path[n] = '\0';
    else if (!realpath(name, path))
        return "";
    if (!realpath(".", folder))
        return "";

    const std::string inside = std::string(folder) + (strcmp(folder, "/") == 0 ? "" : "/");

    return strncmp(path, inside.c_str(), inside.size()) == 0 ? "" : path;
}

regular_open open_regular(const char *name, regular_file *file, std::string *reason, bool within_working_folder)
{
    struct stat st;

    if (stat(name, &st) != 0)
        return errno == ENOENT ? refuse(REGULAR_MISSING, reason, "file not found")
                               : refuse(REGULAR_UNREADABLE, reason, unreadable_reason(errno));
    if (!S_ISREG(st.st_mode))
        return refuse_not_regular(reason, name, st.st_mode);
    file->fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file->fd < 0)
        return refuse(REGULAR_UNREADABLE, reason, unreadable_reason(errno));
    if (fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;

        close(file->fd);
        return S_ISREG(st.st_mode) ? refuse(REGULAR_UNREADABLE, reason, unreadable_reason(error))
                                   : refuse_not_regular(reason, name, st.st_mode);
    }
    if (within_working_folder) {
        const std::string where = outside_working_folder(file->fd, name);

        if (!where.empty()) {
            close(file->fd);
            return refuse(REGULAR_ELSEWHERE, reason, elsewhere_reason(where));
        }
    }
    file->size   = (uint64_t)st.st_size;
    file->volume = (uint64_t)st.st_dev;
    file->index  = (uint64_t)st.st_ino;
    return REGULAR_OPENED;
}

int64_t read_regular_some(const regular_file &file, uint64_t from, unsigned char *out, size_t n)
{
    for (;;) {
        const ssize_t got = pread(file.fd, out, n, (off_t)from);

        if (got >= 0 || errno != EINTR)
            return got;
    }
}

void close_regular(const regular_file &file)
{
    close(file.fd);
}

// --- The outputs of the working folder -----------------------------------------------------------
// NOTE: every output is opened inside the folder already opened, without following a link
// (O_NOFOLLOW, and the folder itself likewise), without waiting (O_NONBLOCK: a FIFO with no reader
// fails with ENXIO instead) and without emptying it; what was opened is looked at, and only when
// every output is fit is any emptied

// What is at name in folder, told without following a link
static std::string kind_at(int folder, const char *name)
{
    struct stat st;

    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return unwritable_reason(errno);
    if (S_ISLNK(st.st_mode))
        return OUTPUT_IS_A_LINK;
    return not_regular_reason(kind_of(st.st_mode));
}

intptr_t open_output(intptr_t dir, const char *, const char *name, const regular_file *keep, bool *created,
                     std::string *reason)
{
    const int   folder = (int)dir;
    const int   flags  = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int         fd     = openat(folder, name, flags | O_CREAT | O_EXCL, 0666);
    struct stat st;

    *created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = openat(folder, name, flags);
    if (fd < 0) {
        const int error = errno;

        // ELOOP: a link, O_NOFOLLOW refused it; ENXIO: a FIFO nobody reads, or a socket; EISDIR
        *reason = error == ELOOP || error == ENXIO || error == EISDIR ? kind_at(folder, name) : unwritable_reason(error);
        return -1;
    }
    if (fstat(fd, &st) != 0)
        *reason = unwritable_reason(errno);
    else if (!S_ISREG(st.st_mode))
        *reason = not_regular_reason(kind_of(st.st_mode));
    else if (keep && (uint64_t)st.st_dev == keep->volume && (uint64_t)st.st_ino == keep->index)
        *reason = OUTPUT_IS_THE_PACKAGE;
    else if (st.st_nlink > 1)
        *reason = OUTPUT_HAS_ANOTHER_NAME;
    else
        return fd;
    close(fd);
    if (*created)
        unlinkat(folder, name, 0);
    *created = false;
    return -1;
}

// The folder of the outputs is opened only to make files in it: where the system can, without
// leave to read it (a folder that may be written and searched but not listed is fine)
#ifdef O_PATH
static const int OUTPUT_FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
static const int OUTPUT_FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

intptr_t open_output_folder(const char *folder, std::string *reason)
{
    const int dir = open(folder, OUTPUT_FOLDER_FLAGS);

    if (dir >= 0 || errno == ENOENT)
        return dir;

    const int   error = errno;
    struct stat st;

    if (lstat(folder, &st) == 0 && S_ISLNK(st.st_mode))
        *reason = FOLDER_IS_A_LINK;
    else if (error == ENOTDIR)
        *reason = folder_not_a_folder_reason(folder);
    else
        *reason = unwritable_reason(error);
    return -1;
}

int empty_output(intptr_t output)
{
    return ftruncate((int)output, 0) == 0 ? 0 : errno;
}

void close_output(intptr_t handle)
{
    close((int)handle);
}

void remove_output(intptr_t dir, const char *, const char *name)
{
    unlinkat((int)dir, name, 0);
}

// --- Replacing a file whole ----------------------------------------------------------------------

bool check_replaceable(const char *name, replace_target *target, std::string *reason)
{
    struct stat st;

    if (lstat(name, &st) != 0) {
        if (errno == ENOENT) {
            target->exists = false;
            return true;
        }
        *reason = unwritable_reason(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat to;

        // what it points to: a link to a FIFO or a device is told as such
        if (stat(name, &to) == 0 && !S_ISREG(to.st_mode))
            *reason = not_regular_reason((std::string("a symbolic link to ") + kind_of(to.st_mode)).c_str());
        else
            *reason = std::string("not replaced: ") + OUTPUT_IS_A_LINK;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = not_regular_reason(kind_of(st.st_mode));
        return false;
    }
    // the new file takes its place whatever its permissions: ask as opening it for writing would
    if (access(name, W_OK) != 0) {
        *reason = unwritable_reason(errno);
        return false;
    }
    target->exists = true;
    target->mode   = (unsigned)(st.st_mode & 07777);
    return true;
}

int create_beside(const char *name, const replace_target &target, std::string *temporary, std::string *reason)
{
    const std::string path   = name;
    const size_t      slash  = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base   = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string       model  = folder + "." + base + ".XXXXXX";
    const int         fd     = mkostemp(&model[0], O_CLOEXEC);

    if (fd < 0) {
        *reason = unwritable_reason(errno);
        return -1;
    }
    // mkostemp makes it 0600: the file it replaces keeps its permissions, a new one gets the usual
    const mode_t mode = target.exists ? (mode_t)target.mode : [] {
        const mode_t mask = umask(0);

        umask(mask);
        return (mode_t)(0666 & ~mask);
    }();

    if (fchmod(fd, mode) != 0) {
        *reason = unwritable_reason(errno);
        close(fd);
        unlink(model.c_str());
        return -1;
    }
    *temporary = model;
    return fd;
}

int write_all(int fd, const unsigned char *bytes, size_t n)
{
    while (n > 0) {
        const ssize_t put = write(fd, bytes, n);

        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        bytes += put;
        n -= (size_t)put;
    }
    return 0;
}

int flush_and_close(int fd)
{
    int error = fsync(fd) == 0 ? 0 : errno;

    if (close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

void close_quietly(int fd)
{
    close(fd);
}

int put_in_place(const std::string &temporary, const char *name)
{
    if (rename(temporary.c_str(), name) != 0)
        return errno;

    // the new name itself on disk too; a file system that cannot sync a folder has lost nothing
    const size_t      slash  = temporary.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : temporary.substr(0, slash + 1);
    const int         dir    = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

void remove_quietly(const std::string &temporary)
{
    unlink(temporary.c_str());
}

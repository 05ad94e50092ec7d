// files_windows.cpp -- the file calls on Windows: names in UTF-8 opened as UTF-16 through the wide
// calls, no library from the working folder, no output through a link or onto a device, a
// replaced file moved into place
#include "files.h"
#include "files_system.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>          // Required for: strlen

#include <fcntl.h>
#include <io.h>             // Required for: _wopen, _read, _lseeki64, _close, _get_osfhandle, _open_osfhandle
#include <sys/stat.h>
#include <winalleg.h>       // Required for: win_get_window, and windows.h after Allegro's own BITMAP

// --- Libraries -----------------------------------------------------------------------------------
// NOTE: Allegro's start-up asks for DSETUP.DLL, DDRAW.DLL and DINPUT.DLL by bare name. No Windows
// has DSETUP.DLL in its own folders, so the search went on to the working folder, and a DLL left
// there by whoever made the folder ran in this process

void load_libraries_from_system_only()
{
    typedef BOOL(WINAPI * set_default_dll_directories)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found  = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;

    // Windows 8 on, and 7 with its update: the program's folder and the system's only
    if (found)
        reinterpret_cast<set_default_dll_directories>(reinterpret_cast<void (*)()>(found))(
            LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // every Windows since XP: the working folder out of the search
    SetDllDirectoryW(L"");
}

// --- Names and texts -----------------------------------------------------------------------------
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
    HWND    window     = win_get_window();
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

// The errno of a Windows error, so that both systems give the same words
static int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}

static std::wstring final_path(HANDLE handle);

// --- Reading -------------------------------------------------------------------------------------
// NOTE: Windows has no FIFOs, and opening a device such as NUL does not wait: the type of the
// path, looked at before it is opened, is enough there

static regular_open refuse(regular_open outcome, std::string *reason, const std::string &text)
{
    *reason = text;
    return outcome;
}

static const char *kind_of(unsigned mode)
{
    return (mode & _S_IFMT) == _S_IFDIR ? "a directory" : (mode & _S_IFMT) == _S_IFCHR ? "a device" : "not a file";
}

// Which file handle is: its volume and its index there
static bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info)
{
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info);
}

// Where the open file handle lies when that is outside the working folder; empty when it is
// inside, or when that cannot be told
static std::string outside_working_folder(HANDLE handle)
{
    const HANDLE working = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (working == INVALID_HANDLE_VALUE)
        return "";

    std::wstring       folder = final_path(working);
    const std::wstring path   = final_path(handle);

    CloseHandle(working);
    if (folder.empty() || path.empty())
        return "";
    if (folder.back() != L'\\')
        folder += L'\\';
    if (path.size() > folder.size() &&
        CompareStringOrdinal(path.c_str(), (int)folder.size(), folder.c_str(), (int)folder.size(), TRUE) == CSTR_EQUAL)
        return "";
    // shown without the \\?\ of a final path
    return utf8_text(path.compare(0, 4, L"\\\\?\\") == 0 ? path.c_str() + 4 : path.c_str());
}

regular_open open_regular(const char *name, regular_file *file, std::string *reason, bool within_working_folder)
{
    const std::wstring         wide = wide_name(name);
    struct _stat64             st;
    BY_HANDLE_FILE_INFORMATION info;

    if (_wstat64(wide.c_str(), &st) != 0)
        return errno == ENOENT ? refuse(REGULAR_MISSING, reason, "file not found")
                               : refuse(REGULAR_UNREADABLE, reason, unreadable_reason(errno));
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        return refuse(REGULAR_NOT_A_FILE, reason, not_regular_reason(kind_of(st.st_mode)));
    file->fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (file->fd < 0)
        return refuse(REGULAR_UNREADABLE, reason, unreadable_reason(errno));
    if (GetFileType((HANDLE)_get_osfhandle(file->fd)) != FILE_TYPE_DISK) {
        _close(file->fd);
        return refuse(REGULAR_NOT_A_FILE, reason, not_regular_reason("a device"));
    }
    if (within_working_folder) {
        const std::string where = outside_working_folder((HANDLE)_get_osfhandle(file->fd));

        if (!where.empty()) {
            _close(file->fd);
            return refuse(REGULAR_ELSEWHERE, reason, elsewhere_reason(where));
        }
    }
    file->size   = (uint64_t)st.st_size;
    file->volume = 0;
    file->index  = 0;
    if (identify((HANDLE)_get_osfhandle(file->fd), &info)) {
        file->volume = info.dwVolumeSerialNumber;
        file->index  = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    }
    return REGULAR_OPENED;
}

int64_t read_regular_some(const regular_file &file, uint64_t from, unsigned char *out, size_t n)
{
    const unsigned step = n > (1u << 30) ? (1u << 30) : (unsigned)n;

    if (_lseeki64(file.fd, (__int64)from, SEEK_SET) < 0)
        return -1;
    return _read(file.fd, out, step);
}

void close_regular(const regular_file &file)
{
    _close(file.fd);
}

// --- The outputs of the working folder -----------------------------------------------------------
// NOTE: a link (a symbolic link, a junction: any reparse point) is opened as itself
// (FILE_FLAG_OPEN_REPARSE_POINT) and refused; the folder is held open without leave to move or
// delete it while the outputs are made in it

static const DWORD OUTPUT_ACCESS = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
static const DWORD OUTPUT_FLAGS  = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// The path handle was opened at, every link on the way followed: empty when it cannot be told
static std::wstring final_path(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD        n = GetFinalPathNameByHandleW(handle, &path[0], (DWORD)path.size(), FILE_NAME_NORMALIZED);

    if (n >= path.size()) {
        path.assign(n + 1, L'\0');
        n = GetFinalPathNameByHandleW(handle, &path[0], (DWORD)path.size(), FILE_NAME_NORMALIZED);
    }
    path.resize(n < path.size() ? n : 0);
    return path;
}

// Whether handle was reached through a link on the way from folder to name: its final path is
// not the folder's followed by name
// NOTE: a link that Windows knows is a reparse point, refused as such; this also catches what
// shows as an ordinary file (a link of the file system underneath, as Wine shows a Unix one)
static bool reached_through_link(HANDLE folder, HANDLE handle, const std::wstring &name)
{
    const std::wstring from = final_path(folder);
    const std::wstring to   = final_path(handle);
    const std::wstring want = from + (from.empty() || from.back() != L'\\' ? L"\\" : L"") + name;

    return !from.empty() && !to.empty() &&
           CompareStringOrdinal(to.c_str(), (int)to.size(), want.c_str(), (int)want.size(), TRUE) != CSTR_EQUAL;
}

// What is at path, told without following a link, when it could not be opened for writing
static std::string kind_at(const std::wstring &path, DWORD error)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());

    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return OUTPUT_IS_A_LINK;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return not_regular_reason("a directory");
    return unwritable_reason(errno_of(error));
}

// The path of name in folder
static std::wstring output_path(const char *folder, const char *name)
{
    return wide_name(folder) + L"\\" + wide_name(name);
}

intptr_t open_output(intptr_t dir, const char *folder_name, const char *name_utf8, const regular_file *keep,
                     bool *created, std::string *reason)
{
    const HANDLE               folder = (HANDLE)dir;
    const std::wstring         path   = output_path(folder_name, name_utf8);
    const std::wstring         name   = wide_name(name_utf8);
    HANDLE                     h = CreateFileW(path.c_str(), OUTPUT_ACCESS, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                               OUTPUT_FLAGS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;

    *created = h != INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
        h = CreateFileW(path.c_str(), OUTPUT_ACCESS, FILE_SHARE_READ, nullptr, OPEN_EXISTING, OUTPUT_FLAGS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *reason = kind_at(path, GetLastError());
        return -1;
    }
    if (GetFileType(h) != FILE_TYPE_DISK)
        *reason = not_regular_reason("a device");
    else if (!identify(h, &info))
        *reason = unwritable_reason(errno_of(GetLastError()));
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || reached_through_link(folder, h, name))
        *reason = OUTPUT_IS_A_LINK;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        *reason = not_regular_reason("a directory");
    else if (keep && info.dwVolumeSerialNumber == keep->volume &&
             (((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow) == keep->index)
        *reason = OUTPUT_IS_THE_PACKAGE;
    else if (info.nNumberOfLinks > 1)
        *reason = OUTPUT_HAS_ANOTHER_NAME;
    else
        return (intptr_t)h;
    CloseHandle(h);
    if (*created)
        DeleteFileW(path.c_str());
    *created = false;
    return -1;
}

intptr_t open_output_folder(const char *folder_utf8, std::string *reason)
{
    const std::wstring folder = wide_name(folder_utf8);
    const HANDLE       dir    = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info;

    if (dir == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();

        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            *reason = unwritable_reason(errno_of(error));
        return -1;
    }
    const HANDLE working = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool   linked  = working != INVALID_HANDLE_VALUE && reached_through_link(working, dir, folder);

    if (working != INVALID_HANDLE_VALUE)
        CloseHandle(working);
    if (!identify(dir, &info))
        *reason = unwritable_reason(errno_of(GetLastError()));
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || linked)
        *reason = FOLDER_IS_A_LINK;
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        *reason = folder_not_a_folder_reason(folder_utf8);
    else
        return (intptr_t)dir;
    CloseHandle(dir);
    return -1;
}

int empty_output(intptr_t output)
{
    const LARGE_INTEGER start = {};

    if (!SetFilePointerEx((HANDLE)output, start, nullptr, FILE_BEGIN) || !SetEndOfFile((HANDLE)output))
        return errno_of(GetLastError());
    return 0;
}

void close_output(intptr_t handle)
{
    CloseHandle((HANDLE)handle);
}

void remove_output(intptr_t, const char *folder, const char *name)
{
    DeleteFileW(output_path(folder, name).c_str());
}

// --- Replacing a file whole ----------------------------------------------------------------------

// Whether the last part of a name is one of the devices Windows keeps in every folder, whatever
// its extension: CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9 (and their superscript digits)
static bool is_device_name(const std::wstring &name)
{
    static const wchar_t *const DEVICES[] = { L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$" };
    const size_t                slash     = name.find_last_of(L"\\/:");
    std::wstring                base      = name.substr(slash == std::wstring::npos ? 0 : slash + 1);
    const size_t                dot       = base.find(L'.');

    if (dot != std::wstring::npos)
        base.resize(dot);
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.'))
        base.pop_back();
    for (wchar_t &c : base)
        c = (wchar_t)towupper(c);
    for (const wchar_t *device : DEVICES)
        if (base == device)
            return true;
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        const wchar_t digit = base[3];

        return (digit >= L'0' && digit <= L'9') || digit == L'\x00B9' || digit == L'\x00B2' || digit == L'\x00B3';
    }
    return false;
}

bool check_replaceable(const char *name, replace_target *target, std::string *reason)
{
    const std::wstring wide = wide_name(name);

    if (is_device_name(wide)) {
        *reason = not_regular_reason("a device");
        return false;
    }

    // looked at as itself: a link is not followed, a device not read from
    const DWORD  share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD  flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE h     = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, flags, nullptr);
    BY_HANDLE_FILE_INFORMATION info;

    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();

        if (error == ERROR_FILE_NOT_FOUND) {
            target->exists = false;
            return true;
        }
        *reason = unwritable_reason(errno_of(error));
        return false;
    }

    const bool         disk   = GetFileType(h) == FILE_TYPE_DISK;
    const bool         seen   = identify(h, &info);
    const DWORD        error  = GetLastError();
    const size_t       slash  = wide.find_last_of(L"\\/:");
    const std::wstring folder = slash == std::wstring::npos ? L"." : wide.substr(0, slash + 1);
    const HANDLE       parent = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool         linked = parent != INVALID_HANDLE_VALUE &&
                        reached_through_link(parent, h, wide.substr(slash == std::wstring::npos ? 0 : slash + 1));

    if (parent != INVALID_HANDLE_VALUE)
        CloseHandle(parent);
    CloseHandle(h);
    if (!disk)
        *reason = not_regular_reason("a device");
    else if (!seen)
        *reason = unwritable_reason(errno_of(error));
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || linked)
        *reason = std::string("not replaced: ") + OUTPUT_IS_A_LINK;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        *reason = not_regular_reason("a directory");
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        *reason = unwritable_reason(EACCES);
    else {
        target->exists = true;
        target->mode   = info.dwFileAttributes;
        return true;
    }
    return false;
}

int create_beside(const char *name, const replace_target &, std::string *temporary, std::string *reason)
{
    const std::string path   = name;
    const size_t      slash  = path.find_last_of("\\/:");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base   = slash == std::string::npos ? path : path.substr(slash + 1);

    // a name no other writer has: made with CREATE_NEW, tried again on a clash
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        char suffix[32];

        snprintf(suffix, sizeof(suffix), ".%08lx%02x.tmp", (unsigned long)GetTickCount() ^ GetCurrentProcessId(),
                 attempt);

        const std::string  candidate = folder + "~" + base + suffix;
        const HANDLE       h = CreateFileW(wide_name(candidate.c_str()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);

        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            *reason = unwritable_reason(errno_of(GetLastError()));
            return -1;
        }

        const int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);

        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(wide_name(candidate.c_str()).c_str());
            *reason = unwritable_reason(EMFILE);
            return -1;
        }
        *temporary = candidate;
        return fd;
    }
    *reason = unwritable_reason(EEXIST);
    return -1;
}

int write_all(int fd, const unsigned char *bytes, size_t n)
{
    const HANDLE h = (HANDLE)_get_osfhandle(fd);

    while (n > 0) {
        const DWORD step = n > (1u << 30) ? (1u << 30) : (DWORD)n;
        DWORD       put  = 0;

        if (!WriteFile(h, bytes, step, &put, nullptr))
            return errno_of(GetLastError());
        if (put == 0)
            return EIO;
        bytes += put;
        n -= put;
    }
    return 0;
}

int flush_and_close(int fd)
{
    const int error = FlushFileBuffers((HANDLE)_get_osfhandle(fd)) ? 0 : errno_of(GetLastError());

    // _close closes the handle too
    if (_close(fd) != 0 && error == 0)
        return EIO;
    return error;
}

void close_quietly(int fd)
{
    _close(fd);
}

int put_in_place(const std::string &temporary, const char *name)
{
    if (!MoveFileExW(wide_name(temporary.c_str()).c_str(), wide_name(name).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return errno_of(GetLastError());
    return 0;
}

void remove_quietly(const std::string &temporary)
{
    DeleteFileW(wide_name(temporary.c_str()).c_str());
}

// files_system.h -- what each system's file calls (files_posix.cpp, files_windows.cpp) give the
// part both share (files.cpp); no program or library uses it
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a file about to be replaced is: whether there is one, and its permissions to keep
struct replace_target {
    bool     exists;
    unsigned mode;
};

// Whether name may be replaced whole: false with the reason when it is not a regular file this
// user may write (or the system's own refusal, such as a device name on Windows)
bool check_replaceable(const char *name, replace_target *target, std::string *reason);

// A new file beside name, made for this writer alone, with the permissions of target when it
// exists: its descriptor, and its name in *temporary; -1 with the reason when it cannot be made
int create_beside(const char *name, const replace_target &target, std::string *temporary, std::string *reason);

// Write n bytes to fd: 0, or the errno of the first failure
int write_all(int fd, const unsigned char *bytes, size_t n);

// Flush fd to disk and close it: 0, or the errno of the first failure (it is closed either way)
int flush_and_close(int fd);

// Close fd without a word, after a failure
void close_quietly(int fd);

// Put temporary in name's place in one step: 0, or the errno of the failure
int put_in_place(const std::string &temporary, const char *name);

// Remove a file of create_beside after a failure
void remove_quietly(const std::string &temporary);

// The reasons both systems give an output that is not made
extern const char OUTPUT_IS_A_LINK[];
extern const char OUTPUT_HAS_ANOTHER_NAME[];
extern const char OUTPUT_IS_THE_PACKAGE[];
extern const char FOLDER_IS_A_LINK[];

// "not a regular file: it is " and what it is
std::string not_regular_reason(const char *kind);

// "not read: a symbolic link leads out of the working folder, to " and where
std::string elsewhere_reason(const std::string &where);

// files_system.h -- what each system's file calls (files_posix.cpp, files_windows.cpp) give the
// part both share (files.cpp); no program or library uses it
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files.h"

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

// The outputs of the working folder, through the system's handles (-1 for none)

// The folder of the outputs, opened without following a link and held while they are made: -1
// when there is none (*reason left empty) or when it is not fit (*reason says why)
intptr_t open_output_folder(const char *folder, std::string *reason);

// Open name in the folder held as dir for writing, creating it if need be, and look at it: -1
// with the reason when it is not fit (what this call made for it is taken away again); *created
// says whether this call made it
intptr_t open_output(intptr_t dir, const char *folder, const char *name, const regular_file *keep, bool *created,
                     std::string *reason);

// Empty an output of open_output: 0, or the errno of the failure
int empty_output(intptr_t output);

// Close an output or the folder
void close_output(intptr_t handle);

// Take away an output this call made, once it is closed
void remove_output(intptr_t dir, const char *folder, const char *name);

// The reasons both systems give an output that is not made
extern const char OUTPUT_IS_A_LINK[];
extern const char OUTPUT_HAS_ANOTHER_NAME[];
extern const char OUTPUT_IS_THE_PACKAGE[];
extern const char FOLDER_IS_A_LINK[];

// "its folder FOLDER is not a folder"
std::string folder_not_a_folder_reason(const char *folder);

// "not a regular file: it is " and what it is
std::string not_regular_reason(const char *kind);

// "not read: a symbolic link leads out of the working folder, to " and where
std::string elsewhere_reason(const std::string &where);

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane {

// The system calls a replace makes, so tests can inject failures (ENOSPC, a failing rename).
struct FileOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fdatasync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    static const FileOps& real();
};

// The start of the names of the temporary files that replacing `target` writes: a full stop, the
// file name and ".tmp", in the same folder. Each replacement adds a fresh suffix of its own.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// A file made under a fresh name that begins with `prefix`, exclusively (a name that exists, a
// link included, is never opened), with `mode`: its path and its open descriptor, or the errno
// value.
struct TemporaryFile {
    std::filesystem::path path;
    int fd = -1;
};
std::expected<TemporaryFile, int> create_temporary_file(const std::filesystem::path& prefix, mode_t mode,
                                                        const FileOps& ops = FileOps::real());

// Whether a file name is one that `create_temporary_file` gives for `prefix`: its file name, a
// full stop and eight letters or digits.
bool is_temporary_file_name(std::string_view name, const std::filesystem::path& prefix);

// Removes what replacements cut short (a power cut, a kill) left in `folder`: the regular files
// whose names `create_temporary_file` gives for one of `prefixes`, never a link or a folder, as
// the replacements make neither. Gives the paths removed.
std::vector<std::filesystem::path> remove_temporary_files(const std::filesystem::path& folder,
                                                          const std::vector<std::filesystem::path>& prefixes);

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the new
// file: write a temporary file in the same folder with `mode`, flush it, rename it over the
// target, flush the folder. On failure the temporary file is removed and the target is untouched;
// the message is the operating system's description of the failure.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                          const FileOps& ops = FileOps::real());
// The same with temporary names that begin with a prefix of the caller's choosing, for files whose
// temporary name is part of their format; it must lie in the target's folder.
Result<void> replace_file_via(const std::filesystem::path& target, const std::filesystem::path& temporary_prefix,
                              std::string_view bytes, mode_t mode, const FileOps& ops = FileOps::real());

// The most that the readers of day files, datasets, the history page and the weather cache take.
inline constexpr std::size_t data_file_limit_bytes = 8 * 1024 * 1024;

// The error of a read whose path names no regular file (a named pipe, a device, a socket).
inline constexpr int not_a_regular_file = -1;

// Reads a whole regular file (links are followed) of at most `max_bytes`. Opening never waits: a
// named pipe or a device is refused (`not_a_regular_file`, EISDIR for a folder) before anything is
// read, and a larger file gives EFBIG. The message is the description of the failure.
Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes = SIZE_MAX);
// The same, keeping the errno value, so a missing file can be told apart from other failures.
std::expected<std::string, int> read_file_errno(const std::filesystem::path& path, std::size_t max_bytes = SIZE_MAX);

// The operating system's description of an errno value ("not a regular file" for `not_a_regular_file`).
std::string os_error_text(int error_number);

}  // namespace korvane

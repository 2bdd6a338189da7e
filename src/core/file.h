#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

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

// The temporary file that replacing `target` writes: a full stop, the file name and ".tmp",
// in the same folder.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the new
// file: write a temporary file in the same folder with `mode`, flush it, rename it over the
// target, flush the folder. On failure the temporary file is removed and the target is untouched;
// the message is the operating system's description of the failure.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                          const FileOps& ops = FileOps::real());
// The same through a temporary file of the caller's choosing, for files whose temporary name is
// part of their format; it must lie in the target's folder.
Result<void> replace_file_via(const std::filesystem::path& target, const std::filesystem::path& temporary,
                              std::string_view bytes, mode_t mode, const FileOps& ops = FileOps::real());

// Reads a whole file; the message is the operating system's description of the failure.
Result<std::string> read_file(const std::filesystem::path& path);
// The same, keeping the errno value, so a missing file can be told apart from other failures.
std::expected<std::string, int> read_file_errno(const std::filesystem::path& path);

// The operating system's description of an errno value.
std::string os_error_text(int error_number);

}  // namespace korvane

#include "core/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace korvane {

namespace {
int real_open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
}  // namespace

const FileOps& FileOps::real() {
    static const FileOps ops{real_open, ::write, ::fdatasync, ::fchmod, ::close, ::rename};
    return ops;
}

std::string os_error_text(int error_number) {
    return std::error_code(error_number, std::generic_category()).message() + " (os error " +
           std::to_string(error_number) + ")";
}

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".tmp");
}

Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                          const FileOps& ops) {
    return replace_file_via(target, temporary_path_for(target), bytes, mode, ops);
}

Result<void> replace_file_via(const std::filesystem::path& target, const std::filesystem::path& temp,
                              std::string_view bytes, mode_t mode, const FileOps& ops) {
    auto failed = [&](int err, int fd) -> Result<void> {
        if (fd >= 0) ops.close(fd);
        ::unlink(temp.c_str());
        return fail(os_error_text(err));
    };

    int fd = ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return failed(errno, -1);
    // The umask may have narrowed the mode, and a leftover temporary file keeps its old one.
    if (ops.fchmod(fd, mode) != 0) return failed(errno, fd);

    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ops.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno, fd);
        }
        if (n == 0) return failed(EIO, fd);
        done += static_cast<std::size_t>(n);
    }
    if (ops.fdatasync(fd) != 0) return failed(errno, fd);
    if (ops.close(fd) != 0) return failed(errno, -1);
    if (ops.rename(temp.c_str(), target.c_str()) != 0) return failed(errno, -1);

    // Flush the folder so the rename itself survives a power cut.
    auto folder = target.parent_path();
    if (folder.empty()) folder = ".";
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<std::string, int> read_file_errno(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::unexpected(EISDIR);
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

Result<std::string> read_file(const std::filesystem::path& path) {
    auto bytes = read_file_errno(path);
    if (!bytes) return fail(os_error_text(bytes.error()));
    return std::move(*bytes);
}

}  // namespace korvane

/*
 * Replaces files so that a reader finds either the old content or the complete new one, and reads
 * regular files up to a size limit. A replacement goes to a freshly named temporary file, which
 * gets its mode, is written, flushed and closed, and is then renamed over the target. That order
 * matters: the rename must come last, once the bytes are on disk. Temporary names follow a fixed
 * pattern, by which leftovers can later be recognised and removed. Low-level steps report errno
 * values, which the outer functions turn into text.
 */
#include "core/file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace korvane {

namespace {
// The system's open is variadic; this gives it a fixed three-argument signature that the table of
// operations can point to.
int real_open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

// Bits for a fresh name. Safety comes from O_EXCL, not from the name: without the system's
// randomness a mix of the clock, the process and a counter only has to find a free name.
std::uint64_t fresh_bits() {
    std::uint64_t bits = 0;
    // GRND_NONBLOCK makes the call fail instead of waiting when the system's random pool is not
    // ready yet, early in boot for example.
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    static std::atomic<std::uint64_t> counter{0};
    // The atomic counter gives calls within one clock tick different values, also across threads.
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter++ * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

const FileOps& FileOps::real() {
    static const FileOps ops{real_open, ::write, ::fdatasync, ::fchmod, ::close, ::rename};
    return ops;
}

std::string os_error_text(int error_number) {
    // Tested first because this value is the program's own marker, not an errno the system could
    // describe.
    if (error_number == not_a_regular_file) return "not a regular file";
    return std::error_code(error_number, std::generic_category()).message() + " (os error " +
           std::to_string(error_number) + ")";
}

// "conf/a.toml" gives "conf/.a.toml.tmp". It is only a prefix, to which create_temporary_file adds
// a dot and random letters. It stays in the target's folder, so the later rename does not cross
// file systems.
std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".tmp");
}

namespace {
constexpr std::string_view name_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t name_suffix_letters = 8;
}  // namespace

// Mirrors the names create_temporary_file builds, so the two must change together. With prefix
// ".a.toml.tmp", the name ".a.toml.tmp.Ab3dE9xZ" matches, while a shorter suffix or one with a
// dash does not.
bool is_temporary_file_name(std::string_view name, const std::filesystem::path& prefix) {
    const std::string start = prefix.filename().string() + ".";
    if (name.size() != start.size() + name_suffix_letters || !name.starts_with(start)) return false;
    return name.substr(start.size()).find_first_not_of(name_letters) == std::string_view::npos;
}

// Works as far as it can: a folder that cannot be opened gives an empty list, and an error while
// listing ends the loop with what was removed so far. Files are chosen by name and type alone, so
// no replacement using these prefixes may be in progress.
std::vector<std::filesystem::path> remove_temporary_files(const std::filesystem::path& folder,
                                                          const std::vector<std::filesystem::path>& prefixes) {
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder.empty() ? std::filesystem::path(".") : folder, ec), end;
    for (; !ec && entries != end; entries.increment(ec)) {
        const std::string name = entries->path().filename().string();
        const bool ours = std::any_of(prefixes.begin(), prefixes.end(),
                                      [&](const auto& prefix) { return is_temporary_file_name(name, prefix); });
        std::error_code status_error;
        // symlink_status looks at the entry itself, so a link with a matching name is left alone,
        // as is an entry whose status cannot be read.
        if (!ours || entries->symlink_status(status_error).type() != std::filesystem::file_type::regular) continue;
        if (::unlink(entries->path().c_str()) == 0) removed.push_back(entries->path());
    }
    return removed;
}

// On success the caller owns both the open descriptor and the file on disk. Only a name collision
// is retried, up to 100 times; other errors return at once.
std::expected<TemporaryFile, int> create_temporary_file(const std::filesystem::path& prefix, mode_t mode,
                                                        const FileOps& ops) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix.filename().string() + ".";
        // Writes the bits as base-62 digits, lowest first: 63 gives "bb" followed by six times
        // "a".
        for (std::uint64_t bits = fresh_bits(), k = 0; k < name_suffix_letters; ++k, bits /= name_letters.size())
            name += name_letters[bits % name_letters.size()];
        auto path = prefix.parent_path() / name;
        // O_EXCL never opens a name that exists, a dangling link included; O_NOFOLLOW says so twice.
        const int fd = ops.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return TemporaryFile{std::move(path), fd};
        if (errno != EEXIST) return std::unexpected(errno);
    }
    return std::unexpected(EEXIST);
}

Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                          const FileOps& ops) {
    return replace_file_via(target, temporary_path_for(target), bytes, mode, ops);
}

// The prefix must lie on the same file system as the target, or the rename fails. Until the rename
// succeeds the target is untouched, and each failure removes the temporary file.
Result<void> replace_file_via(const std::filesystem::path& target, const std::filesystem::path& temporary_prefix,
                              std::string_view bytes, mode_t mode, const FileOps& ops) {
    auto created = create_temporary_file(temporary_prefix, mode, ops);
    if (!created) return fail(os_error_text(created.error()));
    const auto& temp = created->path;
    // The error number is passed by value, so the close and unlink here cannot overwrite it. A
    // negative fd means the descriptor is already closed.
    auto failed = [&](int err, int fd) -> Result<void> {
        if (fd >= 0) ops.close(fd);
        ::unlink(temp.c_str());
        return fail(os_error_text(err));
    };

    const int fd = created->fd;
    // The umask may have narrowed the mode.
    if (ops.fchmod(fd, mode) != 0) return failed(errno, fd);

    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part: if 4 of 10 bytes go through, the next call offers the
        // remaining 6. Empty input skips the loop and leaves an empty file.
        ssize_t n = ops.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno, fd);
        }
        // Without progress the loop would never end, so zero counts as an I/O error.
        if (n == 0) return failed(EIO, fd);
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a power cut could leave the target's name on a file whose data
    // never reached the disk.
    if (ops.fdatasync(fd) != 0) return failed(errno, fd);
    // Linux releases the descriptor even when close reports an error, so -1 prevents a second
    // close that could hit a descriptor another thread has just opened.
    if (ops.close(fd) != 0) return failed(errno, -1);
    if (ops.rename(temp.c_str(), target.c_str()) != 0) return failed(errno, -1);

    // Flush the folder so the rename itself survives a power cut.
    auto folder = target.parent_path();
    // A bare file name has an empty parent, which open would reject.
    if (folder.empty()) folder = ".";
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target already holds the new bytes here, so trouble with the folder does not turn the
    // result into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<std::string, int> read_file_errno(const std::filesystem::path& path, std::size_t max_bytes) {
    // Without O_NONBLOCK opening a named pipe waits for a writer; what is opened is looked at
    // before a byte is read, so neither a pipe nor a device is ever read from.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::unexpected(errno);
    auto failed = [fd](int err) -> std::expected<std::string, int> {
        ::close(fd);
        return std::unexpected(err);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(errno);
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (!S_ISREG(st.st_mode)) return failed(not_a_regular_file);
    // The negative test comes first, since the cast would turn a negative size into a huge one.
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes) return failed(EFBIG);

    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        // One byte beyond the limit tells a file that grew since its size was read.
        const std::size_t left = max_bytes - out.size();
        // With a limit of 10 and 10 bytes held, one byte is requested: getting none means the end,
        // getting one means too big. The one is added only when left is below the buffer size, so
        // it cannot overflow even for the largest limit.
        const ssize_t n = ::read(fd, buf, left >= sizeof buf ? sizeof buf : left + 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > max_bytes) return failed(EFBIG);
    }
    ::close(fd);
    return out;
}

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    auto bytes = read_file_errno(path, max_bytes);
    if (!bytes) return fail(os_error_text(bytes.error()));
    return std::move(*bytes);
}

}  // namespace korvane

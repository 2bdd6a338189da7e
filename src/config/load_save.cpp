#include "config/load_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "config/document_forms.h"
#include "core/log.h"
#include "core/unicode.h"

namespace korvane::config {

namespace {

constexpr mode_t private_mode = 0600;  // the file and its copy hold the board's token

std::string joined(const std::vector<std::string>& messages) {
    std::string out;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i) out += '\n';
        out += messages[i];
    }
    return out;
}

std::string file_name_or_default(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || !check_utf8(name)) return "config.toml";
    return name;
}

std::filesystem::path temporary_config_path(const std::filesystem::path& target) {
    return target.parent_path() / ("." + file_name_or_default(target) + ".tmp");
}

std::mutex copy_failure_mutex;
std::optional<std::string> copy_failure;  // the last write of a copy that failed, until one succeeds

// A text that sets no setting (an empty file, a template of comments) reads as the defaults, and an
// empty one is as likely a file caught between its truncation and its new text: it never takes the
// place of a copy that has content.
void keep_as_last_good(const std::filesystem::path& copy, std::string_view bytes) {
    struct stat st {};
    if (::stat(copy.c_str(), &st) == 0 && st.st_size > 0 && !toml_sets_a_document_key(bytes)) return;
    auto written = replace_file(copy, bytes, private_mode);
    std::lock_guard lock(copy_failure_mutex);
    if (written) {
        copy_failure.reset();
        return;
    }
    copy_failure = "cannot write the last-known-good copy " + copy.string() + ": " + written.error();
    log::get("korvane::config")->error("{}", *copy_failure);
}

// Read, normalized and validated; a save checks the previous file this way without the WARN
// lines that belong to a load.
Result<AppConfig> read_validated(std::string_view bytes, bool log_normalization) {
    auto config = document_from_toml_bytes(bytes);
    if (!config) return std::unexpected(std::move(config.error()));
    config->normalize_runtime(log_normalization);
    if (auto messages = config->validation_errors(); !messages.empty())
        return fail("configuration validation failed:\n" + joined(messages));
    return std::move(*config);
}

// The new text goes to a temporary file that is flushed before the previous file is kept as the
// last-known-good copy and the temporary file is renamed over the target: a crash at any moment
// leaves the old or the new text in place.
Result<void> replace_config_file(const std::filesystem::path& target, std::string_view text, const FileOps& ops) {
    // A fresh name, made exclusively: a link planted at the temporary name is never written through.
    auto created = create_temporary_file(temporary_config_path(target), private_mode, ops);
    if (!created) return fail(os_error_text(created.error()));
    const auto temp = created->path;
    auto failed = [&](int err, int fd) -> Result<void> {
        if (fd >= 0) ops.close(fd);
        ::unlink(temp.c_str());
        return fail(os_error_text(err));
    };
    const int fd = created->fd;
    // The umask may narrow the mode.
    if (ops.fchmod(fd, private_mode) != 0) return failed(errno, fd);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ops.write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno, fd);
        }
        if (n == 0) return failed(EIO, fd);
        done += static_cast<std::size_t>(n);
    }
    for (;;) {
        if (ops.fdatasync(fd) == 0) break;
        if (errno != EINTR) return failed(errno, fd);
    }
    if (ops.close(fd) != 0) return failed(errno, -1);

    // Only a previous file that itself loads may replace the copy: while the board runs on its
    // copy because the file is broken, the broken file must not take the copy's place.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (auto previous = read_file(target, config_file_limit_bytes); previous && read_validated(*previous, false))
            keep_as_last_good(last_good_config_path(target), *previous);
    }

    if (ops.rename(temp.c_str(), target.c_str()) != 0) return failed(errno, -1);
    auto folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace

std::filesystem::path last_good_config_path(const std::filesystem::path& config_path) {
    return config_path.parent_path() / (file_name_or_default(config_path) + ".last-good");
}

Result<AppConfig> AppConfig::from_validated_toml(std::string_view bytes) {
    return read_validated(bytes, true);
}

void keep_last_good_copy(const std::filesystem::path& config_path, std::string_view bytes) {
    keep_as_last_good(last_good_config_path(config_path), bytes);
}

std::optional<std::string> last_good_copy_failure() {
    std::lock_guard lock(copy_failure_mutex);
    return copy_failure;
}

std::optional<std::string> last_good_setup_bytes(const std::filesystem::path& config_path) {
    const auto copy = last_good_config_path(config_path);
    struct stat st {};
    if (::stat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return std::nullopt;
    auto bytes = read_file(copy, config_file_limit_bytes);
    if (!bytes || !read_validated(*bytes, false) || !toml_sets_a_document_key(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

Result<LoadOutcome> load_config(const std::filesystem::path& path, LastGoodCopy keep) {
    auto bytes = read_file_errno(path, config_file_limit_bytes);
    if (!bytes) {
        if (bytes.error() == ENOENT) return LoadOutcome{AppConfig{}, true, false, {}};
        if (bytes.error() == EFBIG) return fail("configuration file " + path.string() + " is larger than 32 MiB");
        return fail(os_error_text(bytes.error()));
    }
    auto config = AppConfig::from_validated_toml(*bytes);
    const auto last_good = last_good_config_path(path);
    if (config) {
        // The bytes that were validated, not a second read: nothing unchecked reaches the copy.
        if (keep == LastGoodCopy::write) keep_as_last_good(last_good, *bytes);
        return LoadOutcome{std::move(*config), false, false, std::move(*bytes)};
    }
    auto copy_bytes = read_file(last_good);
    if (!copy_bytes) return std::unexpected(std::move(config.error()));
    auto copy = AppConfig::from_validated_toml(*copy_bytes);
    if (!copy) return std::unexpected(std::move(config.error()));
    log::get("korvane::config")
        ->error("configuration {} is invalid ({}); using last-known-good {}", path.string(), config.error(),
                last_good.string());
    return LoadOutcome{std::move(*copy), false, true, {}};
}

void remove_stale_temporary_files(const std::filesystem::path& config_path) {
    for (const auto& removed : remove_temporary_files(
             config_path.parent_path(),
             {temporary_config_path(config_path), temporary_path_for(last_good_config_path(config_path))}))
        log::get("korvane::config")->info("removed the stale temporary file {}", removed.string());
}

Result<AppConfig> AppConfig::load_or_default(const std::filesystem::path& path) {
    auto outcome = load_config(path);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::move(outcome->config);
}

namespace {

// A save counts only when the file reads back as the document saved: the text is read back
// before it replaces anything, and the file once it is in place.
Result<void> text_reads_back_as(std::string_view text, const AppConfig& config) {
    auto read = document_from_toml_bytes(text);
    if (!read) return fail("the configuration would not read back: " + read.error());
    if (*read != config) return fail("the configuration would not read back: it reads as a different document");
    return {};
}

Result<void> file_holds(const std::filesystem::path& path, std::string_view text) {
    auto bytes = read_file(path);
    if (!bytes || *bytes != text) return fail("the saved file does not read back as the saved configuration");
    return {};
}

}  // namespace

Result<void> save_config(const AppConfig& config, const std::filesystem::path& path, const FileOps& ops) {
    if (auto messages = config.validation_errors(); !messages.empty())
        return fail("configuration is invalid:\n" + joined(messages));
    const std::string text = document_to_toml(config, TomlLayout::file);
    if (text.size() > config_file_limit_bytes) return fail("the configuration would be larger than 32 MiB");
    if (auto same = text_reads_back_as(text, config); !same) return same;
    if (auto replaced = replace_config_file(path, text, ops); !replaced) return replaced;
    return file_holds(path, text);
}

Result<void> AppConfig::save(const std::filesystem::path& path) const {
    return save_config(*this, path, FileOps::real());
}

}  // namespace korvane::config

#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::platform {

// A file descriptor owned by one object; closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset();

    // Reads at most `size` bytes; 0 is the end of the stream. EINTR is retried.
    Result<std::size_t> read(char* data, std::size_t size) const;
    // Writes everything; a reader that has gone is an error ("Broken pipe"), never a SIGPIPE.
    Result<void> write_all(std::string_view bytes) const;

private:
    int fd_ = -1;
};

// How a process ended: "exit status: 1", "signal: 9 (SIGKILL)".
struct ExitStatus {
    enum class Kind { exited, signaled };
    Kind kind = Kind::exited;
    int code = 0;  // the exit code, or the signal number
    bool core_dumped = false;

    bool success() const { return kind == Kind::exited && code == 0; }
    std::string text() const;
    bool operator==(const ExitStatus&) const = default;
};

enum class Stdio { null, pipe, inherit };

struct SpawnOptions {
    Stdio stdin_mode = Stdio::null;
    Stdio stdout_mode = Stdio::null;
    Stdio stderr_mode = Stdio::null;
    // The child leads a process group of its own, so that what it starts goes with it: kill() ends
    // the whole group, and reaping the child kills whatever of its group is still running.
    bool own_process_group = false;
    // The child is killed (SIGKILL) when the thread that started it ends, and so also when the whole
    // process dies, however it dies. Only for a child that its starting thread waits for: a thread
    // that hands its child on and ends takes the child with it.
    bool die_with_parent = false;
};

struct ProcessOutput {
    ExitStatus status;
    std::string stdout_text;
    std::string stderr_text;
};

// A started child process. It is always reaped: wait(), or the destructor, which kills a child
// still running and waits for it; detach() hands a child that must outlive this object to a
// reaper thread instead.
class Child {
public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }

    // The parent's ends of the pipes asked for; empty when not piped or already taken.
    UniqueFd& stdin_pipe() { return stdin_; }
    UniqueFd& stdout_pipe() { return stdout_; }
    UniqueFd& stderr_pipe() { return stderr_; }
    UniqueFd take_stdout() { return std::move(stdout_); }

    // Sends `input` to the child's stdin (then closes it) while reading its stdout and stderr
    // until both end. With a timeout the child is killed and reaped when it is reached, and the
    // error is "timed out after N ms". The child is reaped either way.
    Result<ProcessOutput> communicate(std::string_view input = {},
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Nothing while it still runs. The message is the operating system's.
    Result<std::optional<ExitStatus>> try_wait();
    Result<ExitStatus> wait();
    // SIGKILL, to its whole group when it leads one. A child already reaped is left alone.
    Result<void> kill();
    // Leaves the child running on its own; a detached thread reaps it when it ends.
    void detach();

private:
    friend Result<Child> spawn(const std::filesystem::path&, const std::vector<std::string>&, const SpawnOptions&);
    Child() = default;
    void finish();
    // Waits (or, without `block`, looks) for the child to end without reaping it; true once it has.
    Result<bool> ended_unreaped(bool block);

    pid_t pid_ = -1;
    bool group_leader_ = false;
    std::optional<ExitStatus> status_;
    UniqueFd stdin_, stdout_, stderr_;
};

// Starts `program` (a name looked up on PATH, or a path with a "/") with `args` as its arguments,
// no shell involved. Every descriptor of ours stays closed in the child, and the child starts with
// default signal dispositions and an empty signal mask. The message is the operating system's
// ("No such file or directory (os error 2)").
Result<Child> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const SpawnOptions& options = {});

// Runs a program to its end with stdout and stderr captured (see Child::communicate).
Result<ProcessOutput> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::string_view input = {}, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The executable file that `name` means on PATH (or `search_path` when given), as posix_spawnp
// would find it; a name with a "/" is checked as it is. Nothing when there is none.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::optional<std::string_view> search_path = std::nullopt);

}  // namespace korvane::platform

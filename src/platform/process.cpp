#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "core/channel.h"
#include "core/file.h"

extern char** environ;

namespace korvane::platform {

namespace {

std::unexpected<std::string> os_failure(int error_number) {
    return fail(os_error_text(error_number));
}

ExitStatus decode_status(int raw) {
    if (WIFSIGNALED(raw)) return {ExitStatus::Kind::signaled, WTERMSIG(raw), static_cast<bool>(WCOREDUMP(raw))};
    return {ExitStatus::Kind::exited, WEXITSTATUS(raw), false};
}

struct PipePair {
    UniqueFd read_end, write_end;
};

Result<PipePair> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return os_failure(errno);
    return PipePair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Owns the spawn attribute and file-action objects for one spawn.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

bool is_executable_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string default_search_path() {
    std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/bin:/usr/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}

// The places `name` is looked for, in order, as the shell and posix_spawnp look: the name itself
// when it has a "/", otherwise each PATH entry (an empty one is the working directory).
std::vector<std::string> program_candidates(std::string_view name, std::optional<std::string_view> search_path) {
    if (name.find('/') != std::string_view::npos) return {std::string(name)};
    std::string path_list;
    if (search_path) {
        path_list = *search_path;
    } else if (const char* env = std::getenv("PATH")) {
        path_list = env;
    } else {
        path_list = default_search_path();
    }
    std::vector<std::string> candidates;
    std::string_view rest(path_list);
    for (;;) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        candidates.push_back((std::filesystem::path(folder.empty() ? "." : folder) / name).string());
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return candidates;
}

// What a child started by clone() needs, all of it made before the child exists: sharing our
// memory while our thread waits, the child may only make system calls until it runs its program.
struct CloneSetup {
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* const* candidates = nullptr;  // ends with nullptr
    int stdio[3] = {-1, -1, -1};              // copied onto 0, 1 and 2; -1 leaves it as it is
    bool own_process_group = false;
    bool die_with_parent = false;
    pid_t parent = 0;
    int error = 0;  // written by a child that could not run its program
};

// The size of the kernel's own signal set: 64 signals.
constexpr std::size_t kKernelSignalSetBytes = 8;

#if defined(__SANITIZE_THREAD__)
#define KORVANE_CHILD_NO_SANITIZE no_sanitize("address", "undefined", "thread")
#else
#define KORVANE_CHILD_NO_SANITIZE no_sanitize("address", "undefined")
#endif

[[noreturn]] __attribute__((KORVANE_CHILD_NO_SANITIZE)) void child_fails(CloneSetup& setup, int error_number) {
    setup.error = error_number;
    // Not _exit: a sanitizer's exit hooks must not run in a child that shares our memory.
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

__attribute__((KORVANE_CHILD_NO_SANITIZE)) int clone_child(void* argument) {
    CloneSetup& setup = *static_cast<CloneSetup*>(argument);
    // Every signal was blocked before the clone, so no handler of ours runs here; every disposition
    // goes back to the default before the mask is emptied, and the program starts with both. The
    // system call itself, as the C library's refuses the signals it keeps for its own use; an
    // all-zero record is the default disposition whatever its layout.
    const unsigned long default_action[8] = {};
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (signal_number != SIGKILL && signal_number != SIGSTOP)
            ::syscall(SYS_rt_sigaction, signal_number, default_action, nullptr, kKernelSignalSetBytes);
    if (setup.own_process_group && ::setpgid(0, 0) != 0) child_fails(setup, errno);
    if (setup.die_with_parent) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(setup, errno);
        // The board may have died before the line above: then nobody would send the signal.
        if (::getppid() != setup.parent) ::syscall(SYS_exit_group, 127);
    }
    for (int fd = 0; fd < 3; ++fd) {
        const int from = setup.stdio[fd];
        if (from < 0) continue;
        // dup2 onto itself would keep close-on-exec set.
        const int result = from == fd ? ::fcntl(fd, F_SETFD, 0) : ::dup2(from, fd);
        if (result < 0) child_fails(setup, errno);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // posix_spawnp's rules: a candidate that is missing is passed over, one that may not be run is
    // remembered, any other failure ends the search.
    bool denied = false;
    for (const char* const* candidate = setup.candidates; *candidate; ++candidate) {
        ::execve(*candidate, setup.argv, setup.envp);
        switch (errno) {
            case EACCES: denied = true; [[fallthrough]];
            case ENOENT:
            case ENOTDIR:
            case ESTALE:
            case ENODEV:
            case ETIMEDOUT: continue;
            default: child_fails(setup, errno);
        }
    }
    child_fails(setup, denied ? EACCES : ENOENT);
}

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

// ThreadSanitizer's clone() treats every clone as a fork and resets its state in the child, which
// with CLONE_VM is our own: the spawning thread would stop being checked and the next thread
// started would end the process. Its build calls the C library's clone() itself.
CloneFunction clone_function() {
#if defined(__SANITIZE_THREAD__)
    static const CloneFunction libc_clone = [] {
        void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        void* found = libc ? ::dlsym(libc, "clone") : nullptr;
        return found ? reinterpret_cast<CloneFunction>(found) : &::clone;
    }();
    return libc_clone;
#else
    return &::clone;
#endif
}

// Starts the program with clone(): posix_spawn can neither ask for the parent-death signal nor
// say that it could not be set. Returns the pid, or the error number.
std::expected<pid_t, int> clone_spawn(const std::vector<std::string>& candidate_texts, char* const* argv,
                                      const int (&stdio)[3], const SpawnOptions& options) {
    std::vector<const char*> candidates;
    candidates.reserve(candidate_texts.size() + 1);
    for (const auto& c : candidate_texts) candidates.push_back(c.c_str());
    candidates.push_back(nullptr);
    CloneSetup setup;
    setup.argv = argv;
    setup.envp = environ;
    setup.candidates = candidates.data();
    for (int fd = 0; fd < 3; ++fd) setup.stdio[fd] = stdio[fd];
    setup.own_process_group = options.own_process_group;
    setup.die_with_parent = options.die_with_parent;
    setup.parent = ::getpid();

    constexpr std::size_t kStackSize = 256 * 1024;
    void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return std::unexpected(errno);
    // Every signal blocked, the C library's own too (its pthread_sigmask leaves those open), so
    // that no handler of ours runs in the child before it has set them all back to the default.
    const std::uint64_t all = ~std::uint64_t{0};
    std::uint64_t previous = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &previous, kKernelSignalSetBytes);
    // CLONE_VFORK: this thread waits until the child runs its program or has failed to.
    const pid_t pid =
        clone_function()(clone_child, static_cast<char*>(stack) + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    const int clone_error = errno;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous, nullptr, kKernelSignalSetBytes);
    ::munmap(stack, kStackSize);
    if (pid < 0) return std::unexpected(clone_error);
    if (setup.error != 0) {
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(setup.error);
    }
    return pid;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<std::size_t> UniqueFd::read(char* data, std::size_t size) const {
    for (;;) {
        ssize_t n = ::read(fd_, data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return os_failure(errno);
    }
}

Result<void> UniqueFd::write_all(std::string_view bytes) const {
    // A write to a pipe whose reader has gone raises SIGPIPE, which would end the whole board:
    // block it on this thread for the write and swallow the one this write caused.
    sigset_t pipe_signal, previous, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigpending(&pending);
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

    int error_number = 0;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            error_number = errno;
            break;
        }
    }
    if (error_number == EPIPE && !already_pending) {
        timespec zero{};
        while (sigtimedwait(&pipe_signal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error_number != 0) return os_failure(error_number);
    return {};
}

std::string ExitStatus::text() const {
    if (kind == Kind::exited) return fmt::format("exit status: {}", code);
    std::string out = fmt::format("signal: {}", code);
    if (const char* name = ::sigabbrev_np(code)) out += fmt::format(" (SIG{})", name);
    if (core_dumped) out += " (core dumped)";
    return out;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_leader_(other.group_leader_),
      status_(other.status_),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        finish();
        pid_ = std::exchange(other.pid_, -1);
        group_leader_ = other.group_leader_;
        status_ = other.status_;
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

Child::~Child() {
    finish();
}

void Child::finish() {
    stdin_.reset();
    if (pid_ > 0 && !status_) {
        (void)kill();
        (void)wait();
    }
    stdout_.reset();
    stderr_.reset();
    pid_ = -1;
}

Result<bool> Child::ended_unreaped(bool block) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) == 0) {
            if (info.si_pid == 0) return false;
            // The unreaped leader keeps its group's number from being reused, so this reaches only
            // what the child left behind.
            (void)::kill(-pid_, SIGKILL);
            return true;
        }
        if (errno != EINTR) return os_failure(errno);
    }
}

Result<std::optional<ExitStatus>> Child::try_wait() {
    if (status_) return status_;
    if (pid_ <= 0) return fail("no child process");
    if (group_leader_) {
        auto ended = ended_unreaped(false);
        if (!ended) return fail(ended.error());
        if (!*ended) return std::optional<ExitStatus>();
    }
    for (;;) {
        int raw = 0;
        pid_t r = ::waitpid(pid_, &raw, WNOHANG);
        if (r == 0) return std::optional<ExitStatus>();
        if (r == pid_) {
            status_ = decode_status(raw);
            return status_;
        }
        if (errno != EINTR) return os_failure(errno);
    }
}

Result<ExitStatus> Child::wait() {
    if (status_) return *status_;
    if (pid_ <= 0) return fail("no child process");
    stdin_.reset();  // a child reading its input to the end would otherwise wait for us forever
    if (group_leader_)
        if (auto ended = ended_unreaped(true); !ended) return fail(ended.error());
    for (;;) {
        int raw = 0;
        pid_t r = ::waitpid(pid_, &raw, 0);
        if (r == pid_) {
            status_ = decode_status(raw);
            return *status_;
        }
        if (errno != EINTR) return os_failure(errno);
    }
}

Result<void> Child::kill() {
    if (status_ || pid_ <= 0) return {};  // reaped: the pid may already belong to someone else
    if (::kill(group_leader_ ? -pid_ : pid_, SIGKILL) != 0) return os_failure(errno);
    return {};
}

void Child::detach() {
    if (pid_ > 0 && !status_) {
        pid_t pid = pid_;
        spawn_worker("child reaper", [pid] {
            int raw = 0;
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
        });
    }
    stdin_.reset();
    stdout_.reset();
    stderr_.reset();
    pid_ = -1;
}

Result<ProcessOutput> Child::communicate(std::string_view input, std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    const bool has_deadline = timeout.has_value();
    const Clock::time_point deadline = Clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    auto remaining_ms = [&]() -> int {
        if (!has_deadline) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left < 0 ? 0 : static_cast<int>(left);
    };
    auto timed_out = [&]() -> std::unexpected<std::string> {
        (void)kill();
        (void)wait();
        return fail(fmt::format("timed out after {} ms", timeout->count()));
    };

    ProcessOutput output;
    if (stdin_ && input.empty()) stdin_.reset();
    if (stdin_) ::fcntl(stdin_.get(), F_SETFL, ::fcntl(stdin_.get(), F_GETFL) | O_NONBLOCK);

    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    bool broken_pipe = false;

    char buffer[16384];
    while (stdin_ || stdout_ || stderr_) {
        pollfd fds[3];
        UniqueFd* owners[3];
        nfds_t count = 0;
        if (stdin_) fds[count] = {stdin_.get(), POLLOUT, 0}, owners[count++] = &stdin_;
        if (stdout_) fds[count] = {stdout_.get(), POLLIN, 0}, owners[count++] = &stdout_;
        if (stderr_) fds[count] = {stderr_.get(), POLLIN, 0}, owners[count++] = &stderr_;
        int ready = ::poll(fds, count, remaining_ms());
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            int error_number = errno;
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return os_failure(error_number);
        }
        if (ready == 0) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return timed_out();
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            UniqueFd& fd = *owners[i];
            if (&fd == &stdin_) {
                ssize_t n = ::write(fd.get(), input.data(), input.size());
                if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) {
                    broken_pipe = broken_pipe || (n < 0 && errno == EPIPE);
                    fd.reset();  // the child stopped reading, or has all of it
                }
                continue;
            }
            auto n = fd.read(buffer, sizeof buffer);
            if (!n || *n == 0) {
                fd.reset();
                continue;
            }
            (&fd == &stdout_ ? output.stdout_text : output.stderr_text).append(buffer, *n);
        }
    }
    if (broken_pipe) {
        timespec zero{};
        while (sigtimedwait(&pipe_signal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    if (has_deadline) {
        // The pipes have closed; the child may still be running.
        for (;;) {
            auto status = try_wait();
            if (!status) return fail(status.error());
            if (*status) {
                output.status = **status;
                return output;
            }
            if (remaining_ms() == 0) return timed_out();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    auto status = wait();
    if (!status) return fail(status.error());
    output.status = *status;
    return output;
}

Result<Child> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const SpawnOptions& options) {
    SpawnSetup setup;
    Child child;
    // The child's ends stay open here until the child has its copies.
    UniqueFd child_ends[3];
    const Stdio modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
    UniqueFd* parent_ends[3] = {&child.stdin_, &child.stdout_, &child.stderr_};

    for (int fd = 0; fd < 3; ++fd) {
        switch (modes[fd]) {
            case Stdio::inherit: break;
            case Stdio::null:
                posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
                break;
            case Stdio::pipe: {
                auto pipe = make_pipe();
                if (!pipe) return fail(pipe.error());
                child_ends[fd] = std::move(fd == 0 ? pipe->read_end : pipe->write_end);
                *parent_ends[fd] = std::move(fd == 0 ? pipe->write_end : pipe->read_end);
                // dup2 clears close-on-exec on the copy, so only 0, 1 and 2 reach the program.
                posix_spawn_file_actions_adddup2(&setup.actions, child_ends[fd].get(), fd);
                break;
            }
        }
    }

    // The board may ignore SIGPIPE or block signals on a worker; a program expects neither.
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    std::string program_text = program.string();
    argv.push_back(program_text.data());
    std::vector<std::string> arg_copies = args;
    for (auto& arg : arg_copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    if (options.own_process_group || options.die_with_parent) {
        UniqueFd null_device;
        int stdio[3] = {-1, -1, -1};
        for (int fd = 0; fd < 3; ++fd) {
            if (modes[fd] == Stdio::pipe) stdio[fd] = child_ends[fd].get();
            if (modes[fd] != Stdio::null) continue;
            if (!null_device) null_device = UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC));
            if (!null_device) return os_failure(errno);
            stdio[fd] = null_device.get();
        }
        auto pid = clone_spawn(program_candidates(program_text, std::nullopt), argv.data(), stdio, options);
        if (!pid) return os_failure(pid.error());
        child.pid_ = *pid;
        child.group_leader_ = options.own_process_group;
        return child;
    }

    pid_t pid = -1;
    int error_number =
        ::posix_spawnp(&pid, program_text.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error_number != 0) return os_failure(error_number);
    child.pid_ = pid;
    return child;
}

Result<ProcessOutput> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::string_view input, std::optional<std::chrono::milliseconds> timeout) {
    auto child =
        spawn(program, args, SpawnOptions{input.empty() ? Stdio::null : Stdio::pipe, Stdio::pipe, Stdio::pipe});
    if (!child) return fail(child.error());
    return child->communicate(input, timeout);
}

std::optional<std::filesystem::path> find_program(std::string_view name, std::optional<std::string_view> search_path) {
    if (name.empty()) return std::nullopt;
    for (const auto& candidate : program_candidates(name, search_path))
        if (is_executable_file(candidate)) return std::filesystem::path(candidate);
    return std::nullopt;
}

}  // namespace korvane::platform

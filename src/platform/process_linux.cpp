#include "platform/process.h"

#include "platform/os_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A descriptor the parent holds while it sets a child up.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset()
    {
        if (fd_ != -1)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// What the child side of a fork reports back through the status pipe. Each
// record is written whole in one write, which a pipe keeps atomic.
enum class StatusKind : int { Pid = 1, ForkFailed, ChdirFailed, ExecFailed };
struct StatusRecord {
    StatusKind kind;
    int value; // a process id or an errno value
};

// Everything the child needs, prepared before the fork: after it only
// async-signal-safe calls are allowed, so nothing is allocated there.
struct ChildSetup {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* working_dir = nullptr; // null: stay where the parent is
    int null_fd = -1;
    int stdout_fd = -1; // -1: inherited
    int stderr_fd = -1;
    int status_fd = -1;
    int max_fd = 0; // bound for closing descriptors when close_range is missing
    bool idle_priority = false;
};

void report_status(int status_fd, StatusKind kind, int value)
{
    StatusRecord record{kind, value};
    ssize_t written;
    do
        written = ::write(status_fd, &record, sizeof record);
    while (written < 0 && errno == EINTR);
}

void close_descriptors_except(int keep, int max_fd)
{
    bool closed = true;
    if (keep > 3 && ::close_range(3, static_cast<unsigned>(keep - 1), 0) != 0)
        closed = false;
    if (closed && ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) != 0)
        closed = false;
    if (closed)
        return;
    for (int fd = 3; fd < max_fd; ++fd)
        if (fd != keep)
            ::close(fd);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_child(const ChildSetup& setup)
{
    // Start from default signal handling and an open mask, as a freshly
    // started program expects: an ignored SIGPIPE, for one, would otherwise
    // be inherited by the child.
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &default_action, nullptr);
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    ::sigprocmask(SIG_SETMASK, &empty_mask, nullptr);

    // The parent moved every source descriptor above 2, so these copies
    // never overwrite one another.
    ::dup2(setup.null_fd, 0);
    if (setup.stdout_fd != -1)
        ::dup2(setup.stdout_fd, 1);
    if (setup.stderr_fd != -1)
        ::dup2(setup.stderr_fd, 2);

    if (setup.idle_priority)
        ::setpriority(PRIO_PROCESS, 0, 19);
    if (setup.working_dir && ::chdir(setup.working_dir) != 0) {
        report_status(setup.status_fd, StatusKind::ChdirFailed, errno);
        ::_exit(127);
    }
    // Only the three standard streams go to the child, whatever other
    // descriptors the program's libraries opened without close-on-exec.
    close_descriptors_except(setup.status_fd, setup.max_fd);
    ::execve(setup.path, setup.argv, setup.envp);
    report_status(setup.status_fd, StatusKind::ExecFailed, errno);
    ::_exit(127);
}

// A descriptor of 0, 1 or 2 (possible when the program's own standard
// streams are closed) is moved above them before it is copied onto them.
std::expected<Fd, int> keep_above_stdio(int fd)
{
    if (fd > 2)
        return Fd(fd);
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    ::close(fd);
    if (moved < 0)
        return std::unexpected(error);
    return Fd(moved);
}

struct PipeEnds {
    Fd read;
    Fd write;
};

std::expected<PipeEnds, int> make_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::unexpected(errno);
    auto read = keep_above_stdio(ends[0]);
    auto write = keep_above_stdio(ends[1]);
    if (!read)
        return std::unexpected(read.error());
    if (!write)
        return std::unexpected(write.error());
    return PipeEnds{std::move(*read), std::move(*write)};
}

// The file to execute: a program named with a folder is taken as is (made
// absolute against the current folder, since the child may change folder);
// a bare name is looked up in PATH's absolute folders, as a shell would.
std::expected<std::string, int> resolve_program(const fs::path& program)
{
    const std::string& name = program.native();
    if (name.empty())
        return std::unexpected(ENOENT);
    if (name.find('/') != std::string::npos) {
        std::error_code error;
        fs::path absolute = fs::absolute(program, error);
        if (error)
            return std::unexpected(error.value());
        return absolute.native();
    }
    const char* path_variable = std::getenv("PATH");
    std::string search = path_variable ? path_variable : "/usr/local/bin:/usr/bin:/bin";
    int failure = ENOENT;
    std::size_t start = 0;
    while (start <= search.size()) {
        std::size_t end = search.find(':', start);
        if (end == std::string::npos)
            end = search.size();
        std::string folder = search.substr(start, end - start);
        start = end + 1;
        // Empty and relative entries would run whatever sits in the current folder.
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string candidate = folder + "/" + name;
        struct stat info;
        if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        failure = EACCES;
    }
    return std::unexpected(failure);
}

// The inherited environment with the options' variables set over it.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& item) { return item.first == name; });
        if (!replaced)
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : extra)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int descriptor_bound()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 65536;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
}

// Reads the status records until every child side has closed the pipe: at
// a successful exec, or at the exit of a child that failed.
std::vector<StatusRecord> read_status_records(int fd)
{
    std::vector<StatusRecord> records;
    char buffer[sizeof(StatusRecord) * 4];
    std::string pending;
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(count));
        while (pending.size() >= sizeof(StatusRecord)) {
            StatusRecord record;
            std::memcpy(&record, pending.data(), sizeof record);
            records.push_back(record);
            pending.erase(0, sizeof record);
        }
    }
    return records;
}

int decode_wait_status(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void wait_for_exit_blocking(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

SpawnFailure spawn_error(const fs::path& program, int error)
{
    std::string reason = os_error_text(error);
    return {reason, "Impossible de lancer " + program.string() + " : " + reason};
}

SpawnFailure failure_text(const fs::path& program, const SpawnOptions& options, const StatusRecord& record)
{
    if (record.kind == StatusKind::ChdirFailed) {
        std::string reason = os_error_text(record.value);
        return {reason, "Impossible de lancer " + program.string() + " dans le dossier " +
                            options.working_dir.string() + " : " + reason};
    }
    return spawn_error(program, record.value);
}

// The parent's side of a launch: the child's streams, the status pipe and
// the prepared argument and environment arrays.
struct Launch {
    ChildSetup setup;
    std::string path;
    std::vector<std::string> argv_texts;
    std::vector<char*> argv;
    std::vector<std::string> env_texts;
    std::vector<char*> envp;
    std::string working_dir;
    Fd null_fd;
    PipeEnds stdout_pipe;
    PipeEnds stderr_pipe;
    PipeEnds status_pipe;
};

std::expected<int, int> open_stream(Launch& launch, OutputTarget target, PipeEnds& pipe)
{
    switch (target) {
    case OutputTarget::Inherit:
        return -1;
    case OutputTarget::Null:
        return launch.null_fd.get();
    case OutputTarget::Pipe: {
        auto made = make_pipe();
        if (!made)
            return std::unexpected(made.error());
        pipe = std::move(*made);
        return pipe.write.get();
    }
    }
    return -1;
}

// Prepares a launch; the error is an errno value.
std::expected<void, int> prepare_launch(Launch& launch, const fs::path& program, const std::vector<std::string>& args,
                                        const SpawnOptions& options)
{
    auto path = resolve_program(program);
    if (!path)
        return std::unexpected(path.error());
    launch.path = std::move(*path);
    launch.argv_texts.push_back(program.native());
    launch.argv_texts.insert(launch.argv_texts.end(), args.begin(), args.end());
    launch.argv = pointers_to(launch.argv_texts);
    launch.env_texts = child_environment(options.environment);
    launch.envp = pointers_to(launch.env_texts);
    launch.working_dir = options.working_dir.native();

    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return std::unexpected(errno);
    auto null_kept = keep_above_stdio(null_fd);
    if (!null_kept)
        return std::unexpected(null_kept.error());
    launch.null_fd = std::move(*null_kept);

    auto stdout_fd = open_stream(launch, options.stdout_target, launch.stdout_pipe);
    if (!stdout_fd)
        return std::unexpected(stdout_fd.error());
    auto stderr_fd = open_stream(launch, options.stderr_target, launch.stderr_pipe);
    if (!stderr_fd)
        return std::unexpected(stderr_fd.error());
    auto status = make_pipe();
    if (!status)
        return std::unexpected(status.error());
    launch.status_pipe = std::move(*status);

    launch.setup.path = launch.path.c_str();
    launch.setup.argv = launch.argv.data();
    launch.setup.envp = launch.envp.data();
    launch.setup.working_dir = launch.working_dir.empty() ? nullptr : launch.working_dir.c_str();
    launch.setup.null_fd = launch.null_fd.get();
    launch.setup.stdout_fd = *stdout_fd;
    launch.setup.stderr_fd = *stderr_fd;
    launch.setup.status_fd = launch.status_pipe.write.get();
    launch.setup.max_fd = descriptor_bound();
    launch.setup.idle_priority = options.idle_priority;
    return {};
}

// Closes the parent's copies of what only the child needs, so the pipes
// end when the child (and only the child) closes them.
void close_child_sides(Launch& launch)
{
    launch.null_fd.reset();
    launch.stdout_pipe.write.reset();
    launch.stderr_pipe.write.reset();
    launch.status_pipe.write.reset();
}

bool valid_pid(ProcessId pid)
{
    // 0 and values beyond pid_t's range would signal whole process groups.
    return pid != 0 && pid <= static_cast<ProcessId>(INT_MAX);
}

} // namespace

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), exit_handle_(std::exchange(other.exit_handle_, -1)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)), stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_))
{
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, 0);
        exit_handle_ = std::exchange(other.exit_handle_, -1);
        exit_code_ = std::exchange(other.exit_code_, std::nullopt);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

Child::~Child()
{
    release();
}

void Child::release() noexcept
{
    if (pid_ != 0 && !exit_code_) {
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        wait_for_exit_blocking(static_cast<pid_t>(pid_));
    }
    if (exit_handle_ != -1)
        ::close(static_cast<int>(exit_handle_));
    exit_handle_ = -1;
    pid_ = 0;
    exit_code_.reset();
    stdout_.close();
    stderr_.close();
}

std::optional<int> Child::try_wait()
{
    if (exit_code_)
        return exit_code_;
    if (pid_ == 0)
        return -1; // nothing was started: there is nothing to wait for
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result == 0)
        return std::nullopt;
    // Someone else reaped it (ECHILD): it is gone, with its code unknown.
    exit_code_ = result < 0 ? -1 : decode_wait_status(status);
    if (exit_handle_ != -1)
        ::close(static_cast<int>(exit_handle_));
    exit_handle_ = -1;
    return exit_code_;
}

std::optional<int> Child::wait_for(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto code = try_wait())
            return code;
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return std::nullopt;
        if (exit_handle_ != -1) {
            pollfd entry{static_cast<int>(exit_handle_), POLLIN, 0};
            int wait_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(remaining.count(), INT_MAX));
            ::poll(&entry, 1, wait_ms);
        } else {
            std::this_thread::sleep_for(std::min(remaining, std::chrono::milliseconds(10)));
        }
    }
}

int Child::wait()
{
    if (exit_code_)
        return *exit_code_;
    if (pid_ == 0)
        return -1;
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(static_cast<pid_t>(pid_), &status, 0);
    while (result < 0 && errno == EINTR);
    exit_code_ = result < 0 ? -1 : decode_wait_status(status);
    if (exit_handle_ != -1)
        ::close(static_cast<int>(exit_handle_));
    exit_handle_ = -1;
    return *exit_code_;
}

void Child::terminate()
{
    // Until it is reaped the id stays ours, so the signal cannot reach a
    // process that reused it.
    if (pid_ != 0 && !exit_code_)
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
}

void Child::kill()
{
    if (pid_ != 0 && !exit_code_)
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

std::expected<Child, SpawnFailure> spawn_child(const fs::path& program, const std::vector<std::string>& args,
                                               const SpawnOptions& options)
{
    Launch launch;
    if (auto prepared = prepare_launch(launch, program, args, options); !prepared)
        return std::unexpected(spawn_error(program, prepared.error()));

    pid_t pid = ::fork();
    if (pid < 0)
        return std::unexpected(spawn_error(program, errno));
    if (pid == 0)
        exec_child(launch.setup);

    close_child_sides(launch);
    std::vector<StatusRecord> records = read_status_records(launch.status_pipe.read.get());
    for (const StatusRecord& record : records) {
        if (record.kind == StatusKind::ChdirFailed || record.kind == StatusKind::ExecFailed) {
            wait_for_exit_blocking(pid);
            return std::unexpected(failure_text(program, options, record));
        }
    }

    // Where the system offers it, a descriptor that becomes readable at the
    // child's exit lets wait_for sleep until then instead of polling.
    long exit_handle = ::syscall(SYS_pidfd_open, pid, 0);
    return Child(static_cast<ProcessId>(pid), exit_handle < 0 ? -1 : static_cast<std::intptr_t>(exit_handle),
                 PipeReader(launch.stdout_pipe.read.release()), PipeReader(launch.stderr_pipe.read.release()));
}

std::expected<Child, std::string> spawn_process(const fs::path& program, const std::vector<std::string>& args,
                                                const SpawnOptions& options)
{
    auto child = spawn_child(program, args, options);
    if (!child)
        return std::unexpected(std::move(child.error().text));
    return std::move(*child);
}

std::expected<ProcessId, std::string> spawn_detached(const fs::path& program, const std::vector<std::string>& args,
                                                     const SpawnOptions& options)
{
    if (options.stdout_target == OutputTarget::Pipe || options.stderr_target == OutputTarget::Pipe)
        return std::unexpected("Impossible de lancer " + program.string() +
                               " : un programme détaché ne peut pas écrire dans un tube.");
    Launch launch;
    if (auto prepared = prepare_launch(launch, program, args, options); !prepared)
        return std::unexpected(spawn_error(program, prepared.error()).text);

    // Double fork: the middle process starts a new session, starts the
    // program and exits at once. The program is then adopted by the system,
    // which reaps it; this process only reaps the middle one.
    pid_t middle = ::fork();
    if (middle < 0)
        return std::unexpected(spawn_error(program, errno).text);
    if (middle == 0) {
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild < 0) {
            report_status(launch.setup.status_fd, StatusKind::ForkFailed, errno);
            ::_exit(1);
        }
        if (grandchild == 0)
            exec_child(launch.setup);
        report_status(launch.setup.status_fd, StatusKind::Pid, grandchild);
        ::_exit(0);
    }

    close_child_sides(launch);
    std::vector<StatusRecord> records = read_status_records(launch.status_pipe.read.get());
    wait_for_exit_blocking(middle);
    std::optional<ProcessId> pid;
    for (const StatusRecord& record : records) {
        if (record.kind == StatusKind::Pid)
            pid = static_cast<ProcessId>(record.value);
        else
            return std::unexpected(failure_text(program, options, record).text);
    }
    if (!pid)
        return std::unexpected(spawn_error(program, ECHILD).text);
    return *pid;
}

std::optional<fs::path> process_executable_path(ProcessId pid)
{
    if (!valid_pid(pid))
        return std::nullopt;
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(PATH_MAX, '\0');
    for (;;) {
        ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return fs::path(target);
        }
        target.resize(target.size() * 2);
    }
}

std::vector<ProcessInfo> list_processes()
{
    std::vector<ProcessInfo> processes;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (*name == '\0' || std::strspn(name, "0123456789") != std::strlen(name))
            continue;
        unsigned long value = std::strtoul(name, nullptr, 10);
        if (value == 0 || value > INT_MAX)
            continue;
        auto pid = static_cast<ProcessId>(value);
        if (auto exe = process_executable_path(pid))
            processes.push_back(ProcessInfo{pid, std::move(*exe)});
    }
    ::closedir(proc);
    std::sort(processes.begin(), processes.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return processes;
}

std::vector<ProcessId> find_processes_by_exe(const fs::path& exe)
{
    // The system reports executables with their links resolved, so the
    // wanted path is compared both as given and resolved.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(exe, error);
    if (error)
        resolved = exe;
    std::vector<ProcessId> found;
    for (const ProcessInfo& process : list_processes())
        if (process.exe == exe || process.exe == resolved)
            found.push_back(process.pid);
    return found;
}

bool process_is_running(ProcessId pid)
{
    if (!valid_pid(pid))
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // An exited process that nobody has reaped yet still answers signals.
    std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
    Fd stat_fd(::open(stat_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (stat_fd.get() < 0)
        return errno != ENOENT;
    char buffer[512];
    ssize_t count = ::read(stat_fd.get(), buffer, sizeof buffer - 1);
    if (count <= 0)
        return true;
    std::string_view text(buffer, static_cast<std::size_t>(count));
    // The state letter follows the command name, which may itself hold ')'.
    std::size_t close = text.rfind(')');
    if (close == std::string_view::npos || close + 2 >= text.size())
        return true;
    char state = text[close + 2];
    return state != 'Z' && state != 'X';
}

std::expected<void, std::string> terminate_process(ProcessId pid)
{
    if (!valid_pid(pid))
        return std::unexpected("Impossible d'arrêter le processus " + std::to_string(pid) + " : " +
                               os_error_text(ESRCH));
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return std::unexpected("Impossible d'arrêter le processus " + std::to_string(pid) + " : " +
                               os_error_text(errno));
    return {};
}

std::expected<void, std::string> kill_process(ProcessId pid)
{
    if (!valid_pid(pid))
        return std::unexpected("Impossible de tuer le processus " + std::to_string(pid) + " : " +
                               os_error_text(ESRCH));
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return std::unexpected("Impossible de tuer le processus " + std::to_string(pid) + " : " +
                               os_error_text(errno));
    return {};
}

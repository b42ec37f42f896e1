#include "standin/system/confinement.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>

#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/error.hpp"

namespace standin {
namespace {

host::Error cannot_confine(int error) {
    return host::Error{std::string{"A reading child cannot be confined: "} + std::strerror(error) + "."};
}

/// Stands for the process that enters the filter, in a filter built before it exists. No process has this number: the
/// system gives none above 2^22.
constexpr std::uint32_t own_process = 0x7e1f5e1f;

/// A filter being built, which is released however the building ends.
using Filter = std::unique_ptr<void, decltype(&seccomp_release)>;

/// A condition on the call's argument of that index: as `operation` compares it with `value`, or masked by `mask`
/// with `value`.
scmp_arg_cmp argument(unsigned index, scmp_compare operation, scmp_datum_t mask_or_value, scmp_datum_t value = 0) {
    return {.arg = index, .op = operation, .datum_a = mask_or_value, .datum_b = value};
}

void allow(const Filter& filter, int call, std::initializer_list<scmp_arg_cmp> conditions = {}) {
    const int failure = seccomp_rule_add_array(filter.get(), SCMP_ACT_ALLOW, call,
                                               static_cast<unsigned>(conditions.size()), std::data(conditions));
    if (failure != 0) throw cannot_confine(-failure);
}

void refuse_with(const Filter& filter, int error, int call) {
    if (const int failure = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(error), call, 0); failure != 0) {
        throw cannot_confine(-failure);
    }
}

/// What the filter compiles to.
std::vector<std::uint64_t> program_of(const Filter& filter) {
    const int file = memfd_create("filter", MFD_CLOEXEC);
    if (file < 0) throw cannot_confine(errno);
    const int failure = seccomp_export_bpf(filter.get(), file);
    const off_t size = failure == 0 ? lseek(file, 0, SEEK_END) : 0;
    std::vector<std::uint64_t> program(size > 0 ? static_cast<std::size_t>(size) / sizeof(std::uint64_t) : 0);
    const auto bytes = static_cast<ssize_t>(program.size() * sizeof(std::uint64_t));
    const bool whole = bytes == size && pread(file, program.data(), static_cast<std::size_t>(bytes), 0) == bytes;
    close(file);
    if (failure != 0) throw cannot_confine(-failure);
    if (program.empty() || !whole) throw cannot_confine(EINVAL);
    return program;
}

}  // namespace

Confinement::Confinement([[maybe_unused]] int answer) {
    Filter filter{seccomp_init(SCMP_ACT_KILL_PROCESS), &seccomp_release};
    if (!filter) throw cannot_confine(ENOMEM);
    // Each call the child makes passes through the filter: as a tree, a few tests find it rather than one per rule.
    if (const int failure = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_OPTIMIZE, 2); failure != 0) {
        throw cannot_confine(-failure);
    }

    // Each call that a child makes on the files it reads, and on its way to an answer, and no other: what it may do
    // beyond them only widens what a file that took it over could try.
    // Its input, which it reads at any offset; the descriptors it holds are its own.
    for (const int call : {SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(close)}) allow(filter, call);
    // A child that draws pictures in turn reads each scene from the stream on its standard input, and nothing else.
    allow(filter, SCMP_SYS(read), {argument(0, SCMP_CMP_EQ, STDIN_FILENO)});
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers test whether memory can be read by writing it to a pipe of their own.
    allow(filter, SCMP_SYS(pipe2));
    allow(filter, SCMP_SYS(write));
    allow(filter, SCMP_SYS(writev));
#else
    for (const int to : {answer, STDOUT_FILENO, STDERR_FILENO}) {
        allow(filter, SCMP_SYS(write), {argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(to))});
        allow(filter, SCMP_SYS(writev), {argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(to))});
    }
#endif
    // Memory of its own, which it can never run as code: no new code can enter the process. Nor can it share a
    // mapping, of its input or any other, with a process that would see what it wrote there.
    allow(filter, SCMP_SYS(mmap),
          {argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0), argument(3, SCMP_CMP_MASKED_EQ, MAP_SHARED, 0)});
    allow(filter, SCMP_SYS(mprotect), {argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    // A large block that grows is moved by mremap rather than copied.
    for (const int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)}) allow(filter, call);
    // Its processor time, the timer that ends work that takes too long, and what a process may know of itself. The
    // kernel's threads that wait for one another's work give way meanwhile.
    for (const int call : {SCMP_SYS(times), SCMP_SYS(setitimer), SCMP_SYS(getpid), SCMP_SYS(gettid),
                           SCMP_SYS(sched_getaffinity), SCMP_SYS(sched_yield)}) {
        allow(filter, call);
    }
    // Its limits it may read, as its handler for a fault does to tell a shortage of memory, and not change.
    allow(filter, SCMP_SYS(prlimit64), {argument(0, SCMP_CMP_EQ, 0), argument(2, SCMP_CMP_EQ, 0)});
    // Signals: the handlers that answer for a fault or the timer, which never return, and those that it raises itself,
    // as abort() does, but none to another process. A wait that a stop of the process broke off is taken up again by
    // restart_syscall once it goes on.
    for (const int call :
         {SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(sigaltstack), SCMP_SYS(restart_syscall)}) {
        allow(filter, call);
    }
    allow(filter, SCMP_SYS(tgkill), {argument(0, SCMP_CMP_EQ, own_process)});
    // Threads of its own, with the flags with which the C library starts one, and no other process. The arguments of
    // clone3 lie in memory, where the filter cannot see them, so it is said not to exist, and the C library then uses
    // clone.
    constexpr scmp_datum_t thread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM |
                                    CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;
    allow(filter, SCMP_SYS(clone), {argument(0, SCMP_CMP_EQ, thread)});
    refuse_with(filter, ENOSYS, SCMP_SYS(clone3));
    for (const int call :
         {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
        allow(filter, call);
    }
    // Whether a descriptor is a terminal is asked with ioctl, and none is.
    refuse_with(filter, ENOTTY, SCMP_SYS(ioctl));
    program_ = program_of(filter);
}

bool Confinement::enter() const {
    // Each instruction is a code of 16 bits, two jumps of 8 and a constant of 32, the last in the high half here.
    std::vector<std::uint64_t> own = program_;
    for (std::uint64_t& instruction : own) {
        if (instruction >> 32U == own_process) {
            instruction = (instruction & 0xffffffffU) | static_cast<std::uint64_t>(getpid()) << 32U;
        }
    }
    // The system's sock_fprog.
    struct {
        unsigned short length;
        const std::uint64_t* instructions;
    } const program{static_cast<unsigned short>(own.size()), own.data()};
    // Without this, only a privileged process could install a filter; and no program that it started could gain
    // privileges, were it to start one.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    // Threads that the warm-up started are confined alike. The system would otherwise also turn off speculative
    // stores for a filtered process, which slows its reading and guards nothing: the child holds no secret of the
    // user's.
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC | SECCOMP_FILTER_FLAG_SPEC_ALLOW,
                   &program) == 0;
}

std::vector<std::string> environment_for_untrusted(char** environment) {
    constexpr std::array names{
        "LD_LIBRARY_PATH=", "CASROOT=", "LANG=", "TZ=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="};
    constexpr std::array prefixes{"CSF_", "MMGT_", "LC_"};
    std::vector<std::string> kept;
    for (char** variable = environment; *variable; ++variable) {
        const std::string_view entry = *variable;
        const auto starts = [&](std::string_view start) { return entry.starts_with(start); };
        if (std::ranges::any_of(names, starts) || std::ranges::any_of(prefixes, starts)) kept.emplace_back(entry);
    }
    // With a zone named, the C library reads its file at the first use of the local time and not at each, which
    // would need a path; this one names the system's zone, which it would read without a name.
    if (std::ranges::none_of(kept, [](const std::string& entry) { return entry.starts_with("TZ="); })) {
        kept.emplace_back("TZ=:/etc/localtime");
    }
    return kept;
}

}  // namespace standin

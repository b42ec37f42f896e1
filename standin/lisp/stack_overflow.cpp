#include "standin/lisp/stack_overflow.hpp"

#include <array>
#include <csignal>
#include <string_view>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace standin::ecl {
namespace {

/// A call into Lisp, and how many calls into C++ were open when it was made.
struct Entry {
    ecl_frame_ptr frame;
    int natives;
};

// Natives nest only a few dozen deep; deeper entries are counted but never jumped to.
constexpr int most_entries = 256;
// The kernel refuses to grow the stack past its limit; a fault this close to the limit is taken for an overflow.
constexpr std::ptrdiff_t overflow_zone = std::ptrdiff_t{64} << 10;
// What an allocation may still need when the stack overflows in it, collection included.
constexpr rlim_t room_to_finish = 1 << 20;

// The handler reads these, so they are plain data. Lisp runs on the main thread alone.
std::array<Entry, most_entries> entries;
volatile int entry_count = 0;
volatile int native_count = 0;
volatile std::sig_atomic_t overflowed = 0;
/// An overflow that waits for ECL to leave the section that it was in.
volatile std::sig_atomic_t pending = 0;
const char* stack_limit = nullptr;
rlimit stack_size{};
pid_t main_thread = 0;
struct sigaction before {};
// The handler and anything that it hands the fault to run here, since the thread's own stack is full.
alignas(16) std::array<char, 1 << 18> handler_stack;

bool in_overflow_zone(const void* address) {
    // Once the stack was given room to finish a section, it may have grown by that much.
    const std::ptrdiff_t distance = static_cast<const char*>(address) - stack_limit;
    return distance > -overflow_zone - static_cast<std::ptrdiff_t>(room_to_finish) && distance < overflow_zone;
}

bool in_environment(cl_env_ptr env, const void* address) {
    const auto* start = reinterpret_cast<const char*>(env);
    return address >= start && address < start + sizeof *env;
}

/// ECL gives each thread's environment pages of its own, and the first write into it in a section that keeps
/// interrupts away is the one that ends the section: ECL itself waits for an interrupt that way.
void protect_environment(cl_env_ptr env, int protection) {
    mprotect(env, sizeof *env, protection);
}

void say(std::string_view text) {
    [[maybe_unused]] const auto written = write(STDERR_FILENO, text.data(), text.size());
}

/// Returns when there is no sound place to jump to.
void jump_back(cl_env_ptr env) {
    if (entry_count <= 0 || entry_count > most_entries) return;
    const Entry& innermost = entries[static_cast<std::size_t>(entry_count - 1)];
    if (innermost.natives != native_count || ecl_bds_read(env, ECL_INTERRUPTS_ENABLED) == ECL_NIL) return;
    overflowed = 1;
    setrlimit(RLIMIT_STACK, &stack_size);
    // Runs the cleanups of what it leaves and restores Lisp's stacks and bindings, as any exit does.
    ecl_unwind(env, innermost.frame);
}

/// Gives the stack room for ECL to finish the section that it is in, and waits for the section's end. Returns whether
/// it could.
bool wait_for_section_end(cl_env_ptr env) {
    if (pending != 0 || stack_size.rlim_cur == RLIM_INFINITY) return false;
    rlimit larger = stack_size;
    larger.rlim_cur += room_to_finish;
    if (larger.rlim_max != RLIM_INFINITY && larger.rlim_cur > larger.rlim_max) return false;
    if (setrlimit(RLIMIT_STACK, &larger) != 0) return false;
    pending = 1;
    protect_environment(env, PROT_READ);
    return true;
}

void on_fault(int signal, siginfo_t* info, void* context) {
    const bool main = syscall(SYS_gettid) == main_thread;
    cl_env_ptr env = main ? ecl_process_env() : nullptr;
    if (env != nullptr && pending != 0 && in_environment(env, info->si_addr)) {
        protect_environment(env, PROT_READ | PROT_WRITE);
        pending = 0;
        env->disable_interrupts = 0;
        jump_back(env);
        // The write is tried again, and the host goes on with the room it was given.
        return;
    }
    const bool overflow = env != nullptr && in_overflow_zone(info->si_addr);
    if (overflow && env->disable_interrupts == 0) jump_back(env);
    if (overflow && env->disable_interrupts != 0 && wait_for_section_end(env)) return;
    if (overflow) say("error: The calls nest too deeply for the stack, at a point where the host cannot go on.\n");
    // A handler from before that takes the fault's details is given it now; when the fault recurs, as it does once a
    // handler returns, whatever was there before, or the default that ends the process, takes it.
    sigaction(SIGSEGV, &before, nullptr);
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr)
        before.sa_sigaction(signal, info, context);
}

}  // namespace

void catch_stack_overflows() {
    main_thread = static_cast<pid_t>(syscall(SYS_gettid));
    if (main_thread != getpid()) return;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* lowest = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    stack_limit = static_cast<const char*>(lowest);
    getrlimit(RLIMIT_STACK, &stack_size);

    const stack_t own{.ss_sp = handler_stack.data(), .ss_flags = 0, .ss_size = handler_stack.size()};
    sigaltstack(&own, nullptr);
    struct sigaction on_overflow {};
    on_overflow.sa_sigaction = on_fault;
    // SIGSEGV stays unblocked after the jump, so that a later overflow is caught too.
    on_overflow.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&on_overflow.sa_mask);
    sigaction(SIGSEGV, &on_overflow, &before);
}

void lisp_entered(ecl_frame_ptr frame) {
    if (entry_count < most_entries) entries[static_cast<std::size_t>(entry_count)] = {frame, native_count};
    entry_count = entry_count + 1;
}

void lisp_left() {
    entry_count = entry_count - 1;
}

void native_entered() {
    native_count = native_count + 1;
}

void native_left() {
    native_count = native_count - 1;
}

bool took_overflow() {
    const bool taken = overflowed != 0;
    overflowed = 0;
    return taken;
}

}  // namespace standin::ecl

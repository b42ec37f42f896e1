#include "standin/lisp/stack_overflow.hpp"

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "standin/lisp/lisp.hpp"
#include "standin/lisp/runtime.hpp"

// The collector's header names its own thread functions after the system's; the host's thread is not one of those.
#undef pthread_create
#undef pthread_join
#include <pthread.h>

namespace standin::ecl {
namespace {

/// A call into Lisp, how many calls into C++ were open when it was made, and the signals blocked then.
struct Entry {
    ecl_frame_ptr frame;
    int natives;
    sigset_t mask;
    /// Set by the jump that an overflow made to this call.
    volatile std::sig_atomic_t overflowed;
};

// Natives nest only a few dozen deep; deeper entries are counted but never jumped to.
constexpr int most_entries = 256;
// The host's stack, and below it a guard that no frame of the host's code or ECL's can step over.
constexpr std::size_t host_stack = std::size_t{8} << 20;
constexpr std::size_t host_guard = std::size_t{1} << 20;
// Each Lisp thread's, which ECL makes with the system's default size, which this sets.
constexpr std::size_t lisp_thread_stack = std::size_t{8} << 20;
// At the end of each stack lies the zone that faults, and below it the room that a section which ECL keeps from
// interrupts, a collection included, may still use once it has been entered.
constexpr std::size_t trip_zone = std::size_t{64} << 10;
constexpr std::size_t room_to_finish = std::size_t{256} << 10;
// A C++ function needs this much to run, reading a file included.
constexpr std::size_t room_for_native = std::size_t{512} << 10;
// A faulting access lies this close to the stack pointer: a call or a frame's first store.
constexpr std::ptrdiff_t frame_reach = std::ptrdiff_t{64} << 10;
constexpr std::size_t handler_stack = std::size_t{256} << 10;

/// What the trap knows of the stack of one thread. The handler reads it, so it is plain data.
struct Trap {
    char* guard_low;  // Where the thread's guard begins: nothing below it is this thread's.
    char* low;
    char* high;
    char* trip_low;
    char* trip_high;
    void* handler_stack;
    std::array<Entry, most_entries> entries;
    volatile int entry_count;
    volatile int native_count;
    /// An overflow that waits for ECL to leave the section that it was in.
    volatile std::sig_atomic_t pending;
    /// Whether the zone is open: while a section finishes, or while a jump and the cleanups that it runs are made.
    volatile std::sig_atomic_t open;
    /// Where the jump goes.
    ecl_frame_ptr target;
};

// Initial-exec, so that the handler reads it without the dynamic linker.
thread_local Trap* this_thread [[gnu::tls_model("initial-exec")]] = nullptr;
thread_local bool host_thread [[gnu::tls_model("initial-exec")]] = false;
Trap host_trap;
struct sigaction before {};
int interrupt_signal = 0;

void say(std::string_view text) {
    [[maybe_unused]] const auto written = write(STDERR_FILENO, text.data(), text.size());
}

bool in_environment(cl_env_ptr env, const void* address) {
    const auto* start = reinterpret_cast<const char*>(env);
    return address >= start && address < start + sizeof *env;
}

void protect_environment(cl_env_ptr env, int protection) {
    mprotect(env, sizeof *env, protection);
}

void set_zone(const Trap& trap, int protection) {
    mprotect(trap.trip_low, static_cast<std::size_t>(trap.trip_high - trap.trip_low), protection);
}

/// Sets the trap for the calling thread, whose stack is fixed, and tells ECL and the collector where that stack ends.
bool set_trap(Trap& trap, cl_env_ptr env) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
    void* lowest = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
    if (size < room_to_finish + trip_zone + room_for_native * 2) return false;

    trap.low = static_cast<char*>(lowest);
    trap.high = trap.low + size;
    trap.guard_low = trap.low - guard;
    trap.trip_low = trap.low + room_to_finish;
    trap.trip_high = trap.trip_low + trip_zone;
    trap.entry_count = 0;
    trap.native_count = 0;
    trap.pending = 0;
    trap.open = 0;
    trap.handler_stack = std::malloc(handler_stack);
    if (trap.handler_stack == nullptr) return false;
    const stack_t own{.ss_sp = trap.handler_stack, .ss_flags = 0, .ss_size = handler_stack};
    sigaltstack(&own, nullptr);
    set_zone(trap, PROT_NONE);

    // ECL signals its own overflow above the zone, with its safety area for handlers to run in, and never grows the
    // stack: it is not the main thread's, which a limit would let grow.
    const auto safety = static_cast<cl_index>(ecl_get_option(ECL_OPT_C_STACK_SAFETY_AREA));
    env->cs_org = trap.high;
    env->cs_barrier = trap.trip_high;
    env->cs_size = static_cast<cl_index>(trap.high - trap.trip_high);
    env->cs_max_size = env->cs_size;
    env->cs_limit_size = env->cs_size - 2 * safety;
    env->cs_limit = env->cs_barrier + 2 * safety;
    this_thread = &trap;
    return true;
}

void take_trap(Trap& trap) {
    this_thread = nullptr;
    const stack_t none{.ss_sp = nullptr, .ss_flags = SS_DISABLE, .ss_size = 0};
    sigaltstack(&none, nullptr);
    // The system keeps a thread's stack for the next thread, which must find it as it was.
    set_zone(trap, PROT_READ | PROT_WRITE);
    std::free(trap.handler_stack);
}

void open_zone(Trap& trap) {
    if (trap.open == 0) set_zone(trap, PROT_READ | PROT_WRITE);
    trap.open = 1;
}

[[noreturn]] void unwind_to_target() {
    // Runs the cleanups of what it leaves and restores Lisp's stacks and bindings, as any exit does.
    ecl_unwind(ecl_process_env(), this_thread->target);
}

/// Makes the handler return into a jump to the innermost call into Lisp, made from just below the frame that faulted
/// (the cleanups that the jump runs lie anywhere above it), with the signals blocked as they were when the call was
/// made. Nothing runs on the handler's stack with them unblocked: the collector would read only that stack of a thread
/// that it stopped there. Answers false when there is no sound place to jump to.
bool jump_back(Trap& trap, cl_env_ptr env, ucontext_t& context) {
    if (trap.entry_count <= 0 || trap.entry_count > most_entries) return false;
    Entry& innermost = trap.entries[static_cast<std::size_t>(trap.entry_count - 1)];
    if (innermost.natives != trap.native_count || ecl_bds_read(env, ECL_INTERRUPTS_ENABLED) == ECL_NIL) return false;
    // Past the red zone, and as a call leaves it: 16-byte aligned once the return address is pushed.
    constexpr std::uintptr_t below_frame = 512;
    const auto interrupted = static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
    const std::uintptr_t stack_pointer = ((interrupted - below_frame) & ~std::uintptr_t{15}) - 8;
    if (stack_pointer < reinterpret_cast<std::uintptr_t>(trap.low) + below_frame) return false;
    if (stack_pointer < reinterpret_cast<std::uintptr_t>(trap.trip_high)) open_zone(trap);
    innermost.overflowed = 1;
    trap.pending = 0;
    trap.target = innermost.frame;
    context.uc_sigmask = innermost.mask;
    context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(stack_pointer);
    context.uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(&unwind_to_target);
    return true;
}

/// Whether the fault is one of this thread's stack running into its end.
bool overflows(const Trap& trap, const void* address, const ucontext_t& context) {
    const auto* at = static_cast<const char*>(address);
    // Compared as numbers: the stack pointer need not point into anything.
    const auto distance =
        static_cast<std::intptr_t>(context.uc_mcontext.gregs[REG_RSP]) - reinterpret_cast<std::intptr_t>(at);
    return at >= trap.guard_low && at < trap.trip_high && distance < frame_reach && -distance < frame_reach;
}

/// Lets the section go on in the room below the zone; the first write to ECL's environment, which ends the section,
/// then faults. Answers whether it could.
bool wait_for_section_end(Trap& trap, cl_env_ptr env, const void* address) {
    if (trap.pending != 0 || trap.open != 0 || address < trap.trip_low) return false;
    trap.pending = 1;
    open_zone(trap);
    protect_environment(env, PROT_READ);
    return true;
}

/// Once the handler returns, the signal ends the process as if nobody had caught it.
void signal_default_and_raise(int signal) {
    struct sigaction ending {};
    ending.sa_handler = SIG_DFL;
    sigaction(signal, &ending, nullptr);
    raise(signal);
}

/// Ends the process by the signal, as it would have ended had nobody caught it, with the handler from before given
/// the fault first.
void end_by_signal(int signal, siginfo_t* info, void* context) {
    sigaction(SIGSEGV, &before, nullptr);
    if (info->si_code <= 0) {
        // Sent, not a fault: it does not recur by itself.
        signal_default_and_raise(signal);
        return;
    }
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr)
        before.sa_sigaction(signal, info, context);
}

void on_fault(int signal, siginfo_t* info, void* untyped_context) {
    // A signal that a process sent has no fault behind it, and its address means nothing.
    if (info->si_code <= 0) return end_by_signal(signal, info, untyped_context);
    auto& context = *static_cast<ucontext_t*>(untyped_context);
    cl_env_ptr env = ecl_process_env();
    Trap* trap = this_thread;

    if (env != nullptr && in_environment(env, info->si_addr)) {
        // ECL's environment was protected, by the trap for an overflow that waits for the end of a section, or by ECL
        // for an interrupt that waits for it. ECL's own handler would open it and run what waits.
        protect_environment(env, PROT_READ | PROT_WRITE);
        env->disable_interrupts = 0;
        if (trap != nullptr && trap->pending != 0) {
            if (jump_back(*trap, env, context)) return;
            say("error: The calls nest too deeply for the stack, at a point where the host cannot go on.\n");
            return signal_default_and_raise(signal);
        }
        // ECL's handler runs the interrupt once this returns, on the thread's own stack.
        pthread_kill(pthread_self(), interrupt_signal);
        return;
    }
    if (trap != nullptr && env != nullptr && overflows(*trap, info->si_addr, context)) {
        if (env->disable_interrupts == 0 && jump_back(*trap, env, context)) return;
        if (env->disable_interrupts != 0 && wait_for_section_end(*trap, env, info->si_addr)) return;
        say("error: The calls nest too deeply for the stack, at a point where the host cannot go on.\n");
    }
    end_by_signal(signal, info, untyped_context);
}

void catch_faults() {
    interrupt_signal = static_cast<int>(ecl_get_option(ECL_OPT_THREAD_INTERRUPT_SIGNAL));
    struct sigaction on_overflow {};
    on_overflow.sa_sigaction = on_fault;
    on_overflow.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // ECL's interrupt handler runs Lisp, which must not run on the handler's stack, and the collector must not stop a
    // thread there.
    sigemptyset(&on_overflow.sa_mask);
    sigaddset(&on_overflow.sa_mask, interrupt_signal);
    keep_collector_out(on_overflow.sa_mask);
    sigaction(SIGSEGV, &on_overflow, &before);
}

/// What the terminal sends and the host alone answers.
sigset_t terminal_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGWINCH}) sigaddset(&signals, signal);
    return signals;
}

struct HostRun {
    int (*body)(void*);
    void* data;
    sigset_t mask;
    int status;
};

void* run_host(void* untyped) {
    auto& run = *static_cast<HostRun*>(untyped);
    pthread_sigmask(SIG_SETMASK, &run.mask, nullptr);
    const bool booting = ecl_get_option(ECL_OPT_BOOTED) == 0;
    if (booting) {
        // ECL boots on this thread, which the collector takes for the program's first; its stack ends here.
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        void* lowest = nullptr;
        std::size_t size = 0;
        pthread_attr_getstack(&attributes, &lowest, &size);
        pthread_attr_destroy(&attributes);
        GC_stack_base base{.mem_base = static_cast<char*>(lowest) + size};
        GC_set_stackbottom(nullptr, &base);
        boot_runtime();
        catch_faults();
    } else {
        ecl_import_current_thread(ECL_NIL, ECL_NIL);
    }
    cl_env_ptr env = ecl_process_env();
    if (!set_trap(host_trap, env)) {
        say("error: The host's thread has no stack of the size asked for.\n");
        std::abort();
    }
    host_thread = true;
    // Interrupts from Lisp threads run only within calls into Lisp, whose frames they may leave.
    ecl_bds_bind(env, ECL_INTERRUPTS_ENABLED, ECL_NIL);
    run.status = run.body(run.data);
    ecl_bds_unwind1(env);
    host_thread = false;
    take_trap(host_trap);
    if (booting) {
        cl_shutdown();
    } else {
        ecl_release_current_thread();
    }
    return nullptr;
}

}  // namespace

int run_on_host_thread(int (*body)(void*), void* data) {
    HostRun run{body, data, {}, 1};
    pthread_sigmask(SIG_SETMASK, nullptr, &run.mask);
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);

    // Lisp threads, which ECL makes without a size, get one that does not depend on the stack's limit.
    pthread_attr_t defaults;
    pthread_attr_init(&defaults);
    pthread_attr_setstacksize(&defaults, lisp_thread_stack);
    pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&defaults);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, host_stack);
    pthread_attr_setguardsize(&attributes, host_guard);
    pthread_t thread{};
    const bool started = pthread_create(&thread, &attributes, run_host, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    pthread_sigmask(SIG_SETMASK, &run.mask, nullptr);
    if (!started) say("error: The host's thread cannot be started.\n");
    return run.status;
}

bool on_host_thread() {
    return host_thread;
}

bool stack_is_short() {
    const Trap* trap = this_thread;
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    return trap != nullptr && here < trap->trip_high + room_for_native;
}

void lisp_entered(ecl_frame_ptr frame) {
    Trap* trap = this_thread;
    if (trap == nullptr) return;
    if (trap->entry_count < most_entries) {
        Entry& entry = trap->entries[static_cast<std::size_t>(trap->entry_count)];
        entry.frame = frame;
        entry.natives = trap->native_count;
        entry.overflowed = 0;
        pthread_sigmask(SIG_SETMASK, nullptr, &entry.mask);
    }
    trap->entry_count = trap->entry_count + 1;
}

bool lisp_left() {
    Trap* trap = this_thread;
    if (trap == nullptr) return false;
    trap->entry_count = trap->entry_count - 1;
    // Once the frames that it was opened for are gone.
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    if (trap->open != 0 && trap->pending == 0 && here > trap->trip_high + frame_reach) {
        trap->open = 0;
        set_zone(*trap, PROT_NONE);
    }
    if (trap->entry_count >= most_entries) return false;
    return trap->entries[static_cast<std::size_t>(trap->entry_count)].overflowed != 0;
}

void native_entered() {
    if (Trap* trap = this_thread) trap->native_count = trap->native_count + 1;
}

void native_left() {
    if (Trap* trap = this_thread) trap->native_count = trap->native_count - 1;
}

cl_object run_lisp_thread(cl_object function, cl_object arguments) {
    cl_env_ptr env = ecl_process_env();
    // The host answers the terminal's signals on its own thread, where the line editor waits for them.
    const sigset_t signals = terminal_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    auto* trap = new Trap{};
    const bool trapped = set_trap(*trap, env);
    volatile cl_object outcome = nullptr;
    ECL_CATCH_ALL_BEGIN(env) {
        lisp_entered(env->frs_top);
        outcome = cl_apply(2, function, arguments);
    }
    ECL_CATCH_ALL_END;
    const bool overflowed = lisp_left();
    if (trapped) take_trap(*trap);
    delete trap;
    env->nvalues = 1;
    if (outcome != nullptr) return outcome;
    return ecl_make_keyword(overflowed ? "OVERFLOW" : "LEFT");
}

}  // namespace standin::ecl

namespace standin {

void keep_collector_out(sigset_t& mask) {
    sigaddset(&mask, GC_get_suspend_signal());
}

int run_on_host_thread(const std::function<int()>& body) {
    auto call = [](void* untyped) { return (*static_cast<const std::function<int()>*>(untyped))(); };
    return ecl::run_on_host_thread(call, const_cast<std::function<int()>*>(&body));
}

}  // namespace standin

#include "standin/lisp/stack_overflow.hpp"

#include <algorithm>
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

/// A call into Lisp, how many calls into C++ were open when it was made, and the signals blocked and the bindings made
/// then.
struct Entry {
    ecl_frame_ptr frame;
    int natives;
    sigset_t mask;
    ecl_bds_ptr bindings;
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
// What an interrupt's Lisp may take above the point where ECL signals its own overflow.
constexpr std::size_t room_for_interrupt = std::size_t{64} << 10;
// A faulting access lies this close to the stack pointer: a call or a frame's first store.
constexpr std::ptrdiff_t frame_reach = std::ptrdiff_t{64} << 10;
// The most that the system's frame for a signal takes below the stack pointer, its red zone and the registers' state
// included.
constexpr std::ptrdiff_t signal_frame = std::ptrdiff_t{16} << 10;
// What a jump back needs below the frame that faulted before it lands in a frame above: ECL's unwinding itself.
constexpr std::size_t room_for_jump = std::size_t{16} << 10;
constexpr std::size_t handler_stack = std::size_t{256} << 10;

/// What the trap knows of the stack of one thread. The handler reads it, so it is plain data.
struct Trap {
    char* guard_low;  // Where the thread's guard begins: nothing below it is this thread's.
    char* low;
    char* high;
    char* trip_low;
    char* trip_high;
    /// Below it an interrupt waits.
    char* interrupt_floor;
    void* handler_stack;
    std::array<Entry, most_entries> entries;
    volatile int entry_count;
    volatile int native_count;
    /// An overflow that waits for ECL to leave the section that it was in.
    volatile std::sig_atomic_t pending;
    /// Where the zone's open part begins, `trip_high` when it is closed. It is opened whole while a section finishes,
    /// and only as far as a jump needs while one is made, so that a cleanup that the jump runs still meets its rest.
    char* volatile opened;
    /// Where the jump goes.
    ecl_frame_ptr target;
};

// Initial-exec, so that the handler reads it without the dynamic linker.
thread_local Trap* this_thread [[gnu::tls_model("initial-exec")]] = nullptr;
thread_local bool host_thread [[gnu::tls_model("initial-exec")]] = false;
Trap host_trap;
struct sigaction before {};
int interrupt_signal = 0;
/// ECL's handler of its interrupt signal.
struct sigaction ecl_interrupt {};
cl_object allow_with_interrupts = nullptr;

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

constexpr std::uintptr_t page = 4096;

std::uintptr_t address_of(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

/// Opens the zone from that address up, and closes what lies below it.
void open_zone_from(Trap& trap, std::uintptr_t from) {
    const std::uintptr_t bounded =
        std::clamp(from, address_of(trap.trip_low), address_of(trap.trip_high)) & ~(page - 1);
    char* low = trap.trip_low + (bounded - address_of(trap.trip_low));
    if (low < trap.opened) mprotect(low, static_cast<std::size_t>(trap.opened - low), PROT_READ | PROT_WRITE);
    if (low > trap.opened) mprotect(trap.opened, static_cast<std::size_t>(low - trap.opened), PROT_NONE);
    trap.opened = low;
}

/// Where ECL signals its own overflow: above the zone, with its safety area for handlers to run in. It never grows the
/// stack, which is not the main thread's, that a limit would let grow. ECL sets these from the process's limit when
/// it resets them after an overflow, so they are set again here.
void follow_stack(const Trap& trap, cl_env_ptr env) {
    const auto safety = static_cast<cl_index>(ecl_get_option(ECL_OPT_C_STACK_SAFETY_AREA));
    env->cs_org = trap.high;
    env->cs_barrier = trap.trip_high;
    env->cs_size = static_cast<cl_index>(trap.high - trap.trip_high);
    env->cs_max_size = env->cs_size;
    env->cs_limit_size = env->cs_size - 2 * safety;
    env->cs_limit = env->cs_barrier + 2 * safety;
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
    const auto safety = static_cast<std::size_t>(ecl_get_option(ECL_OPT_C_STACK_SAFETY_AREA));
    trap.interrupt_floor = trap.trip_high + 2 * safety + room_for_interrupt;
    trap.entry_count = 0;
    trap.native_count = 0;
    trap.pending = 0;
    trap.opened = trap.trip_high;
    trap.handler_stack = std::malloc(handler_stack);
    if (trap.handler_stack == nullptr) return false;
    const stack_t own{.ss_sp = trap.handler_stack, .ss_flags = 0, .ss_size = handler_stack};
    sigaltstack(&own, nullptr);
    mprotect(trap.trip_low, trip_zone, PROT_NONE);
    follow_stack(trap, env);
    this_thread = &trap;
    return true;
}

void take_trap(Trap& trap) {
    this_thread = nullptr;
    const stack_t none{.ss_sp = nullptr, .ss_flags = SS_DISABLE, .ss_size = 0};
    sigaltstack(&none, nullptr);
    // The system keeps a thread's stack for the next thread, which must find it as it was.
    open_zone_from(trap, address_of(trap.trip_low));
    std::free(trap.handler_stack);
}

[[noreturn]] void unwind_to_target() {
    // Runs the cleanups of what it leaves and restores Lisp's stacks and bindings, as any exit does.
    ecl_unwind(ecl_process_env(), this_thread->target);
}

/// Whether Lisp may be left at this point as an error leaves it: when interrupts are on, or when each section that
/// keeps them out, back to where they were on, is the body of an MP:WITHOUT-INTERRUPTS. Such a body is Lisp, which
/// ECL's own check of the stack may leave at any call, and the fault lies in a call from it. A section that ECL's C
/// code keeps for itself binds *INTERRUPTS-ENABLED* alone; the macro binds *ALLOW-WITH-INTERRUPTS* right after it.
bool may_leave(cl_env_ptr env, const Entry& entry) {
    cl_object value = ecl_bds_read(env, ECL_INTERRUPTS_ENABLED);
    for (ecl_bds_ptr binding = env->bds_top; value == ECL_NIL && binding > entry.bindings; --binding) {
        if (binding->symbol != ECL_INTERRUPTS_ENABLED) continue;
        if (binding == env->bds_top || binding[1].symbol != allow_with_interrupts) return false;
        // What the section hid.
        value = binding->value == ECL_NO_TL_BINDING ? ECL_INTERRUPTS_ENABLED->symbol.value : binding->value;
    }
    return value != ECL_NIL;
}

/// Makes the handler return into a jump to the innermost call into Lisp, made from just below the frame that faulted
/// (the cleanups that the jump runs lie anywhere above it), with the signals blocked as they were when the call was
/// made. Nothing runs on the handler's stack with them unblocked: the collector would read only that stack of a thread
/// that it stopped there. Answers false when there is no sound place to jump to.
bool jump_back(Trap& trap, cl_env_ptr env, ucontext_t& context) {
    if (trap.entry_count <= 0 || trap.entry_count > most_entries) return false;
    Entry& innermost = trap.entries[static_cast<std::size_t>(trap.entry_count - 1)];
    if (innermost.natives != trap.native_count || !may_leave(env, innermost)) return false;
    // Past the red zone, and as a call leaves it: 16-byte aligned once the return address is pushed.
    constexpr std::uintptr_t below_frame = 512;
    const auto interrupted = static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
    const std::uintptr_t stack_pointer = ((interrupted - below_frame) & ~std::uintptr_t{15}) - 8;
    if (stack_pointer < address_of(trap.low) + below_frame) return false;
    // What lies below the jump is left for good, and the zone that a section finished in closes again.
    open_zone_from(trap, stack_pointer - room_for_jump);
    innermost.overflowed = 1;
    trap.pending = 0;
    trap.target = innermost.frame;
    context.uc_sigmask = innermost.mask;
    context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(stack_pointer);
    context.uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(&unwind_to_target);
    return true;
}

/// Whether the fault is one of this thread's stack running into its end.
bool overflows(const Trap& trap, std::uintptr_t at, const ucontext_t& context) {
    // Compared as numbers: the stack pointer need not point into anything.
    const auto distance = context.uc_mcontext.gregs[REG_RSP] - static_cast<std::intptr_t>(at);
    return at >= address_of(trap.guard_low) && at < address_of(trap.trip_high) && distance < frame_reach &&
           -distance < frame_reach;
}

/// Lets the section go on in the room below the zone; the first write to ECL's environment, which ends the section,
/// then faults. Answers whether it could.
bool wait_for_section_end(Trap& trap, cl_env_ptr env, std::uintptr_t address) {
    if (trap.pending != 0 || address < address_of(trap.trip_low)) return false;
    trap.pending = 1;
    open_zone_from(trap, address_of(trap.trip_low));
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
    // Null in a thread that ECL does not know, where ECL's own look-up would end the thread.
    cl_env_ptr env = ecl_process_env_unsafe();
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
    // When the system cannot push a signal's frame, it faults at the point that the signal interrupted, without an
    // address. At the stack's end it is taken for the stack running out, whatever the signal.
    std::uintptr_t address = address_of(info->si_addr);
    if (info->si_code == SI_KERNEL && address == 0) {
        address = static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RSP] - signal_frame);
    }
    if (trap != nullptr && env != nullptr && overflows(*trap, address, context)) {
        if (env->disable_interrupts == 0 && jump_back(*trap, env, context)) return;
        if (env->disable_interrupts != 0 && wait_for_section_end(*trap, env, address)) return;
        say("error: The calls nest too deeply for the stack, at a point where the host cannot go on.\n");
    }
    end_by_signal(signal, info, untyped_context);
}

/// ECL runs what interrupts a thread on that thread's stack, below the point that it interrupted. Near the stack's end
/// that Lisp would run where ECL signals its own overflow, or in the zone that a jump or a section has opened, and
/// could run on past both into the guard. There the interrupt waits, queued in ECL, until the next one comes higher up
/// or Lisp runs what waits: as a call from the host into Lisp starts, as a call into C++ or a section without
/// interrupts ends. The signal still ends a wait in the system, as ECL's wake-up needs.
void on_interrupt(int signal, siginfo_t* info, void* context) {
    if (const Trap* trap = this_thread) {
        const auto interrupted =
            static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
        if (interrupted < address_of(trap->interrupt_floor) || interrupted >= address_of(trap->high)) return;
    }
    ecl_interrupt.sa_sigaction(signal, info, context);
}

void catch_faults() {
    interrupt_signal = static_cast<int>(ecl_get_option(ECL_OPT_THREAD_INTERRUPT_SIGNAL));
    sigaction(interrupt_signal, nullptr, &ecl_interrupt);
    struct sigaction deferring = ecl_interrupt;
    deferring.sa_sigaction = on_interrupt;
    // ECL's handler blocks every signal. A fault would then end the process without a word.
    sigdelset(&deferring.sa_mask, SIGSEGV);
    sigaction(interrupt_signal, &deferring, nullptr);
    allow_with_interrupts = ecl_make_symbol("*ALLOW-WITH-INTERRUPTS*", "SI");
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
        entry.bindings = ecl_process_env()->bds_top;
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
    if (trap->pending == 0 && here > trap->trip_high + frame_reach) open_zone_from(*trap, address_of(trap->trip_high));
    if (trap->entry_count >= most_entries) return false;
    return trap->entries[static_cast<std::size_t>(trap->entry_count)].overflowed != 0;
}

cl_object follow_thread_stack() {
    ecl_process_env()->nvalues = 1;
    if (this_thread == nullptr) return ECL_NIL;
    follow_stack(*this_thread, ecl_process_env());
    return ECL_T;
}

void native_entered() {
    if (Trap* trap = this_thread) trap->native_count = trap->native_count + 1;
}

void native_left() {
    if (Trap* trap = this_thread) trap->native_count = trap->native_count - 1;
}

cl_object run_lisp_thread(cl_object function, cl_object arguments) {
    cl_env_ptr env = ecl_process_env();
    // A thread has one trap, the host's included: a second would take the first away as it ended.
    if (this_thread != nullptr) return cl_apply(2, function, arguments);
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

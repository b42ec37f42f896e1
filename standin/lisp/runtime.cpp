#include "standin/lisp/runtime.hpp"

#include <array>
#include <cstdlib>
#include <stdexcept>

#include "standin/lisp/input_limits.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/lisp/number_reader.hpp"
#include "standin/lisp/stack_overflow.hpp"

namespace standin::ecl {
namespace {

constexpr cl_index c_stack_safety_area = cl_index{128} << 10;

constexpr const char* boot_source =
#include "standin/lisp/boot.lisp.inc"
    ;

// Nothing in this frame has a destructor, so Lisp may jump into it. Null stands for such a jump.
cl_object catch_all(cl_object caller, cl_object function, cl_object arguments, bool& overflowed) {
    cl_env_ptr env = ecl_process_env();
    volatile cl_object outcome = nullptr;
    ECL_CATCH_ALL_BEGIN(env) {
        lisp_entered(env->frs_top);
        // Interrupts from Lisp threads run within Lisp's own frames only.
        ecl_bds_bind(env, ECL_INTERRUPTS_ENABLED, ECL_T);
        outcome = cl_funcall(3, caller, function, arguments);
        ecl_bds_unwind1(env);
    }
    ECL_CATCH_ALL_END;
    overflowed = lisp_left();
    return outcome;
}

cl_object (*native_function)(cl_object, cl_object) = nullptr;
// Looked up by the host's thread, since any thread may start a process.
cl_object process_enable = nullptr;
cl_object thread_body = nullptr;

/// The native function never exits by a jump, so the count is always taken back. An interrupt that came meanwhile
/// runs once its frames are gone.
cl_object call_native_counted(cl_object index, cl_object arguments) {
    cl_env_ptr env = ecl_process_env();
    env->nvalues = 1;
    // The model and the screen are the host thread's, and so is all that C++ keeps for Lisp.
    if (!on_host_thread()) {
        return ecl_make_constant_base_string(
            "A host function runs on the host's own thread only, not in a Lisp thread.", -1);
    }
    native_entered();
    ecl_bds_bind(env, ECL_INTERRUPTS_ENABLED, ECL_NIL);
    cl_object outcome = native_function(index, arguments);
    ecl_bds_unwind1(env);
    native_left();
    ecl_check_pending_interrupts(env);
    env->nvalues = 1;
    return outcome;
}

/// A process that ECL starts runs its function on a stack with the trap set.
cl_object enable_process(cl_object process) {
    if (ecl_t_of(process) == t_process) {
        process->process.function = cl_funcall(3, thread_body, process->process.function, process->process.args);
        process->process.args = ECL_NIL;
    }
    return cl_funcall(2, process_enable, process);
}

}  // namespace

void boot_runtime() {
    // Signals and floating-point traps stay the process's own, and the collector starts no threads. ECL's interrupt
    // signal is the exception: it wakes a thread that waits, as a program's run does for the copy of its output, and
    // without its handler such a wait never ends.
    for (const int option : {ECL_OPT_TRAP_SIGSEGV, ECL_OPT_TRAP_SIGFPE, ECL_OPT_TRAP_SIGINT, ECL_OPT_TRAP_SIGILL,
                             ECL_OPT_TRAP_SIGBUS, ECL_OPT_TRAP_SIGPIPE, ECL_OPT_SIGNAL_HANDLING_THREAD}) {
        ecl_set_option(option, 0);
    }
    // The room that ECL leaves the handlers of its own overflow, in which interrupts come too.
    ecl_set_option(ECL_OPT_C_STACK_SAFETY_AREA, c_stack_safety_area);
    setenv("GC_MARKERS", "1", 1);
    // A signal whose frame does not fit at the end of a thread's stack is lost, the collector's for stopping the thread
    // included, and it would wait for that thread for good: told this, it sends the signal again.
    setenv("GC_RETRY_SIGNALS", "1", 1);
    static std::array<char, 4> program{"ecl"};
    static std::array<char*, 2> arguments{program.data(), nullptr};
    cl_boot(1, arguments.data());
}

void boot(cl_object (*call_native)(cl_object, cl_object)) {
    if (!on_host_thread()) throw std::logic_error{"Lisp runs on the host's own thread only: see run_on_host_thread."};
    if (native_function != nullptr) return;

    cl_object source = cl_make_string_input_stream(1, ecl_make_constant_base_string(boot_source, -1));
    cl_load(3, source, symbol(":verbose"), ECL_NIL);
    cl_set(symbol("standin::*deepest-input*"), ecl_make_fixnum(deepest_input));
    native_function = call_native;
    process_enable = ecl_symbol_value(symbol("standin::*process-enable*"));
    thread_body = symbol("standin::thread-body");
    // ECL keeps functions of every arity under one type.
    const auto untyped = [](auto function) {
        return reinterpret_cast<cl_objectfn_fixed>(reinterpret_cast<void (*)()>(function));
    };
    ecl_def_c_function(symbol("standin::call-native"), untyped(call_native_counted), 2);
    ecl_def_c_function(symbol("standin::run-trapped"), untyped(run_lisp_thread), 2);
    ecl_def_c_function(symbol("standin::enable-process"), untyped(enable_process), 1);
    ecl_def_c_function(symbol("standin::follow-thread-stack"), untyped(follow_thread_stack), 0);
    define_number_readers();
    cl_funcall(1, symbol("standin::trap-processes"));
    cl_funcall(1, symbol("standin::check-readers"));
}

cl_object apply(cl_object function, cl_object arguments) {
    static cl_object const call_safely = symbol("standin::call-safely");
    bool overflowed = false;
    cl_object outcome = catch_all(call_safely, function, arguments, overflowed);
    // An overflow that the call's own code took control back from leaves no trace.
    if (!outcome && overflowed) throw LispError{"The calls nest too deeply: is there an endless recursion?"};
    if (!outcome) throw LispError{"A form tried to leave the host's call by a jump."};
    if (!ECL_CONSP(outcome)) throw LispError{to_value(outcome).as<std::string>()};
    return cl_car(outcome);
}

std::string take_output() {
    static cl_object const output = ecl_symbol_value(symbol("standin::*output*"));
    if (ecl_length(output) == 0) return {};
    auto text = to_value(output).as<std::string>();
    si_fill_pointer_set(output, ecl_make_fixnum(0));
    return text;
}

}  // namespace standin::ecl

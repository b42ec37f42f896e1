#include "standin/lisp/runtime.hpp"

#include <array>
#include <cstdlib>

#include "standin/lisp/input_limits.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/lisp/stack_overflow.hpp"

namespace standin::ecl {
namespace {

constexpr const char* boot_source =
#include "standin/lisp/boot.lisp.inc"
    ;

// Nothing in this frame has a destructor, so Lisp may jump into it. Null stands for such a jump.
cl_object catch_all(cl_object caller, cl_object function, cl_object arguments) {
    volatile cl_object outcome = nullptr;
    ECL_CATCH_ALL_BEGIN(ecl_process_env()) {
        lisp_entered(ecl_process_env()->frs_top);
        outcome = cl_funcall(3, caller, function, arguments);
    }
    ECL_CATCH_ALL_END;
    lisp_left();
    return outcome;
}

cl_object (*native_function)(cl_object, cl_object) = nullptr;

/// The native function never exits by a jump, so the count is always taken back.
cl_object call_native_counted(cl_object index, cl_object arguments) {
    native_entered();
    cl_object outcome = native_function(index, arguments);
    native_left();
    return outcome;
}

}  // namespace

void boot(cl_object (*call_native)(cl_object, cl_object)) {
    if (ecl_get_option(ECL_OPT_BOOTED) != 0) return;

    // Signals and floating-point traps stay the process's own, and the collector starts no threads. ECL's interrupt
    // signal is the exception: it wakes a thread that waits, as a program's run does for the copy of its output, and
    // without its handler such a wait never ends.
    for (const int option : {ECL_OPT_TRAP_SIGSEGV, ECL_OPT_TRAP_SIGFPE, ECL_OPT_TRAP_SIGINT, ECL_OPT_TRAP_SIGILL,
                             ECL_OPT_TRAP_SIGBUS, ECL_OPT_TRAP_SIGPIPE, ECL_OPT_SIGNAL_HANDLING_THREAD}) {
        ecl_set_option(option, 0);
    }
    setenv("GC_MARKERS", "1", 1);
    static std::array<char, 4> program{"ecl"};
    static std::array<char*, 2> arguments{program.data(), nullptr};
    cl_boot(1, arguments.data());
    catch_stack_overflows();

    cl_object source = cl_make_string_input_stream(1, ecl_make_constant_base_string(boot_source, -1));
    cl_load(3, source, symbol(":verbose"), ECL_NIL);
    cl_set(symbol("standin::*deepest-input*"), ecl_make_fixnum(deepest_input));
    native_function = call_native;
    // ECL keeps functions of every arity under one type.
    const auto untyped = reinterpret_cast<cl_objectfn_fixed>(reinterpret_cast<void (*)()>(call_native_counted));
    ecl_def_c_function(symbol("standin::call-native"), untyped, 2);
}

cl_object apply(cl_object function, cl_object arguments) {
    static cl_object const call_safely = symbol("standin::call-safely");
    cl_object outcome = catch_all(call_safely, function, arguments);
    if (took_overflow()) throw LispError{"The calls nest too deeply: is there an endless recursion?"};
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

#pragma once

#include <ecl/ecl.h>

// Some of ECL's built-ins, such as COPY-TREE, EQUAL and the printer, recurse in C without looking at the stack, so a
// deep enough value overflows it. Lisp runs only on threads whose stack has a fixed size, whose end is known: the
// host's own thread and the Lisp threads, each with a zone at the end of its stack that faults. A fault there is turned
// into a jump back to the innermost call into Lisp wherever that leaves ECL and the collector sound: when the fault
// lies in Lisp's own frames (no C++ frame has been entered since that call) and ECL is not within a section that it
// keeps from interrupts for itself (the body of MP:WITHOUT-INTERRUPTS, being Lisp, may be left). Within such a section,
// such as an allocation, the zone is opened for the section to finish in, and the jump is made when it ends. An
// interrupt that comes near the end of a stack waits until Lisp runs higher up. Any other overflow still ends the
// process, after a line that says why, and any other SIGSEGV ends it as if nobody had caught it.
namespace standin::ecl {

/// What `standin::run_on_host_thread` does. The calling thread only waits, with every signal blocked, so that the
/// signals sent to the process reach the host.
int run_on_host_thread(int (*body)(void*), void* data);

/// Whether the calling thread is the one that `run_on_host_thread` started.
bool on_host_thread();

/// Whether the stack has too little left for a call into C++.
bool stack_is_short();

/// `lisp_entered` and `lisp_left` bracket each call into Lisp, `frame` being the frame that catches every exit of it.
/// Both run in frames without destructors. `lisp_left` answers whether an overflow jumped to that frame; the call ended
/// by it only when it was caught there, and not when the call's own code took control back on the way.
void lisp_entered(ecl_frame_ptr frame);
bool lisp_left();

/// Bracket each call from Lisp into C++.
void native_entered();
void native_left();

/// Sets ECL's limits of the calling thread's stack where the trap has them, as ECL would from the process's limit;
/// answers NIL, and changes nothing, on a thread without the trap.
cl_object follow_thread_stack();

/// Runs the function with the arguments on a Lisp thread with the trap set for it; an overflow is signalled as an error
/// in that thread, once its stack is free again. On a thread that has the trap, it only applies the function.
cl_object run_lisp_thread(cl_object function, cl_object arguments);

}  // namespace standin::ecl

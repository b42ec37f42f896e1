#pragma once

#include <ecl/ecl.h>

// Some of ECL's built-ins, such as COPY-TREE, EQUAL and the printer, recurse in C without looking at the stack, so a
// deep enough value overflows it. The main thread's overflow is turned into a jump back to the innermost call into Lisp
// wherever that leaves ECL and the collector sound: when the fault lies in Lisp's own frames (no C++ frame has been
// entered since that call) and ECL is not within a section that it keeps from interrupts, such as an allocation or a
// lock. Any other overflow still ends the process, after a line that says why.
namespace standin::ecl {

/// On the main thread, once, after ECL has booted.
void catch_stack_overflows();

/// `lisp_entered` and `lisp_left` bracket each call into Lisp, `frame` being the frame that catches every exit of it.
/// Both run in frames without destructors.
void lisp_entered(ecl_frame_ptr frame);
void lisp_left();

/// Bracket each call from Lisp into C++.
void native_entered();
void native_left();

/// Whether the last call left was ended by an overflow, which this forgets.
bool took_overflow();

}  // namespace standin::ecl

#pragma once

#include <string>
#include <string_view>

#include <ecl/ecl.h>

#include "host/value.hpp"

// The embedded ECL, for this folder only. Every function here throws rather than let Lisp jump over C++ frames.
namespace standin::ecl {

/// Boots ECL, once a process, on the host's own thread.
void boot_runtime();

/// Loads the host's own Lisp the first time. `call_native` is what the functions made by `standin::native-function`
/// call.
void boot(cl_object (*call_native)(cl_object index, cl_object arguments));

/// Throws a `LispError` for any error or non-local exit.
cl_object apply(cl_object function, cl_object arguments);

/// The symbol of that name, interned when it is new. Each name is looked up once until `forget_symbols`, which a new
/// world of packages calls for.
cl_object symbol(std::string_view name);
void forget_symbols();
cl_object to_lisp(const host::Value& value);
host::Value to_value(cl_object object);
host::List to_list(cl_object proper_list);

/// The object as it is, kept from the collector for as long as the value lives.
host::Value held(cl_object object);

/// What Lisp has printed since the last call.
std::string take_output();

}  // namespace standin::ecl

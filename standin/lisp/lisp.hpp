#pragma once

#include <csignal>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/error.hpp"
#include "host/functions.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// Runs `body` on the host's own thread, where Lisp boots and runs, and answers what it answers. Its stack has a size
/// of its own, whatever the process's limit, so that an overflow of it is caught. A program makes its `Host` in `body`.
int run_on_host_thread(const std::function<int()>& body);

/// Adds what a handler that runs on the alternate stack keeps blocked: the signal by which the collector stops a
/// thread, since it would then read that stack alone.
void keep_collector_out(sigset_t& mask);

/// An error that was signalled in Lisp.
class LispError : public host::Error {
public:
    using host::Error::Error;
};

/// The host's language. ECL boots once a process; each `Lisp` starts with fresh packages. Besides what is here it
/// defines host/functions.hpp and host/globals.hpp. Texts are read in `orv_cv`, with `x,y` and `x,y,z` as points.
class Lisp : public Service<Lisp> {
public:
    Lisp();

    /// A Lisp function that calls the C++ one. Its errors begin with the name, if it has one.
    host::Value make_function(host::NativeFunction function, std::string name = {});

    // Text that the reader cannot take safely is refused with an `UnreadableInput` before the reader sees it.

    struct Input {
        std::string text;
        /// What it reads as, a form as Lisp holds it; nothing when it is to be read only as it is taken.
        std::optional<host::Value> value;
    };

    /// The start of the text up to the end of its first input, already read; nothing when that is not complete.
    static std::optional<Input> first_input(std::string_view text);
    static host::Value read(std::string_view input);
    static host::Value evaluate(std::string_view form);
    /// The form's value as the prompt prints it; nothing when it has none.
    static std::optional<std::string> evaluate_for_prompt(std::string_view form);

    /// The same for a form that `first_input` has read.
    static void evaluate_read(const host::Value& form);
    static std::optional<std::string> evaluate_read_for_prompt(const host::Value& form);
    /// Evaluates every form of the text.
    static void load(std::string_view source);

    /// The value as it would be typed.
    static std::string print(const host::Value& value);

private:
    friend struct NativeCall;
    struct Native {
        std::string name;
        host::NativeFunction function;
    };

    /// A text being loaded, and how much of it Lisp has been given. A load may load another.
    struct Reading {
        std::string_view text;
        std::size_t given = 0;
    };

    std::optional<std::string> next_piece(int carried);

    // Only ever appended to: a function can be redefined while it runs.
    std::deque<Native> natives_;
    std::vector<Reading> readings_;
    int native_depth_ = 0;
};

}  // namespace standin

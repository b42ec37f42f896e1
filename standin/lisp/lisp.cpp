#include "standin/lisp/lisp.hpp"

#include <exception>
#include <new>

#include <malloc.h>

#include "host/files.hpp"
#include "host/globals.hpp"
#include "standin/lisp/input_limits.hpp"
#include "standin/lisp/runtime.hpp"
#include "standin/lisp/stack_overflow.hpp"
#include "standin/system/scope_exit.hpp"
#include "standin/system/text.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

// Lisp notices its own endless recursion, but not one whose frames are mostly C++.
constexpr int deepest_native_call = 64;
// A text is handed to Lisp in pieces of at least this many bytes, which end before a line that starts a form.
constexpr std::size_t piece_of_text = 1 << 12;
constexpr std::size_t longest_piece = 1 << 20;

void show_lisp_output() {
    std::string text = ecl::take_output();
    if (text.ends_with('\n')) text.pop_back();
    if (text.starts_with('\n')) text.erase(0, 1);
    if (!text.empty()) Screen::get().line(text);
}

}  // namespace

/// The one place where Lisp calls C++. Answers (value) or an error's text, which the Lisp wrapper then signals.
struct NativeCall {
    static cl_object run(cl_object index, cl_object arguments) noexcept {
        Lisp& lisp = Lisp::get();
        ++lisp.native_depth_;
        cl_object outcome = ECL_NIL;
        std::string name;
        const auto failure = [&](const std::string& text) {
            return ecl::to_lisp(name.empty() ? text : name + ": " + text);
        };
        try {
            if (lisp.native_depth_ > deepest_native_call || ecl::stack_is_short()) {
                throw LispError{"The calls nest too deeply: is there an endless recursion?"};
            }
            const Lisp::Native& native = lisp.natives_.at(static_cast<std::size_t>(ecl_fixnum(index)));
            name = native.name;
            show_lisp_output();
            outcome = ecl_list1(ecl::to_lisp(native.function(ecl::to_list(arguments))));
        } catch (const LispError& error) {
            outcome = ecl::to_lisp(error.what());
        } catch (const std::bad_alloc&) {
            outcome = failure("The host has not the memory for it.");
        } catch (const std::exception& error) {
            outcome = failure(error.what());
        } catch (...) {
            outcome = failure("It failed for an unknown reason.");
        }
        --lisp.native_depth_;
        ecl_process_env()->nvalues = 1;
        return outcome;
    }
};

Lisp::Lisp() {
    ecl::boot(NativeCall::run);
    host::call_function("standin::reset-world");
    ecl::forget_symbols();
    host::define_function("load", host::load);
    host::define_function("standin::next-piece", [this](int carried) { return next_piece(carried); });
}

host::Value Lisp::make_function(host::NativeFunction function, std::string name) {
    natives_.push_back({std::move(name), std::move(function)});
    return host::call_function("standin::native-function", {static_cast<int>(natives_.size() - 1)});
}

std::optional<Lisp::Input> Lisp::first_input(std::string_view text) {
    refuse_unreadable(text, Inputs::first);
    const standin::ScopeExit afterwards{show_lisp_output};
    static cl_object const read_first = ecl::symbol("standin::read-first-input");
    cl_object found = ecl::apply(read_first, ecl_list1(ecl::to_lisp(text)));
    if (found == ECL_NIL) return std::nullopt;
    // Nothing of such an input runs: it is refused whole.
    static cl_object const unreadable = ecl::symbol(":unreadable");
    if (cl_car(found) == unreadable) {
        throw UnreadableInput{ecl::to_value(cl_car(cl_cdr(found))).as<std::string>(),
                              first_input_end(text).value_or(text.size())};
    }
    Input input{ecl::to_value(cl_car(found)).as<std::string>(), std::nullopt};
    if (cl_cdr(found) == ECL_NIL) return input;
    cl_object value = cl_car(cl_cdr(found));
    // A form stays as Lisp read it: C++ values would lose what tells a vector from a list.
    if (input.text.starts_with('(')) {
        input.value = ecl::held(value);
        return input;
    }
    try {
        input.value = ecl::to_value(value);
    } catch (const host::Error&) {
        // Such a value is read again as the input is taken, which then shows why, once, with the input behind it.
    }
    return input;
}

host::Value Lisp::read(std::string_view input) {
    refuse_unreadable(input, Inputs::all);
    return host::call_function("standin::read-text", {input});
}

host::Value Lisp::evaluate(std::string_view form) {
    refuse_unreadable(form, Inputs::all);
    return host::call_function("standin::evaluate-text", {form});
}

std::optional<std::string> Lisp::evaluate_for_prompt(std::string_view form) {
    refuse_unreadable(form, Inputs::all);
    return host::call_function("standin::evaluate-for-prompt", {form}).as<std::optional<std::string>>();
}

void Lisp::evaluate_read(const host::Value& form) {
    host::call_function("standin::evaluate-form", {form});
}

std::optional<std::string> Lisp::evaluate_read_for_prompt(const host::Value& form) {
    return host::call_function("standin::evaluate-form-for-prompt", {form}).as<std::optional<std::string>>();
}

// A large file in one string would be an object that the collector seldom finds room for in its heap, so each load
// would grow the heap by the file's size. In pieces it needs no more than a piece.
void Lisp::load(std::string_view source) {
    refuse_unreadable(source, Inputs::all);
    // Each piece is decoded by itself, which gives the same text only when the whole is UTF-8.
    const std::string converted = is_utf8(source) ? std::string{} : encode(decode(source));
    std::vector<Reading>& readings = get().readings_;
    readings.push_back({converted.empty() ? source : converted});
    const ScopeExit afterwards{[&] { readings.pop_back(); }};
    host::call_function("standin::load-pieces");
}

// A form that runs on is read again with the next piece, which is then at least as long as what was carried, so that
// a long form is read a few times at most, not once a piece.
std::optional<std::string> Lisp::next_piece(int carried) {
    if (readings_.empty() || readings_.back().given == readings_.back().text.size()) return std::nullopt;
    Reading& reading = readings_.back();
    const std::string_view text = reading.text;
    const std::size_t carried_bytes = static_cast<std::size_t>(std::max(carried, 0));
    const std::size_t least = std::min(text.size(), reading.given + std::max(piece_of_text, carried_bytes));
    const std::size_t form = text.find("\n(", least);
    std::size_t end = form == std::string_view::npos ? text.size() : form + 1;
    const std::size_t longest = std::max(longest_piece, carried_bytes);
    if (end - reading.given > longest) {
        // The reader joins a form or a token that runs on into the next piece; the cut must only not split a character.
        end = reading.given + longest;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80) ++end;
    }
    const std::string_view piece = text.substr(reading.given, end - reading.given);
    reading.given = end;
    return std::string{piece};
}

std::string Lisp::print(const host::Value& value) {
    return host::call_function("standin::printed", {value, true}).as<std::string>();
}

}  // namespace standin

namespace host {

using standin::Lisp;
namespace ecl = standin::ecl;

Value call_function(std::string_view name, const List& arguments) {
    const standin::ScopeExit afterwards{standin::show_lisp_output};
    return ecl::to_value(ecl::apply(ecl::symbol(name), ecl::to_lisp(arguments)));
}

void define_native_function(std::string_view name, NativeFunction function,
                            const std::vector<std::string>& parameters) {
    List parameter_names;
    // An empty name stands for an unnamed entry.
    for (const std::string& parameter : parameters)
        parameter_names.push_back(parameter.empty() ? Value() : Value(Symbol{parameter}));
    const Value made = Lisp::get().make_function(std::move(function), std::string{name.substr(name.rfind(':') + 1)});
    call_function("standin::bind-function", {Symbol{std::string{name}}, made, parameter_names});
}

std::optional<Value> symbol_value(std::string_view name) {
    if (!is_bound(name)) return std::nullopt;
    return ecl::to_value(ecl_symbol_value(ecl::symbol(name)));
}

bool is_bound(std::string_view name) {
    return ecl_boundp(ecl_process_env(), ecl::symbol(name));
}

void setq(std::string_view name, const Value& value) {
    cl_object symbol = ecl::symbol(name);
    if ((ecl_symbol_type(symbol) & ecl_stp_constant) != 0) throw Error{std::string{name} + " is a constant."};
    cl_set(symbol, ecl::to_lisp(value));
}

void load(std::string_view path) {
    const std::string source = read_text_file(path);
    try {
        Lisp::load(source);
    } catch (const Error& error) {
        const std::string prefix = std::string{path} + ": ";
        const std::string text = error.what();
        throw standin::LispError{text.starts_with(prefix) ? text : prefix + text};
    }
    // Loading menus replaces shells and frees what made them, which the heap would otherwise keep for good.
    malloc_trim(0);
}

std::string plain_text(const Value& value) {
    return call_function("standin::printed", {value, false}).as<std::string>();
}

void Value::refuse(std::string_view expected) const {
    throw Error{"Expected " + std::string{expected} + ", not " + Lisp::print(*this) + "."};
}

}  // namespace host

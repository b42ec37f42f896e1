#include "standin/lisp/number_reader.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "standin/lisp/runtime.hpp"

// The reader works out a float's power of ten exactly before it rounds, so 1d999999999 would take minutes and more
// memory than the host has, and its time for a whole number grows with the square of the length. So each character
// that may begin a number is a macro character in every readtable that reads, which takes the token as the reader
// would and refuses such a number before it is read. Those readtables are copies kept beside the user's, since such a
// readtable makes the printer write every symbol with a digit or a sign in it between bars.
//
// The functions here are called by the reader, as fast as it reads, and nothing in their frames has a destructor: Lisp
// may leave them by a jump.
namespace standin::ecl {
namespace {

/// What the readers use, looked up once on the host's thread: they run on any thread.
struct Known {
    cl_object refuse_number, string, plain, readtable, arithmetic_error, make_point, suppress, in_list, dot, checked,
        last, make_checked, in_text, in_input;
};
Known known{};

constexpr cl_index longest_number = 10000;
// A token is at most `longest_number` long, so past this many significant digits of its exponent a float overflows
// or comes out as nought whatever its digits: no float reaches 10^4933 or comes closer to nought than 10^-4951. Such
// an exponent is read as the bounded one, which costs the reader little.
constexpr cl_index widest_exponent = 5;
constexpr const char* bounded_exponent = "20000";
// A float of fewer characters and no exponent is below 10^38, which any float holds.
constexpr cl_index shortest_overflow = 38;

bool is_digit(ecl_character c) {
    return c >= '0' && c <= '9';
}

bool is_exponent_marker(ecl_character c) {
    return std::string_view{"esfdlESFDL"}.find(static_cast<char>(c)) != std::string_view::npos;
}

/// Reads the rest of the token that `first` begins into the token buffer, as the reader delimits it, escapes and all;
/// in a point, commas belong to it. Answers whether a character in it was escaped.
bool read_token(cl_object stream, ecl_character first, bool points, cl_object token) {
    cl_object readtable = ecl_current_readtable();
    bool escaped = false;
    bool in_bars = false;
    for (ecl_character c = first; c != EOF; c = ecl_read_char(stream)) {
        const int syntax = ecl_readtable_get(readtable, c, nullptr);
        if (!in_bars && (syntax == cat_whitespace || syntax == cat_terminating) && !(points && c == ',')) {
            ecl_unread_char(c, stream);
            break;
        }
        ecl_string_push_extend(token, c);
        if (syntax == cat_single_escape) {
            escaped = true;
            const ecl_character quoted = ecl_read_char(stream);
            if (quoted == EOF) break;
            ecl_string_push_extend(token, quoted);
        } else if (syntax == cat_multiple_escape) {
            escaped = true;
            in_bars = !in_bars;
        }
    }
    return escaped;
}

ecl_character at(cl_object text, cl_index index) {
    return ecl_char(text, index);
}

cl_object refuse(const char* control, cl_object argument) {
    return cl_funcall(3, known.refuse_number, ecl_make_constant_base_string(control, -1), argument);
}

/// Where the digits of the exponent of a float's syntax begin, or 0 when the text is not of that syntax. In a base
/// above ten, a whole number of that base is no float.
cl_index exponent_digits(cl_object text) {
    const auto end = static_cast<cl_index>(ecl_length(text));
    cl_index i = end > 0 && (at(text, 0) == '+' || at(text, 0) == '-') ? 1 : 0;
    const int base = ecl_current_read_base();
    if (base > 10) {
        cl_index j = i;
        while (j < end && ecl_digitp(at(text, j), base) >= 0) ++j;
        if (j == end) return 0;
    }
    cl_index digits = 0;
    for (; i < end && is_digit(at(text, i)); ++i) ++digits;
    if (i < end && at(text, i) == '.') {
        for (++i; i < end && is_digit(at(text, i)); ++i) ++digits;
    }
    if (digits == 0 || i == end || !is_exponent_marker(at(text, i))) return 0;
    ++i;
    if (i < end && (at(text, i) == '+' || at(text, i) == '-')) ++i;
    const cl_index start = i;
    while (i < end && is_digit(at(text, i))) ++i;
    return i == end && start < end ? start : 0;
}

/// The text with an exponent of more significant digits than any float needs replaced by the bounded one.
cl_object bound_exponent(cl_object text) {
    const cl_index start = exponent_digits(text);
    if (start == 0) return text;
    const auto end = static_cast<cl_index>(ecl_length(text));
    cl_index first = start;
    while (first < end && at(text, first) == '0') ++first;
    if (end - first <= widest_exponent) return text;
    cl_object bounded = cl_subseq(3, text, ecl_make_fixnum(0), ecl_make_fixnum(static_cast<cl_fixnum>(start)));
    return cl_concatenate(3, known.string, bounded, ecl_make_constant_base_string(bounded_exponent, -1));
}

bool is_infinite(cl_object number) {
    switch (ecl_t_of(number)) {
        case t_singlefloat:
            return std::isinf(ecl_single_float(number));
        case t_doublefloat:
            return std::isinf(ecl_double_float(number));
        case t_longfloat:
            return std::isinf(ecl_long_float(number));
        default:
            return false;
    }
}

/// The token as the standard syntax reads it, in the case of the readtable that is read with.
cl_object read_plainly(cl_object token) {
    cl_env_ptr env = ecl_process_env();
    known.plain->readtable.read_case = ecl_current_readtable()->readtable.read_case;
    ecl_bds_bind(env, known.readtable, known.plain);
    cl_object object = ecl_read_object(cl_make_string_input_stream(1, token));
    ecl_bds_unwind1(env);
    env->nvalues = 1;
    return object;
}

/// What the token reads as, unless it is a number that costs far more to read than its length or one that no float
/// can hold, which is refused.
cl_object read_checked(cl_object token) {
    const auto length = static_cast<cl_index>(ecl_length(token));
    cl_index digit = 0;
    while (digit < length && (at(token, digit) == '+' || at(token, digit) == '-' || at(token, digit) == '.')) ++digit;
    if (length > longest_number && digit < length && is_digit(at(token, digit))) {
        return refuse("A number of ~d characters is too long; it is not read.",
                      ecl_make_fixnum(static_cast<cl_fixnum>(length)));
    }
    cl_object text = bound_exponent(token);
    const auto end = static_cast<cl_index>(ecl_length(text));
    cl_index parsed = 0;
    cl_object number = OBJNULL;
    if (exponent_digits(text) == 0 && end < shortest_overflow) {
        number = ecl_parse_number(text, 0, end, &parsed, static_cast<unsigned>(ecl_current_read_base()));
    } else {
        bool overflowed = false;
        ECL_HANDLER_CASE_BEGIN(ecl_process_env(), ecl_list1(known.arithmetic_error)) {
            number = ecl_parse_number(text, 0, end, &parsed, static_cast<unsigned>(ecl_current_read_base()));
        }
        ECL_HANDLER_CASE(1, condition) {
            overflowed = condition != ECL_NIL;
        }
        ECL_HANDLER_CASE_END;
        if (overflowed || (number != OBJNULL && is_infinite(number))) {
            return refuse("The number ~a is out of range.", cl_copy_seq(token));
        }
    }
    if (number != OBJNULL && number != ECL_NIL && parsed == end) return number;
    return read_plainly(cl_copy_seq(token));
}

cl_object read_point(cl_object token) {
    const auto end = static_cast<cl_index>(ecl_length(token));
    cl_object coordinates = ECL_NIL;
    cl_index count = 0;
    bool numbers = true;
    for (cl_index start = 0; start <= end && numbers; ++count) {
        cl_index comma = start;
        while (comma < end && at(token, comma) != ',') ++comma;
        cl_object piece = cl_subseq(3, token, ecl_make_fixnum(static_cast<cl_fixnum>(start)),
                                    ecl_make_fixnum(static_cast<cl_fixnum>(comma)));
        cl_object coordinate = comma > start ? read_checked(piece) : ECL_NIL;
        numbers = ecl_realp(coordinate);
        if (numbers) coordinates = ecl_cons(ecl_make_double_float(ecl_to_double(coordinate)), coordinates);
        start = comma + 1;
    }
    if (!numbers || count < 2 || count > 3) {
        return refuse("~a is no point: write x,y or x,y,z without blanks.", cl_copy_seq(token));
    }
    return cl_funcall(2, known.make_point, cl_nreverse(coordinates));
}

/// Most numbers are whole and short, and need no check.
cl_object small_whole_number(cl_object token, cl_index length) {
    constexpr cl_index most_digits = 18;
    const cl_index start = length > 0 && (at(token, 0) == '+' || at(token, 0) == '-') ? 1 : 0;
    if (length == start || length - start > most_digits) return OBJNULL;
    std::int64_t value = 0;
    for (cl_index i = start; i < length; ++i) {
        const ecl_character c = at(token, i);
        if (!is_digit(c)) return OBJNULL;
        value = value * 10 + (c - '0');
    }
    if (ecl_current_read_base() != 10) return OBJNULL;
    return ecl_make_int64_t(at(token, 0) == '-' ? -value : value);
}

bool holds_comma(cl_object token) {
    for (cl_index i = 0; i < static_cast<cl_index>(ecl_length(token)); ++i) {
        if (at(token, i) == ',') return true;
    }
    return false;
}

cl_object read_number(cl_object stream, cl_object first, bool points) {
    cl_env_ptr env = ecl_process_env();
    cl_object token = si_get_buffer_string();
    const bool escaped = read_token(stream, ECL_CHAR_CODE(first), points, token);
    cl_object object = ECL_NIL;
    const auto length = static_cast<cl_index>(ecl_length(token));
    if (ECL_SYM_VAL(env, known.suppress) != ECL_NIL) {
        object = ECL_NIL;
    } else if (escaped) {
        object = read_plainly(cl_copy_seq(token));
    } else if (length == 1 && at(token, 0) == '.' && ECL_SYM_VAL(env, known.in_list) != ECL_NIL) {
        // The list's consing dot.
        object = known.dot;
    } else if (points && holds_comma(token)) {
        object = read_point(token);
    } else if (cl_object small = small_whole_number(token, length); small != OBJNULL) {
        object = small;
    } else {
        object = read_checked(token);
    }
    si_put_buffer_string(token);
    env->nvalues = 1;
    return object;
}

cl_object read_number_in_text(cl_object stream, cl_object first) {
    return read_number(stream, first, false);
}

cl_object read_number_or_point(cl_object stream, cl_object first) {
    return read_number(stream, first, true);
}

cl_object read_token_plainly(cl_object stream) {
    cl_object buffer = si_get_buffer_string();
    const ecl_character first = ecl_read_char(stream);
    if (first != EOF) read_token(stream, first, false, buffer);
    cl_object token = cl_copy_seq(buffer);
    si_put_buffer_string(buffer);
    ecl_process_env()->nvalues = 1;
    return token;
}

/// The readtable itself when its numbers are checked, else its checked copy, made once for each readtable. The last
/// pair is kept apart, since most reads are made with one readtable.
cl_object checked_readtable(cl_env_ptr env) {
    cl_object readtable = ecl_current_readtable();
    cl_object digit = ECL_NIL;
    ecl_readtable_get(readtable, '0', &digit);
    if (digit == known.in_text || digit == known.in_input) return readtable;
    cl_object pair = ECL_SYM_VAL(env, known.last);
    if (ECL_CONSP(pair) && cl_car(pair) == readtable) return cl_cdr(pair);
    cl_object found = ecl_gethash_safe(readtable, known.checked, ECL_NIL);
    if (found == ECL_NIL) found = cl_funcall(2, known.make_checked, readtable);
    cl_set(known.last, ecl_cons(readtable, found));
    return found;
}

constexpr int most_arguments = 9;

/// Calls the reader with the arguments, on the checked copy of the readtable.
template <auto reader>
cl_object read_checked_numbers(cl_narg count, ...) {
    cl_object arguments[most_arguments] = {};
    va_list list;
    va_start(list, count);
    for (cl_narg i = 0; i < count && i < most_arguments; ++i) arguments[i] = va_arg(list, cl_object);
    va_end(list);
    cl_env_ptr env = ecl_process_env();
    ecl_bds_bind(env, known.readtable, checked_readtable(env));
    cl_object object = reader(count, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5],
                              arguments[6], arguments[7], arguments[8]);
    const cl_index values = env->nvalues;
    ecl_bds_unwind1(env);
    env->nvalues = values;
    return object;
}

template <typename Function>
void define(std::string_view name, Function function, int arguments) {
    ecl_def_c_function(symbol(name), reinterpret_cast<cl_objectfn_fixed>(reinterpret_cast<void (*)()>(function)),
                       arguments);
}

}  // namespace

void define_number_readers() {
    define("standin::read-number", read_number_in_text, 2);
    define("standin::read-number-or-point", read_number_or_point, 2);
    known = {.refuse_number = symbol("standin::refuse-number"),
             .string = symbol("cl:string"),
             .plain = ecl_symbol_value(symbol("standin::*plain-readtable*")),
             .readtable = symbol("cl:*readtable*"),
             .arithmetic_error = symbol("cl:arithmetic-error"),
             .make_point = symbol("standin::make-point"),
             .suppress = symbol("cl:*read-suppress*"),
             .in_list = symbol("standin::*in-list*"),
             .dot = symbol("si::."),
             .checked = ecl_symbol_value(symbol("standin::*checked-readtables*")),
             .last = symbol("standin::*last-checked*"),
             .make_checked = symbol("standin::make-checked-readtable"),
             .in_text = ecl_fdefinition(symbol("standin::read-number")),
             .in_input = ecl_fdefinition(symbol("standin::read-number-or-point"))};
    define("standin::read-token", read_token_plainly, 1);
    ecl_def_c_function_va(symbol("standin::checked-read"), read_checked_numbers<cl_read>, 0);
    ecl_def_c_function_va(symbol("standin::checked-read-preserving-whitespace"),
                          read_checked_numbers<cl_read_preserving_whitespace>, 0);
    ecl_def_c_function_va(symbol("standin::checked-read-from-string"), read_checked_numbers<cl_read_from_string>, 0);
    ecl_def_c_function_va(symbol("standin::checked-read-delimited-list"), read_checked_numbers<cl_read_delimited_list>,
                          0);
}

}  // namespace standin::ecl

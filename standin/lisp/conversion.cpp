#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

#include "host/error.hpp"
#include "standin/lisp/runtime.hpp"
#include "standin/system/overloaded.hpp"
#include "standin/system/text.hpp"

// An ECL accessor jumps when it is given the wrong type, so every object's type is tested before it is taken apart.
namespace standin::ecl {
namespace {

using host::Value;

constexpr int deepest_list = 200;
constexpr int last_kind = static_cast<int>(host::HandleKind::feedback);
/// HANDLE-KEY puts the kind below the id, in these bits, so that the key of a handle is one fixnum while the id is
/// below `keyed_ids`.
constexpr unsigned kind_bits = 3;
static_assert(last_kind < 1 << kind_bits);
constexpr std::uint64_t keyed_ids = (static_cast<std::uint64_t>(MOST_POSITIVE_FIXNUM) >> kind_bits) + 1;

cl_object make_string(std::string_view text) {
    const std::u32string characters = decode(text);
    cl_object string = ecl_alloc_simple_vector(characters.size(), ecl_aet_ch);
    for (cl_index i = 0; i < characters.size(); ++i) ecl_char_set(string, i, static_cast<ecl_character>(characters[i]));
    return string;
}

std::string text_of(cl_object string) {
    std::u32string characters(static_cast<std::size_t>(ecl_length(string)), U'\0');
    for (cl_index i = 0; i < characters.size(); ++i) characters[i] = static_cast<char32_t>(ecl_char(string, i));
    return encode(characters);
}

// Only ASCII letters change their case, so that a name comes back as it went.
std::string shifted(std::string_view name, char from, char to) {
    std::string result{name};
    for (char& c : result) {
        if (c >= from && c < from + 26) c = static_cast<char>(c - from + to);
    }
    return result;
}

cl_object find_package(std::string_view name) {
    cl_object package = ecl_find_package_nolock(make_string(shifted(name, 'a', 'A')));
    if (package == ECL_NIL) throw host::Error{"There is no package " + std::string{name} + "."};
    return package;
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

/// The symbols that C++ has named, so that each name is looked up in its package once a world. A list of them is a
/// root of the collector: one that is uninterned later must not be freed under the cache.
class KnownSymbols {
public:
    KnownSymbols() { ecl_register_root(&rooted_); }

    cl_object find(std::string_view name) const {
        const auto known = by_name_.find(name);
        return known != by_name_.end() ? known->second : nullptr;
    }

    void add(std::string_view name, cl_object symbol) {
        // Symbols that come from values are not bounded in number.
        if (by_name_.size() >= most) forget();
        by_name_.emplace(name, symbol);
        rooted_ = ecl_cons(symbol, rooted_);
    }

    cl_object home() {
        if (home_ == nullptr) home_ = find_package("orv_cv");
        return home_;
    }

    void forget() {
        by_name_.clear();
        rooted_ = ECL_NIL;
        home_ = nullptr;
    }

private:
    static constexpr std::size_t most = 10'000;
    std::unordered_map<std::string, cl_object, TextHash, std::equal_to<>> by_name_;
    cl_object rooted_ = ECL_NIL;
    cl_object home_ = nullptr;  ///< Rooted by the list of packages.
};

KnownSymbols& known_symbols() {
    static KnownSymbols known;
    return known;
}

cl_object look_up(std::string_view name) {
    const std::size_t colon = name.find(':');
    const bool qualified = colon != std::string_view::npos;
    cl_object package =
        !qualified ? known_symbols().home() : find_package(colon == 0 ? "keyword" : name.substr(0, colon));
    cl_object own_name = make_string(shifted(qualified ? name.substr(name.rfind(':') + 1) : name, 'a', 'A'));
    int status = 0;
    cl_object found = ecl_find_symbol(own_name, package, &status);
    if (status != 0) return found;
    if (package->pack.locked) throw host::Error{"There is no " + std::string{name} + "."};
    return ecl_intern(own_name, package, &status);
}

cl_object held_objects() {
    static cl_object const table = ecl_symbol_value(symbol("standin::*held*"));
    return table;
}

/// Keeps a Lisp object from the collector for as long as it lives.
struct Root {
    explicit Root(cl_object held) : object{held} { ecl_sethash(key(), held_objects(), object); }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    ~Root() { ecl_remhash(key(), held_objects()); }
    cl_object key() const { return ecl_make_uint64_t(reinterpret_cast<std::uintptr_t>(this)); }

    cl_object object;
};

Value opaque(cl_object object) {
    return Value::Opaque{std::make_shared<const Root>(object)};
}

Value from_symbol(cl_object object) {
    cl_object package = cl_symbol_package(object);
    cl_object lisp_name = cl_symbol_name(object);
    const std::string written = text_of(lisp_name);
    const std::string name = shifted(written, 'A', 'a');
    if (package == ECL_NIL || shifted(name, 'a', 'A') != written || name.find(':') != std::string::npos) {
        return opaque(object);
    }
    if (ecl_keywordp(object)) return host::Symbol{":" + name};
    int status = 0;
    if (ecl_find_symbol(lisp_name, known_symbols().home(), &status) == object) return host::Symbol{name};
    return host::Symbol{shifted(text_of(cl_package_name(package)), 'A', 'a') + "::" + name};
}

bool is_proper_list(cl_object list) {
    for (cl_object slow = list; ECL_CONSP(list); slow = cl_cdr(slow)) {
        list = cl_cdr(list);
        if (!ECL_CONSP(list)) break;
        list = cl_cdr(list);
        if (list == cl_cdr(slow)) return false;
    }
    return list == ECL_NIL;
}

/// ECL places some objects, such as floats, at addresses of 8 bytes where its union of all objects asks for 16, so the
/// type is read from the header's first byte rather than through the union.
cl_type object_type(cl_object object) {
    if (const auto immediate = ECL_IMMEDIATE(object)) return static_cast<cl_type>(immediate);
    std::uint8_t type = 0;
    std::memcpy(&type, static_cast<const void*>(object), sizeof type);
    return static_cast<cl_type>(type);
}

/// A handle made by hand in Lisp may hold anything in its slots; it then stays the host's own.
Value handle_of(cl_object handle) {
    const cl_object kind = handle->instance.slots[0];
    const cl_object id = handle->instance.slots[1];
    // Only an id that a host handle can have is converted: any other would make the conversion signal.
    const bool whole_id =
        ECL_FIXNUMP(id) ? ecl_fixnum(id) >= 0
                        : object_type(id) == t_bignum && !ecl_minusp(id) && ecl_fixnum(cl_integer_length(id)) <= 64;
    if (!ECL_FIXNUMP(kind) || ecl_fixnum(kind) < 0 || ecl_fixnum(kind) > last_kind || !whole_id) return opaque(handle);
    return Value::AnyHandle{static_cast<host::HandleKind>(ecl_fixnum(kind)), ecl_to_uint64_t(id)};
}

Value from_instance(cl_object object) {
    // Lists of a whole model's handles come here, so a handle is told by its class at once, before the subtype tests.
    static cl_object const handle_class = cl_find_class(1, symbol("standin::handle"));
    if (ECL_CLASS_OF(object) == handle_class) return handle_of(object);
    static cl_object const point = symbol("standin::point");
    static cl_object const handle = symbol("standin::handle");
    if (si_structure_subtype_p(object, point) != ECL_NIL) {
        const auto c = to_value(ecl_structure_ref(object, point, 0)).as<std::vector<double>>();
        return c.size() == 2 ? Value(host::gpnt2d{c[0], c[1]}) : Value(host::gpnt3d{c.at(0), c.at(1), c.at(2)});
    }
    if (si_structure_subtype_p(object, handle) != ECL_NIL) return handle_of(object);
    return opaque(object);
}

Value convert(cl_object object, int depth);

host::List convert_items(cl_object list, int depth) {
    if (depth > deepest_list) throw host::Error{"A list is nested too deeply, or contains itself."};
    host::List items;
    for (; list != ECL_NIL; list = cl_cdr(list)) items.push_back(convert(cl_car(list), depth + 1));
    return items;
}

Value convert(cl_object object, int depth) {
    if (object == ECL_NIL || object == ECL_T) return object == ECL_T;
    if (ECL_FIXNUMP(object)) return std::int64_t{ecl_fixnum(object)};
    if (ecl_stringp(object)) return text_of(object);
    switch (object_type(object)) {
        case t_singlefloat:
        case t_doublefloat:
            return ecl_to_double(object);
        case t_ratio:
        case t_bignum:
            return to_value(apply(symbol("float"), cl_list(2, object, ecl_make_double_float(1))));
        case t_symbol:
            return from_symbol(object);
        case t_list:
            return is_proper_list(object) ? Value(convert_items(object, depth)) : opaque(object);
        case t_vector:
            return convert_items(apply(symbol("coerce"), cl_list(2, object, symbol("list"))), depth);
        case t_instance:
            return from_instance(object);
        default:
            return opaque(object);
    }
}

cl_object make_point(const host::List& coordinates) {
    static cl_object const make = symbol("standin::make-point");
    return apply(make, ecl_list1(to_lisp(coordinates)));
}

// A handle that Lisp holds already is looked up here, by the key that HANDLE-KEY makes, since a list of a whole model's
// objects would otherwise cost a call into Lisp for each.
cl_object make_handle(Value::AnyHandle handle) {
    static cl_object const find = symbol("standin::find-handle");
    static cl_object const handles = symbol("standin::*handles*");
    const auto kind = static_cast<std::uint64_t>(handle.kind);
    if (handle.id < keyed_ids) {
        const cl_object key = ecl_make_fixnum(static_cast<cl_fixnum>(handle.id << kind_bits | kind));
        const cl_object held = ecl_gethash_safe(key, ecl_symbol_value(handles), OBJNULL);
        if (held != OBJNULL) return held;
    }
    return apply(find, cl_list(2, ecl_make_fixnum(static_cast<cl_fixnum>(kind)), ecl_make_uint64_t(handle.id)));
}

cl_object make_list(const host::List& items) {
    cl_object list = ECL_NIL;
    std::for_each(items.rbegin(), items.rend(), [&](const Value& item) { list = ecl_cons(to_lisp(item), list); });
    return list;
}

}  // namespace

cl_object symbol(std::string_view name) {
    KnownSymbols& known = known_symbols();
    if (cl_object found = known.find(name)) return found;
    cl_object found = look_up(name);
    known.add(name, found);
    return found;
}

void forget_symbols() {
    known_symbols().forget();
}

cl_object to_lisp(const Value& value) {
    return std::visit(Overloaded{
                          [](Value::Nil) { return ECL_NIL; },
                          [](Value::True) { return ECL_T; },
                          [](std::int64_t number) { return ecl_make_int64_t(number); },
                          [](double number) { return ecl_make_double_float(number); },
                          [](const std::string& text) { return make_string(text); },
                          [](const host::Symbol& name) { return symbol(name.name); },
                          [](host::gpnt2d p) {
                              return make_point({p.x, p.y});
                          },
                          [](host::gpnt3d p) {
                              return make_point({p.x, p.y, p.z});
                          },
                          [](Value::AnyHandle handle) { return make_handle(handle); },
                          [](const Value::Opaque& held) { return static_cast<const Root*>(held.object.get())->object; },
                          [](const host::List& items) { return make_list(items); },
                      },
                      value.data());
}

Value to_value(cl_object object) {
    return convert(object, 0);
}

host::List to_list(cl_object proper_list) {
    return convert_items(proper_list, 0);
}

Value held(cl_object object) {
    return opaque(object);
}

}  // namespace standin::ecl

#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/geometry.hpp"
#include "host/handles.hpp"

namespace host {

/// A name as it is typed in the package `orv_cv`, in lower case: "ccf_code", ":on", "pers::*actions*".
struct Symbol {
    std::string name;
    bool operator==(const Symbol&) const = default;
};

class Value;
using List = std::vector<Value>;

/// The plain data that crosses between C++ and the host's language: globals, arguments and results. Modules mostly
/// meet it already converted, through `Global<T>`, `define_function` and the typed variables of a dialog.
/// False, nothing and the empty list are all nil.
class Value {
public:
    struct Nil {
        bool operator==(const Nil&) const = default;
    };
    struct True {
        bool operator==(const True&) const = default;
    };
    struct AnyHandle {
        HandleKind kind;
        std::uint64_t id;
        bool operator==(const AnyHandle&) const = default;
    };
    /// Something that only the host understands, such as a function. It can be kept and handed back.
    struct Opaque {
        std::shared_ptr<const void> object;
        bool operator==(const Opaque&) const = default;
    };
    using Data =
        std::variant<Nil, True, std::int64_t, double, std::string, Symbol, gpnt2d, gpnt3d, AnyHandle, Opaque, List>;

    Value() = default;
    Value(std::nullopt_t) {}
    template <std::same_as<bool> T>
    Value(T truth) : data_{truth ? Data{True{}} : Data{}} {}
    Value(int number) : data_{std::int64_t{number}} {}
    Value(std::int64_t number) : data_{number} {}
    Value(double number) : data_{number} {}
    Value(const char* text) : data_{std::string{text}} {}
    Value(std::string_view text) : data_{std::string{text}} {}
    Value(std::string text) : data_{std::move(text)} {}
    Value(Symbol symbol) : data_{std::move(symbol)} {}
    Value(gpnt2d point) : data_{point} {}
    Value(gpnt3d point) : data_{point} {}
    Value(AnyHandle handle) : data_{handle} {}
    Value(Opaque object) : data_{std::move(object)} {}
    Value(List items) {
        if (!items.empty()) data_ = std::move(items);
    }
    template <HandleKind Kind>
    Value(Handle<Kind> handle) : Value(AnyHandle{Kind, handle.id}) {}
    template <class T>
    Value(const std::vector<T>& items) : Value(List(items.begin(), items.end())) {}
    template <class A, class B>
    Value(const std::pair<A, B>& pair) : Value(List{Value(pair.first), Value(pair.second)}) {}
    template <class T>
    Value(const std::optional<T>& maybe) : Value(maybe ? Value(*maybe) : Value()) {}

    explicit operator bool() const { return !std::holds_alternative<Nil>(data_); }
    bool operator==(const Value& other) const { return data_ == other.data_; }
    const Data& data() const { return data_; }

    /// The alternative T, or null.
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&data_);
    }

    /// Converts to any type that a value is made from; throws when it is of another kind. An integer is also a double,
    /// and anything is a bool.
    template <class T>
    T as() const {
        return convert(std::type_identity<T>{});
    }

private:
    template <class T>
    using To = std::type_identity<T>;

    [[noreturn]] void refuse(std::string_view expected) const;

    template <class T>
    const T& expect(std::string_view expected) const {
        if (const T* held = get_if<T>()) return *held;
        refuse(expected);
    }

    Value convert(To<Value>) const { return *this; }
    bool convert(To<bool>) const { return static_cast<bool>(*this); }
    std::string convert(To<std::string>) const { return expect<std::string>("a text"); }
    Symbol convert(To<Symbol>) const { return expect<Symbol>("a name"); }
    gpnt2d convert(To<gpnt2d>) const { return expect<gpnt2d>("a point x,y"); }
    gpnt3d convert(To<gpnt3d>) const { return expect<gpnt3d>("a point x,y,z"); }
    int convert(To<int>) const {
        const auto number = expect<std::int64_t>("a whole number");
        if (!std::in_range<int>(number)) refuse("a smaller number");
        return static_cast<int>(number);
    }
    double convert(To<double>) const {
        const auto* whole = get_if<std::int64_t>();
        return whole ? static_cast<double>(*whole) : expect<double>("a number");
    }
    template <HandleKind Kind>
    Handle<Kind> convert(To<Handle<Kind>>) const {
        const auto& handle = expect<AnyHandle>("a handle");
        if (handle.kind != Kind) refuse("a handle of another kind");
        return {handle.id};
    }
    template <class T>
    std::optional<T> convert(To<std::optional<T>>) const {
        return *this ? std::optional<T>{as<T>()} : std::nullopt;
    }
    template <class T>
    std::vector<T> convert(To<std::vector<T>>) const {
        std::vector<T> items;
        if (!*this) return items;
        for (const Value& item : expect<List>("a list")) items.push_back(item.as<T>());
        return items;
    }
    template <class A, class B>
    std::pair<A, B> convert(To<std::pair<A, B>>) const {
        const List& items = expect<List>("a list of two");
        if (items.size() != 2) refuse("a list of two");
        return {items[0].as<A>(), items[1].as<B>()};
    }

    Data data_;
};

/// The value as the host's `format` writes it for "~a".
std::string plain_text(const Value& value);

}  // namespace host

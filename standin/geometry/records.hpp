#pragma once

// Plain records in bytes, for what one process of this build hands another: no file format.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/error.hpp"
#include "standin/geometry/package.hpp"

namespace standin::geometry {

static_assert(std::endian::native == std::endian::little, "Records are read by the build that wrote them.");

// The fewest bytes that each element takes as `Records` writes it: its numbers, and the size of each text and list.
constexpr std::size_t value_size = 8 + 1 + 8;
constexpr std::size_t attribute_size = 8 + 8;
constexpr std::size_t instance_size = 8 + 8 + 12 * 8 + 8;
constexpr std::size_t curve_size = 1 + 1 + 3 * 8;

/// The longest name that records carry, in bytes: one character more than the host keeps, in UTF-8, so that the host
/// still sees that a name is too long, and cuts it with a word.
constexpr std::size_t longest_name_bytes = 4 * (longest_name + 1);

/// Square axes of unit length within what the kernel keeps, that do not mirror.
bool is_rigid(const Transform& motion);

/// Writes records.
class Records {
public:
    template <class Number>
    void number(Number value) {
        static_assert(std::is_arithmetic_v<Number>);
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void count(std::size_t value) { number<std::uint64_t>(value); }
    void flag(bool value) { number<std::uint8_t>(value); }
    void text(std::string_view value) {
        count(value.size());
        bytes_ += value;
    }
    void placement(const Transform& motion) {
        for (const gpnt3d& v : {motion.origin, motion.x, motion.y, motion.z}) {
            for (const double coordinate : {v.x, v.y, v.z}) number(coordinate);
        }
    }
    void attributes(const Attributes& set) {
        number<std::uint64_t>(set.size());
        for (const auto& [name, values] : set) {
            text(name);
            number<std::uint64_t>(values.size());
            for (const auto& [key, value] : values) {
                text(key);
                number<std::uint8_t>(value.index());
                if (const auto* real = std::get_if<double>(&value)) {
                    number(*real);
                } else {
                    text(std::get<std::string>(value));
                }
            }
        }
    }
    void instances(const std::vector<Package::Instance>& list) {
        number<std::uint64_t>(list.size());
        for (const Package::Instance& instance : list) {
            text(instance.name);
            number<std::uint64_t>(instance.product);
            placement(instance.placement);
            attributes(instance.attributes);
        }
    }
    /// A curve is its kind, whether it is for construction, and its numbers.
    void curves(const std::vector<Curve2d>& list) {
        number<std::uint64_t>(list.size());
        for (const Curve2d& curve : list) {
            number<std::uint8_t>(curve.form.index());
            number<std::uint8_t>(curve.construction);
            std::visit(
                [this](const auto& form) {
                    using Form = std::decay_t<decltype(form)>;
                    if constexpr (std::is_same_v<Form, Line>) {
                        for (const double value : {form.from.x, form.from.y, form.to.x, form.to.y}) number(value);
                    } else if constexpr (std::is_same_v<Form, Circle>) {
                        for (const double value : {form.centre.x, form.centre.y, form.radius}) number(value);
                    } else {
                        for (const double value :
                             {form.circle.centre.x, form.circle.centre.y, form.circle.radius, form.start, form.span}) {
                            number(value);
                        }
                    }
                },
                curve.form);
        }
    }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

/// Coordinates, lengths and parameters in records lie within this, which is more than a plant measures in millimetres
/// and far from where the kernel's sums of squares and cubes would overflow.
inline constexpr double largest_size = 1e9;

/// Reads what `Records` wrote, and takes only what the host can hold: what another process wrote may be anything, since
/// a file may have taken that process over. Each reading throws the same error, since what the host could say of a
/// wrong answer would only quote it.
class Reading {
public:
    explicit Reading(std::string_view bytes) : rest_{bytes} {}

    [[noreturn]] static void refuse() { throw host::Error{"Its reader answered what the host cannot read."}; }
    static void require(bool condition) {
        if (!condition) refuse();
    }

    template <class Number>
    Number number() {
        Number value{};
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }
    /// A number below `end`.
    std::size_t index(std::size_t end) {
        const auto value = number<std::uint64_t>();
        require(value < end);
        return static_cast<std::size_t>(value);
    }
    /// Of elements that each take at least `each` bytes of what is left, so that a count cannot make the host
    /// allocate for more than the answer holds.
    std::size_t count(std::size_t each) { return index(rest_.size() / each + 1); }
    /// A small number below `end`, such as a kind or a flag.
    std::uint8_t choice(std::uint8_t end) {
        const auto value = number<std::uint8_t>();
        require(value < end);
        return value;
    }
    bool flag() { return choice(2) == 1; }
    double real() {
        const auto value = number<double>();
        require(std::isfinite(value));
        return value;
    }
    /// A coordinate, a length or a parameter.
    double size() {
        const double value = real();
        require(std::abs(value) <= largest_size);
        return value;
    }
    /// At most `longest` bytes.
    std::string_view text(std::size_t longest = std::string_view::npos) {
        const std::size_t length = count(1);
        require(length <= longest);
        return take(length);
    }
    Transform placement() {
        Transform motion;
        for (gpnt3d* v : {&motion.origin, &motion.x, &motion.y, &motion.z}) {
            for (double* coordinate : {&v->x, &v->y, &v->z}) *coordinate = size();
        }
        return motion;
    }
    /// As a map writes them: each name once, in order.
    Attributes attributes() {
        Attributes set;
        for (std::size_t names = count(attribute_size); names > 0; --names) {
            const std::string_view name = text();
            require(set.empty() || set.rbegin()->first < name);
            host::AttributeValues& values = set.emplace_hint(set.end(), name, host::AttributeValues{})->second;
            for (std::size_t keys = count(value_size); keys > 0; --keys) {
                const std::string_view key = text();
                require(values.empty() || values.rbegin()->first < key);
                if (flag()) {
                    values.emplace_hint(values.end(), key, std::string{text()});
                } else {
                    values.emplace_hint(values.end(), key, real());
                }
            }
        }
        return set;
    }
    /// Of the products before the given one, each placed rigidly, with a name of at most `longest_name_bytes`.
    std::vector<Package::Instance> instances(std::size_t products) {
        std::vector<Package::Instance> list(count(instance_size));
        for (Package::Instance& instance : list) {
            instance.name = text(longest_name_bytes);
            instance.product = index(products);
            instance.placement = placement();
            require(is_rigid(instance.placement));
            instance.attributes = attributes();
        }
        return list;
    }
    /// Only what the model can hold: lines, and circles and arcs of some size, within the host's limits.
    std::vector<Curve2d> curves() {
        std::vector<Curve2d> list(count(curve_size));
        for (Curve2d& curve : list) {
            const auto kind = choice(3);
            curve.construction = flag();
            const auto coordinate = [this] {
                const double read = real();
                require(std::abs(read) <= largest_length);
                return read;
            };
            const auto radius = [&] {
                const double read = coordinate();
                require(read > 0);
                return read;
            };
            if (kind == 0) {
                curve.form = Line{{coordinate(), coordinate()}, {coordinate(), coordinate()}};
            } else if (kind == 1) {
                curve.form = Circle{{coordinate(), coordinate()}, radius()};
            } else {
                Arc arc{.circle = {{coordinate(), coordinate()}, radius()}};
                arc.start = size();
                arc.span = size();
                curve.form = arc;
            }
        }
        return list;
    }
    std::size_t left() const { return rest_.size(); }
    bool done() const { return rest_.empty(); }
    std::string_view take(std::size_t size) {
        require(size <= rest_.size());
        const std::string_view taken = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return taken;
    }

private:
    std::string_view rest_;
};

}  // namespace standin::geometry

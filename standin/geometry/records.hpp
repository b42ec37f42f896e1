#pragma once

// Plain records in bytes, for what one process of this build hands another: no file format.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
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

/// Writes records.
class Records {
public:
    template <class Number>
    void number(Number value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(std::string_view value) {
        number<std::uint64_t>(value.size());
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

/// Reads what `Records` wrote; a shortfall means that it was cut off, and throws.
class Reading {
public:
    explicit Reading(std::string_view bytes) : rest_{bytes} {}

    template <class Number>
    Number number() {
        Number value{};
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }
    /// Of elements that each take at least `each` bytes of what is left, so that a count cannot make the host
    /// allocate for more than the answer holds.
    std::size_t count(std::size_t each) {
        const auto value = number<std::uint64_t>();
        if (value > rest_.size() / each) throw host::Error{"It is damaged."};
        return static_cast<std::size_t>(value);
    }
    std::string text() { return std::string{take(count(1))}; }
    Transform placement() {
        Transform motion;
        for (gpnt3d* v : {&motion.origin, &motion.x, &motion.y, &motion.z}) {
            for (double* coordinate : {&v->x, &v->y, &v->z}) *coordinate = number<double>();
        }
        return motion;
    }
    Attributes attributes() {
        Attributes set;
        for (std::size_t names = count(attribute_size); names > 0; --names) {
            host::AttributeValues& values = set[text()];
            for (std::size_t keys = count(value_size); keys > 0; --keys) {
                std::string key = text();
                if (number<std::uint8_t>() == 0) {
                    values[std::move(key)] = number<double>();
                } else {
                    values[std::move(key)] = text();
                }
            }
        }
        return set;
    }
    /// Of the products before the given one.
    std::vector<Package::Instance> instances(std::size_t products) {
        std::vector<Package::Instance> list(count(instance_size));
        for (Package::Instance& instance : list) {
            instance.name = text();
            instance.product = number<std::uint64_t>();
            if (instance.product >= products) throw host::Error{"It is damaged."};
            instance.placement = placement();
            instance.attributes = attributes();
        }
        return list;
    }
    /// Only what the model can hold: numbers, and circles and arcs of some size.
    std::vector<Curve2d> curves() {
        std::vector<Curve2d> list(count(curve_size));
        for (Curve2d& curve : list) {
            const auto kind = number<std::uint8_t>();
            curve.construction = number<std::uint8_t>() != 0;
            const auto value = [this] {
                const auto read = number<double>();
                if (!std::isfinite(read)) throw host::Error{"It is damaged."};
                return read;
            };
            const auto radius = [&] {
                const double read = value();
                if (!(read > 0)) throw host::Error{"It is damaged."};
                return read;
            };
            if (kind == 0) {
                curve.form = Line{{value(), value()}, {value(), value()}};
            } else if (kind == 1) {
                curve.form = Circle{{value(), value()}, radius()};
            } else if (kind == 2) {
                Arc arc{.circle = {{value(), value()}, radius()}};
                arc.start = value();
                arc.span = value();
                curve.form = arc;
            } else {
                throw host::Error{"It is damaged."};
            }
        }
        return list;
    }
    std::size_t left() const { return rest_.size(); }
    std::string_view take(std::size_t size) {
        if (size > rest_.size()) throw host::Error{"It is damaged."};
        const std::string_view taken = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return taken;
    }

private:
    std::string_view rest_;
};

}  // namespace standin::geometry

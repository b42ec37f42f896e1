#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <Standard_Failure.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/geometry/package.hpp"
#include "standin/system/parallel.hpp"
#include "standin/system/progress.hpp"

namespace standin::geometry {
namespace {

using Starting = std::function<void(const std::string& use)>;

/// A use that failed, said as such.
struct Refused : host::Error {
    using host::Error::Error;
};

/// A file's name for a part, which may hold anything, as a message can show it.
std::string shown_name(std::string_view name) {
    constexpr std::size_t longest = 60;
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f || c == '"' ? '_' : c;
    }
    if (shown.size() > longest) {
        std::size_t cut = longest;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xc0U) == 0x80U) --cut;
        shown = shown.substr(0, cut) + "…";
    }
    return shown;
}

/// Each product as the first instance of it names it, or by its number where none does.
std::vector<std::string> part_names(const Package& package) {
    std::vector<std::string> names(package.products.size());
    const auto name = [&](const std::vector<Package::Instance>& instances) {
        for (const Package::Instance& instance : instances) {
            if (names[instance.product].empty()) names[instance.product] = shown_name(instance.name);
        }
    };
    name(package.objects);
    for (const Package::Product& product : package.products) name(product.members);
    for (std::size_t product = 0; product < names.size(); ++product) {
        names[product] =
            names[product].empty() ? "the part " + std::to_string(product + 1) : "the part \"" + names[product] + '"';
    }
    return names;
}

/// Moves and turns about every axis at once, as no placement of a part in a model does more.
Transform askew() {
    const gpnt3d axis = unit({1, 2, 3});
    return Transform{{10, -20, 30}} * Transform::rotation({}, axis, 0.7);
}

void finite(double value) {
    if (!std::isfinite(value)) throw host::Error{"no number"};
}

void finite(const host::Box& box) {
    for (const gpnt3d corner : {box.min, box.max}) {
        for (const double coordinate : {corner.x, corner.y, corner.z}) finite(coordinate);
    }
}

/// A measure that is no number would pass into the model and every sum of it, and one beyond the host's limits would
/// be refused by the first command that used it.
void usable(const host::Box& box, const std::string& name) {
    for (const gpnt3d corner : {box.min, box.max}) {
        for (const double coordinate : {corner.x, corner.y, corner.z}) {
            finite(coordinate);
            if (std::abs(coordinate) > largest_length) {
                throw Refused{"It is damaged: " + name + " reaches farther than 100 km."};
            }
        }
    }
}

/// Runs one use of a part: `starting` is told of it first, and its failure is said as that use's.
void use(const std::string& what, const Starting& starting, const std::function<void()>& work) {
    starting(what);
    try {
        work();
    } catch (const Refused&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Refused{"It needs more memory than the host may take, for " + what + '.'};
    } catch (const host::Error&) {
        throw Refused{"It is damaged: " + what + " failed."};
    } catch (const Standard_Failure&) {
        throw Refused{"It is damaged: " + what + " failed."};
    }
}

/// The check comes first: the kernel's other algorithms take its findings for granted.
void check(const Shape& shape, const std::string& name, const Starting& starting) {
    use("the kernel's check of " + name, starting, [&] {
        if (!BRepCheck_Analyzer{shape.data().shape}.IsValid()) throw host::Error{"invalid"};
    });
}

/// What the host measures of a part: its volume, and its box as it lies, turned, and of a moved copy. Each is apart,
/// to be measured at once on threads of their own.
using Measure = void (*)(const Shape& shape, const std::string& name, const Starting& starting);

void measure_volume(const Shape& shape, const std::string& name, const Starting& starting) {
    use("measuring the volume of " + name, starting, [&] {
        finite(volume(shape));
        if (volume(shape) < 0) throw Refused{"It is damaged: " + name + " has a volume below zero."};
    });
}

void measure_box(const Shape& shape, const std::string& name, const Starting& starting) {
    use("measuring the box of " + name, starting, [&] {
        finite(*loose_box(shape));
        usable(*exact_box(shape, Transform{}), name);
    });
}

void measure_turned_box(const Shape& shape, const std::string& name, const Starting& starting) {
    use("moving and turning a copy of " + name, starting, [&] { finite(*exact_box(shape, askew())); });
}

void measure_moved_copy(const Shape& shape, const std::string& name, const Starting& starting) {
    use("moving and turning a copy of " + name, starting,
        [&] { finite(*exact_box(moved(shape, askew()), Transform{})); });
}

constexpr std::array<Measure, 4> measures{measure_volume, measure_box, measure_turned_box, measure_moved_copy};

/// A part of its own, placed askew, is what saving one object of the model writes.
Package alone(const Package::Product& product) {
    return {.products = {{.attributes = product.attributes,
                          .shape = product.shape,
                          .colour = product.colour,
                          .face_attributes = product.face_attributes}},
            .objects = {{.name = "part", .product = 0, .placement = askew()}}};
}

/// All the parts, each placed askew.
Package together(const Package& package, const std::vector<std::size_t>& distinct) {
    Package all;
    for (const std::size_t number : distinct) {
        all.objects.push_back({.name = "part", .product = all.products.size(), .placement = askew()});
        all.products.push_back(alone(package.products[number]).products.front());
    }
    return all;
}

constexpr std::array formats{std::pair{PackageFormat::native, "a package"}, std::pair{PackageFormat::step, "STEP"}};

}  // namespace

void rehearse(const Package& package, const Starting& starting) {
    const std::vector<std::string> names = part_names(package);
    std::vector<std::size_t> distinct;
    std::set<const Shape::Data*> seen;
    for (std::size_t number = 0; number < package.products.size(); ++number) {
        const Shape& shape = package.products[number].shape;
        if (!shape.empty() && seen.insert(&shape.data()).second) distinct.push_back(number);
    }
    const auto shape_of = [&](std::size_t index) -> const Shape& { return package.products[distinct[index]].shape; };
    progress::start(progress::Stage::using_parts, distinct.size());
    for_each_index(distinct.size(), cores(),
                   [&](std::size_t index) { check(shape_of(index), names[distinct[index]], starting); });
    // Writing the parts one by one costs far more than writing them together, which takes a thread of its own for
    // each format beside those that measure. A part is written alone only to say which one fails.
    const Package all = together(package, distinct);
    std::vector<std::atomic<int>> measured(distinct.size());
    try {
        for_each_index(formats.size() + measures.size() * distinct.size(), cores(), [&](std::size_t index) {
            if (index >= formats.size()) {
                const std::size_t part = (index - formats.size()) / measures.size();
                measures[(index - formats.size()) % measures.size()](shape_of(part), names[distinct[part]], starting);
                // A part is used once when all that is measured of it is.
                if (++measured[part] == static_cast<int>(measures.size())) progress::advance();
                return;
            }
            const PackageFormat format = formats[index].first;
            use(std::string{"writing its parts as "} + formats[index].second, starting,
                [&] { write_package(all, format); });
        });
    } catch (const Refused& error) {
        if (!std::string_view{error.what()}.starts_with("It is damaged: writing its parts as")) throw;
        for (const auto& [format_of_file, as] : formats) {
            const PackageFormat format = format_of_file;
            for (const std::size_t number : distinct) {
                use("writing " + names[number] + " as " + as, starting,
                    [&] { write_package(alone(package.products[number]), format); });
            }
        }
        throw;
    }
}

}  // namespace standin::geometry

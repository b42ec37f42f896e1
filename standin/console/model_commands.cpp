/*
 * Registers with the host the functions that create, tag, delete, load and save model objects,
 * each addressed by its path. The functions that make an object build a body from their arguments
 * and pass it to one shared helper, which adds it under its parent inside a model command and
 * answers the path. Optional arguments arrive as keywords in a Rest and get their defaults here.
 * Input that these functions refuse themselves is reported by throwing host::Error before the
 * model command begins.
 */
#include "standin/console/model_commands.hpp"

#include "host/attributes.hpp"
#include "host/functions.hpp"
#include "standin/geometry/solids.hpp"
#include "standin/model/edits.hpp"
#include "standin/model/packages.hpp"
#include "standin/system/text.hpp"

namespace standin {
namespace {

using host::gpnt2d;
using host::gpnt3d;
using host::Rest;

constexpr double default_tube_diameter = 20;

// Without options the frame has a default origin and its normal along +z. A missing :u-dir is
// passed on as an empty optional, so Transform::onto settles that direction.
Transform frame_of(const Rest& options) {
    return Transform::onto(options.get<gpnt3d>(":origin").value_or(gpnt3d{}),
                           options.get<gpnt3d>(":normal").value_or(gpnt3d{0, 0, 1}), options.get<gpnt3d>(":u-dir"));
}

/// Answers the path, as each of the forms that make an object does.
std::string make(std::string_view command, const std::string& path, Contents contents, const Transform& frame = {}) {
    // Checked before the split below: in a path with no slash, rfind gives npos, npos + 1 wraps to
    // 0, and the whole text would pass as the name of an object with an empty parent path.
    if (!path.starts_with('/')) throw host::Error{"The path " + in_quotes(path) + " must begin with \"/\"."};
    // The slash stays with the parent, so that an object at the top has the parent "/" and not an
    // empty path: "/a/b" splits into "/a/" and "b", "/b" into "/" and "b".
    const std::size_t name = path.rfind('/') + 1;
    // The body is moved into the model inside this lambda, so the lambda can do its work only
    // once.
    Model::command(command, [&](Model& model) {
        add_object(model, {model.at(path.substr(0, name)).handle, path.substr(name)}, std::move(contents), frame);
    });
    return path;
}

std::string make_assembly(const std::string& path, const Rest& options) {
    options.allow_only({":origin", ":normal", ":u-dir"});
    return make("make-assembly", path, {AssemblyBody{}}, frame_of(options));
}

// No frame is passed, so the box gets the default Transform and its place comes from the two
// corners alone. Without :round the radius is 0.
std::string make_box(const std::string& path, gpnt3d corner, gpnt3d opposite, const Rest& options) {
    options.allow_only({":round"});
    const double radius = options.get<double>(":round").value_or(0);
    return make("make-box", path, {PartBody{geometry::block(corner, opposite, radius)}});
}

std::string make_tube(const std::string& path, const std::vector<gpnt3d>& points, const Rest& options) {
    options.allow_only({":outer", ":inner"});
    const double outer = options.get<double>(":outer").value_or(default_tube_diameter);
    const double inner = options.get<double>(":inner").value_or(0);
    return make("make-tube", path, {PartBody{geometry::tube(points, outer, inner)}});
}

gpnt2d checked(gpnt2d point) {
    return {geometry::checked(point.x), geometry::checked(point.y)};
}

/// The first corner may be given again as the last.
std::vector<geometry::Curve2d> polygon(std::vector<gpnt2d> corners) {
    // Done before the count, so that a closed triangle of four points passes with three corners,
    // while A, B, A is refused with two. The comparison is exact; a last corner that only nearly
    // meets the first stays, and the length test below refuses the closing side.
    if (corners.front() == corners.back()) corners.pop_back();
    if (corners.size() < 3) throw host::Error{"A polygon needs at least three corners."};
    std::vector<geometry::Curve2d> sides;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const gpnt2d from = checked(corners[i]);
        // The modulo closes the outline: with four corners, i = 3 joins corner 3 to corner 0. This
        // end needs no check of its own, because every corner is `from` in one of the turns.
        const gpnt2d to = corners[(i + 1) % corners.size()];
        if (std::hypot(to.x - from.x, to.y - from.y) < host::resolution) {
            throw host::Error{"Successive corners of a polygon must differ."};
        }
        sides.push_back({geometry::Line{from, to}});
    }
    return sides;
}

/// A polygon and a circle can be given together, as an outline and its hole.
std::vector<geometry::Curve2d> profile_of(const Rest& options) {
    std::vector<geometry::Curve2d> curves;
    if (const auto corners = options.get<std::vector<gpnt2d>>(":polygon")) curves = polygon(*corners);
    const auto centre = options.get<gpnt2d>(":centre");
    if (const auto radius = options.get<double>(":radius"); radius || centre) {
        // A centre without a radius counts as radius 0 and is refused here, so the radius is known
        // to be present when it is dereferenced below. A radius without a centre uses the default
        // point.
        if (geometry::checked(radius.value_or(0)) < host::resolution) {
            throw host::Error{"A circle needs a radius above zero."};
        }
        curves.push_back({geometry::Circle{checked(centre.value_or(gpnt2d{})), *radius}});
    }
    return curves;
}

std::string make_profile(const std::string& path, const Rest& options) {
    options.allow_only({":polygon", ":centre", ":radius", ":origin", ":normal", ":u-dir"});
    WorkplaneBody workplane;
    for (const geometry::Curve2d& curve : profile_of(options)) workplane.curves.set(Model::get().new_id(), curve);
    return make("make-profile", path, {workplane}, frame_of(options));
}

void attach(std::string_view path, std::string_view name, Rest rest) {
    host::List& items = rest.values;
    // The marker must be taken off before the items are counted in pairs: "key", 1, :instance is
    // three items but one pair. It is recognised only in the last place.
    const bool on_instance = !items.empty() && items.back() == host::Value{host::Symbol{":instance"}};
    if (on_instance) items.pop_back();
    if (items.empty() || items.size() % 2 != 0) throw host::Error{"An attribute needs keys, each with a value."};
    host::AttributeValues values;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        // A string is stored as text; every other value is read as a double.
        const auto* text = items[i + 1].get_if<std::string>();
        values[items[i].as<std::string>()] = text ? host::AttributeValue{*text} : items[i + 1].as<double>();
    }
    oli::sd_attach_item_attribute(Model::get().at(path).handle, name, values,
                                  on_instance ? host::Attachment::instance : host::Attachment::contents);
}

}  // namespace

void define_model_commands() {
    host::define_function("make-assembly", make_assembly);
    host::define_function("make-box", make_box);
    host::define_function("make-tube", make_tube);
    host::define_function("make-profile", make_profile);
    host::define_function("attach", attach);
    // Deletes through the host directly, by the handle found at the time of the call, and not
    // inside a Model::command as the make functions do.
    host::define_function("delete-object",
                          [](std::string_view path) { elan::delete_3d(Model::get().at(path).handle); });
    host::define_function("load-package", load_package);
    host::define_function("save-package", [](std::string_view path, std::string_view file) {
        save_package(Model::get().at(path).handle, file);
    });
}

}  // namespace standin

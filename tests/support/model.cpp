/*
 * Answers questions about the running host's model in plain numbers and paths that a test can
 * compare. Some answers come through the console functions `children` and `info`, others straight
 * from the model and its viewports. The matchers at the end compare such answers within a
 * tolerance.
 */
#include "tests/support/model.hpp"

#include <algorithm>
#include <iterator>

#include "host/functions.hpp"
#include "host/selection.hpp"
#include "standin/model/viewports.hpp"

using namespace testing;

namespace {

// The answer of `info` is a flat list of keywords and values, searched here for the value that
// follows the property.
host::Value info(std::string_view path, std::string_view property) {
    return host::Rest{host::call_function("info", {path}).as<host::List>()}.find(property).value();
}

}  // namespace

host::Object object_at(std::string_view path) {
    return standin::Model::get().at(path).handle;
}

host::Face face_at(host::gpnt3d point) {
    return oli::get_selection(oli::FacesAt{point}).at(0);
}

std::vector<std::string> children_of(std::string_view path) {
    return host::call_function("children", {path}).as<std::vector<std::string>>();
}

std::vector<double> box_of(std::string_view path) {
    return info(path, ":box").as<std::vector<double>>();
}

double volume_of(std::string_view path) {
    return info(path, ":volume").as<double>();
}

int solids_of(std::string_view path) {
    return info(path, ":solids").as<int>();
}

// A child comes before what is under it: "/a", "/a/b", then "/c". A path without children ends the
// recursion with an empty result.
std::vector<Instance> instances_under(std::string_view path) {
    std::vector<Instance> result;
    for (const std::string& child : children_of(path)) {
        const standin::Transform at = standin::Model::get().at(child).placement;
        result.push_back({child,
                          {at.origin.x, at.origin.y, at.origin.z, at.x.x, at.x.y, at.x.z, at.y.x, at.y.y, at.y.z,
                           at.z.x, at.z.y, at.z.z},
                          box_of(child)});
        std::ranges::move(instances_under(child), std::back_inserter(result));
    }
    return result;
}

std::vector<std::string> drawn_in(std::string_view viewport) {
    std::vector<std::string> paths;
    for (const standin::Occurrence& leaf : standin::Viewports::get().at(viewport).drawn()) paths.push_back(leaf.path());
    return paths;
}

// The box must hold exactly six numbers, the lower corner first, since Pointwise also compares the
// sizes.
Matcher<std::vector<double>> IsBox(host::gpnt3d min, host::gpnt3d max, double tolerance) {
    return Pointwise(DoubleNear(tolerance), std::vector{min.x, min.y, min.z, max.x, max.y, max.z});
}

Matcher<host::gpnt3d> IsAt(host::gpnt3d point, double tolerance) {
    return FieldsAre(DoubleNear(point.x, tolerance), DoubleNear(point.y, tolerance), DoubleNear(point.z, tolerance));
}

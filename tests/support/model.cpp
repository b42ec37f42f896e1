#include "tests/support/model.hpp"

#include "host/functions.hpp"
#include "host/selection.hpp"
#include "standin/model/viewports.hpp"

using namespace testing;

namespace {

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

std::vector<std::string> drawn_in(std::string_view viewport) {
    std::vector<std::string> paths;
    for (const standin::Occurrence& leaf : standin::Viewports::get().at(viewport).drawn()) paths.push_back(leaf.path());
    return paths;
}

Matcher<std::vector<double>> IsBox(host::gpnt3d min, host::gpnt3d max, double tolerance) {
    return Pointwise(DoubleNear(tolerance), std::vector{min.x, min.y, min.z, max.x, max.y, max.z});
}

Matcher<host::gpnt3d> IsAt(host::gpnt3d point, double tolerance) {
    return FieldsAre(DoubleNear(point.x, tolerance), DoubleNear(point.y, tolerance), DoubleNear(point.z, tolerance));
}

/*
 * Registers the functions that report on the model without changing it: member paths, a property
 * list for one object, a printed tree and a picture written to a file. Each looks up the current
 * model or viewport when it is called, so nothing is kept between calls.
 */
#include "host/functions.hpp"
#include "host/messages.hpp"
#include "standin/console/model_commands.hpp"
#include "standin/model/snapshot.hpp"
#include "standin/system/files.hpp"
#include "standin/system/progress.hpp"
#include "standin/system/text.hpp"

namespace standin {
namespace {

using host::List;
using host::Symbol;

// Whatever is neither a part nor an assembly is called a workplane. The answer also serves as a
// keyword in `info`, with a colon put before it.
std::string kind_of(const Occurrence& object) {
    if (object.body_if<PartBody>()) return "part";
    return object.body_if<AssemblyBody>() ? "assembly" : "workplane";
}

std::vector<std::string> children(std::string_view path) {
    Model& model = Model::get();
    std::vector<std::string> paths;
    for (const Occurrence& member : model.members(model.at(path))) paths.push_back(member.path());
    return paths;
}

// Construction circles are left out. Each of the others becomes x, y and radius in the workplane's
// own coordinates, so centre (5, 2) with radius 3 gives (5 2 3).
List circles(const WorkplaneBody& workplane) {
    List found;
    workplane.curves.for_each([&](Id, const geometry::Curve2d& curve) {
        const auto* circle = std::get_if<geometry::Circle>(&curve.form);
        if (circle && !curve.construction) found.emplace_back(List{circle->centre.x, circle->centre.y, circle->radius});
    });
    return found;
}

List info(std::string_view path) {
    const Occurrence object = Model::get().at(path);
    const Symbol kind{':' + kind_of(object)};
    // A workplane answers with its circles and returns here; the box, volume and solids below are
    // for parts and assemblies.
    if (const auto* workplane = object.body_if<WorkplaneBody>()) {
        return {Symbol{":kind"}, kind, Symbol{":circles"}, circles(*workplane)};
    }
    std::optional<host::Box> box;
    double volume = 0;
    int solids = 0;
    for (const Occurrence& leaf : Model::get().leaves(object)) {
        if (const auto* part = leaf.body_if<PartBody>()) {
            // The box needs the leaf's placement, while volume and solid count come from the shape
            // alone. They are plain sums, so parts that overlap count in full.
            geometry::extend(box, geometry::exact_box(part->shape, leaf.placement));
            volume += geometry::volume(part->shape);
            solids += geometry::solid_count(part->shape);
        }
    }
    // With no part among the leaves the box was never set, and the corners are an empty list
    // beside volume 0 and solids 0.
    const List corners = box ? List{box->min.x, box->min.y, box->min.z, box->max.x, box->max.y, box->max.z} : List{};
    return {Symbol{":kind"}, kind, Symbol{":box"}, corners, Symbol{":volume"}, volume, Symbol{":solids"}, solids};
}

void print_tree(const Occurrence& object, const std::string& indent) {
    // The contents are marked as shared when more than one user is counted; contents without an
    // entry count as not shared.
    const auto users = Model::get().document().users.find(object.member->contents);
    const bool shared = users && *users > 1;
    frame2_ui::display(indent + object.member->name + " (" + kind_of(object) + (shared ? ", shared)" : ")"));
    for (const Occurrence& member : Model::get().members(object)) print_tree(member, indent + "  ");
}

}  // namespace

void define_model_inquiries() {
    host::define_function("children", children);
    host::define_function("info", info);
    host::define_function("tree", [] { print_tree(Model::get().at(Model::root), ""); });
    host::define_function("snapshot", [](std::string_view file) {
        // Named so that it lives until the picture is written; an unnamed temporary would be gone
        // before the drawing starts.
        const ProgressLine line{"Drawing " + in_quotes(std::filesystem::path{file}.filename().string())};
        write_bytes(file, snapshot(Viewports::get().current()));
    });
}

}  // namespace standin

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <HLRAlgo_EdgeIterator.hxx>
#include <HLRAlgo_EdgeStatus.hxx>
#include <HLRBRep_PolyAlgo.hxx>

#include "bench/support.hpp"
#include "standin/geometry/hidden_lines.hpp"
#include "standin/geometry/kernel.hpp"
#include "standin/model/svg.hpp"
#include "standin/model/viewports.hpp"

namespace {

namespace geometry = standin::geometry;

constexpr int hoses = 12;

/// Where a picture of the default view looks from, with the global z axis up.
standin::Transform default_eye() {
    const host::gpnt3d direction = standin::View{}.direction;
    return standin::Transform::onto({}, direction, oli::sd_vec_cross_product({0, 0, 1}, direction));
}

std::vector<TopoDS_Shape> hose_shapes() {
    std::vector<TopoDS_Shape> shapes;
    for (int i = 0; i < hoses; ++i) {
        const auto hose = standin::Model::get().find("/hoses/hose" + std::to_string(i));
        shapes.push_back(hose->body<standin::PartBody>().shape.data().shape);
    }
    return shapes;
}

/// The facets that a picture of the whole scene takes, made once.
std::vector<TopoDS_Shape> meshed(const std::vector<TopoDS_Shape>& shapes, const standin::Transform& eye) {
    std::optional<host::Box> seen;
    for (const TopoDS_Shape& shape : shapes) geometry::extend(seen, eye.inverse()(geometry::loose_box(shape)));
    const double deflection = geometry::facet_deflection(standin::pixel_size(*seen));
    std::vector<TopoDS_Shape> meshes;
    for (const TopoDS_Shape& shape : shapes) {
        TopoDS_Shape copy = BRepBuilderAPI_Copy{shape, /*copyGeom=*/false};
        const BRepMesh_IncrementalMesh mesher{copy, deflection, /*isRelative=*/false, 0.5};
        meshes.push_back(copy);
    }
    return meshes;
}

/// The kernel's hidden-line pass on facets, and the visible pieces of each line.
std::size_t hidden_line_pass(const std::vector<TopoDS_Shape>& meshes, const standin::Transform& eye) {
    const Handle(HLRBRep_PolyAlgo) algorithm = new HLRBRep_PolyAlgo;
    for (const TopoDS_Shape& mesh : meshes) algorithm->Load(mesh);
    algorithm->Projector(HLRAlgo_Projector{gp_Ax2{gp_Pnt{}, geometry::to_kernel(eye.z), geometry::to_kernel(eye.x)}});
    algorithm->Update();
    std::size_t pieces = 0;
    for (algorithm->InitHide(); algorithm->MoreHide(); algorithm->NextHide()) {
        HLRAlgo_EdgeStatus status;
        TopoDS_Shape element;
        bool smooth = false, seam = false, silhouette = false, inside_face = false;
        algorithm->Hide(status, element, smooth, seam, silhouette, inside_face);
        HLRAlgo_EdgeIterator visible;
        for (visible.InitVisible(status); visible.MoreVisible(); visible.NextVisible()) ++pieces;
    }
    return pieces;
}

// A second picture of the same parts keeps their facets in the drawing child, so it costs what the hidden-line pass
// on them costs; the first counts the facets too.
void second_picture_of_12_hoses_against_the_hidden_line_pass(benchmark::State& state) {
    bench::Host host;
    host.type(R"((make-assembly "/hoses") (dotimes (i 12) (make-tube (format nil "/hoses/hose~a" i)
                   (list 0,0,0 100,40,0 200,0,60 300,50,20) :outer (+ 10 i) :inner 8)))");
    const std::string picture = "(snapshot \"" + oli::sd_inq_temp_dir() + "/hoses.svg\")";
    const double first = bench::seconds([&] { host.type(picture); });
    const double second = bench::best_of(3, [&] { return bench::seconds([&] { host.type(picture); }); });
    const standin::Transform eye = default_eye();
    std::vector<TopoDS_Shape> meshes;
    const double meshing = bench::seconds([&] { meshes = meshed(hose_shapes(), eye); });
    const double pass = bench::best_of(
        3, [&] { return bench::seconds([&] { benchmark::DoNotOptimize(hidden_line_pass(meshes, eye)); }); });
    bench::report(state, second, pass, 1.5);
    state.counters["first_picture_ms"] = first * 1000;
    state.counters["mesh_on_one_thread_ms"] = meshing * 1000;
}
CONDUVA_BENCHMARK(second_picture_of_12_hoses_against_the_hidden_line_pass);

}  // namespace

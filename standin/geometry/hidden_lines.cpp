#include "standin/geometry/hidden_lines.hpp"

#include <limits>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <HLRAlgo_EdgeIterator.hxx>
#include <HLRAlgo_EdgeStatus.hxx>
#include <HLRBRep_PolyAlgo.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/geometry/records.hpp"
#include "standin/geometry/sweep.hpp"
#include "standin/system/parallel.hpp"
#include "standin/system/progress.hpp"

namespace standin::geometry {
namespace {

// Facets as coarse as keep the lines within about a pixel of those of facets three times as fine, which cost several
// times as much and show no more.
constexpr double facet_angle = 0.5;
constexpr double scene_per_deflection = 1000;
constexpr double tangent_angle = 0.01;

/// How far a facet may lie from the surface: about a pixel when the whole scene is in view.
double deflection_for(const std::vector<PlacedShape>& shapes) {
    std::optional<host::Box> scene;
    for (const auto& [shape, placement] : shapes) {
        if (const auto box = loose_box(shape)) extend(scene, placement(*box));
    }
    return scene ? oli::sd_vec_length(scene->max - scene->min) / scene_per_deflection : 1;
}

/// The kernel cannot hide an edge without a face, so each wire stands in as a ribbon narrower than a pixel.
TopoDS_Shape with_ribbons(const Shape& shape, double width) {
    const gpnt3d askew = unit({3, 5, 7}) * width;
    std::vector<Shape> pieces;
    for (const auto& [kind, unless_in] :
         {std::pair{TopAbs_SHELL, TopAbs_SHAPE}, {TopAbs_FACE, TopAbs_SHELL}, {TopAbs_EDGE, TopAbs_FACE}}) {
        for (TopExp_Explorer found{shape.data().shape, kind, unless_in}; found.More(); found.Next()) {
            const Shape piece = from_kernel(found.Current());
            pieces.push_back(kind == TopAbs_EDGE ? prism(piece, askew) : piece);
        }
    }
    return together(pieces).data().shape;
}

/// The kernel keeps a mesh in the shape itself, where it would stay and be saved. So a copy is meshed.
TopoDS_Shape meshed(const Shape& shape, double deflection) {
    TopoDS_Shape copy = BRepBuilderAPI_Copy{with_ribbons(shape, deflection / 4), /*copyGeom=*/false};
    BRepLib::EncodeRegularity(copy, tangent_angle);
    const BRepMesh_IncrementalMesh mesher{copy, deflection, /*isRelative=*/false, facet_angle};
    return copy;
}

host::gpnt2d flat(const gp_XYZ& point) {
    return {point.X(), point.Y()};
}

/// Works on facets, as the exact algorithm takes fifty times as long. Shapes are given in the eye's space.
class Scene {
public:
    /// Each distinct shape is meshed once, on as many threads as there are cores.
    Scene(const std::vector<PlacedShape>& shapes, double deflection) {
        std::vector<const Shape*> distinct;
        for (const auto& [shape, placement] : shapes) {
            if (!shape.empty() && meshes_.try_emplace(&shape.data()).second) distinct.push_back(&shape);
        }
        progress::start(progress::Stage::meshing, distinct.size());
        for_each_index(distinct.size(), cores(), [&](std::size_t index) {
            const Shape& shape = *distinct[index];
            meshes_.at(&shape.data()) = meshed(shape, deflection);
            progress::advance();
        });
    }

    void add(const Shape& shape, const Transform& placement) {
        lines_.emplace_back();
        if (shape.empty()) return;
        const TopoDS_Shape placed = meshes_.at(&shape.data()).Moved(to_kernel(placement));
        algorithm_->Load(placed);
        for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE}) {
            for (TopExp_Explorer elements{placed, kind}; elements.More(); elements.Next()) {
                owners_.Bind(elements.Current(), static_cast<int>(lines_.size()) - 1);
            }
        }
    }

    std::vector<VisibleLines> lines() && {
        if (algorithm_->NbShapes() == 0) return std::move(lines_);
        algorithm_->Projector(HLRAlgo_Projector{gp_Ax2{}});
        progress::start(progress::Stage::drawing, static_cast<std::size_t>(algorithm_->NbShapes()));
        algorithm_->Update();
        for (algorithm_->InitHide(); algorithm_->MoreHide(); algorithm_->NextHide()) add_next_segment();
        return std::move(lines_);
    }

private:
    void add_next_segment() {
        HLRAlgo_EdgeStatus status;
        TopoDS_Shape element;
        bool smooth = false, seam = false, silhouette = false, inside_face = false;
        const auto& ends = algorithm_->Hide(status, element, smooth, seam, silhouette, inside_face);
        if (seam && !silhouette) return;
        const int owner_number = owners_.Find(element);
        // The lines come shape by shape, so a shape is drawn once those of the next begin.
        if (owner_number != drawing_) {
            if (drawing_ >= 0) progress::advance();
            drawing_ = owner_number;
        }
        VisibleLines& owner = lines_[owner_number];
        std::vector<Line>& lines = smooth && !silhouette ? owner.smooth : owner.sharp;
        const auto at = [&](double share) { return flat(ends.Pnt1 + (ends.Pnt2 - ends.Pnt1) * share); };
        HLRAlgo_EdgeIterator pieces;
        for (pieces.InitVisible(status); pieces.MoreVisible(); pieces.NextVisible()) {
            double from = 0, to = 0;
            float from_tolerance = 0, to_tolerance = 0;
            pieces.Visible(from, from_tolerance, to, to_tolerance);
            lines.push_back({at(from), at(to)});
        }
    }

    Handle(HLRBRep_PolyAlgo) algorithm_ = new HLRBRep_PolyAlgo;
    std::map<const Shape::Data*, TopoDS_Shape> meshes_;
    TopTools_DataMapOfShapeInteger owners_;
    std::vector<VisibleLines> lines_;
    int drawing_ = -1;  ///< The shape whose lines come now.
};

constexpr auto no_shape = std::numeric_limits<std::uint64_t>::max();
// The fewest bytes that a placed shape and a line take.
constexpr std::size_t placed_size = 8 + 12 * 8;
constexpr std::size_t line_size = 32;

void write(Records& records, const std::vector<Line>& lines) {
    records.number<std::uint64_t>(lines.size());
    for (const Line& line : lines) {
        for (const double coordinate : {line.from.x, line.from.y, line.to.x, line.to.y}) records.number(coordinate);
    }
}

/// Only lines within the box, as the eye sees it, of the shape that they are said to be of.
std::vector<Line> read(Reading& records, const std::optional<host::Box>& within) {
    std::vector<Line> lines(records.count(line_size));
    Reading::require(lines.empty() || within.has_value());
    for (Line& line : lines) {
        for (host::gpnt2d* end : {&line.from, &line.to}) {
            end->x = records.real();
            end->y = records.real();
            Reading::require(end->x >= within->min.x && end->x <= within->max.x && end->y >= within->min.y &&
                             end->y <= within->max.y);
        }
    }
    return lines;
}

/// The box of a shape as the eye sees it, with room for the facets of a drawing, which may stand off its faces by
/// a little.
std::optional<host::Box> seen_box(const PlacedShape& placed, const Transform& eye) {
    const std::optional<host::Box> box = loose_box(placed.shape);
    if (!box) return std::nullopt;
    const host::Box seen = (eye.inverse() * placed.placement)(*box);
    const gpnt3d room = gpnt3d{1, 1, 1} * (0.01 * oli::sd_vec_length(seen.max - seen.min) + 1e-3);
    return host::Box{seen.min - room, seen.max + room};
}

}  // namespace

std::string write_scene(const std::vector<PlacedShape>& shapes, const Transform& eye) {
    return in_kernel("The model cannot be drawn.", [&] {
        Records records;
        records.placement(eye);
        records.number<std::uint64_t>(shapes.size());
        TopoDS_Compound distinct;
        BRep_Builder{}.MakeCompound(distinct);
        std::map<const Shape::Data*, std::uint64_t> numbers;
        for (const auto& [shape, placement] : shapes) {
            std::uint64_t number = no_shape;
            if (!shape.empty()) {
                const auto [known, first] = numbers.try_emplace(&shape.data(), numbers.size());
                if (first) BRep_Builder{}.Add(distinct, shape.data().shape);
                number = known->second;
            }
            records.number(number);
            records.placement(placement);
        }
        return with_shapes(records.bytes(), distinct);
    });
}

std::string draw_scene(std::string_view scene) {
    const auto [placed, eye] = in_kernel("The model cannot be drawn.", [&] {
        const auto [written, compound] = records_and_shapes(scene);
        Reading records{written};
        std::vector<Shape> distinct;
        for (TopoDS_Iterator next{compound}; next.More(); next.Next()) distinct.push_back(from_kernel(next.Value()));
        const Transform seen_from = records.placement();
        std::vector<PlacedShape> shapes(records.count(placed_size));
        for (PlacedShape& shape : shapes) {
            const auto number = records.number<std::uint64_t>();
            if (number != no_shape && number >= distinct.size()) throw host::Error{"The model cannot be drawn."};
            if (number != no_shape) shape.shape = distinct[number];
            shape.placement = records.placement();
        }
        return std::pair{std::move(shapes), seen_from};
    });
    Records records;
    for (const VisibleLines& lines : visible_lines(placed, eye)) {
        write(records, lines.sharp);
        write(records, lines.smooth);
    }
    return std::move(records.bytes());
}

std::vector<VisibleLines> read_lines(std::string_view bytes, const std::vector<PlacedShape>& shapes,
                                     const Transform& eye) {
    Reading records{bytes};
    std::vector<VisibleLines> lines(shapes.size());
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        const std::optional<host::Box> within = seen_box(shapes[shape], eye);
        lines[shape].sharp = read(records, within);
        lines[shape].smooth = read(records, within);
    }
    Reading::require(records.done());
    return lines;
}

std::vector<VisibleLines> visible_lines(const std::vector<PlacedShape>& shapes, const Transform& eye) {
    return in_kernel("The model cannot be drawn.", [&] {
        Scene scene{shapes, deflection_for(shapes)};
        for (const auto& [shape, placement] : shapes) scene.add(shape, eye.inverse() * placement);
        return std::move(scene).lines();
    });
}

}  // namespace standin::geometry

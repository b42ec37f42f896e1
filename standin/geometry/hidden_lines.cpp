#include "standin/geometry/hidden_lines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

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

// Facets a pixel from the surface keep every line within about two thirds of a pixel of where facets ten times as fine
// put it; half an octave coarser, lines of flat faces seen aslant move by more than a pixel. The angle does not bind at
// that fineness, but keeps a small tube round.
constexpr double facet_angle = 0.5;
constexpr double pixels_per_deflection = 1;
constexpr double tangent_angle = 0.01;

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

/// Works on facets, as the exact algorithm takes fifty times as long. Shapes are given in the eye's space, each with
/// its facets.
class Scene {
public:
    /// A placed shape without facets is empty, and has no lines.
    void add(const TopoDS_Shape* mesh, const Transform& placement) {
        lines_.emplace_back();
        if (!mesh) return;
        const TopoDS_Shape placed = mesh->Moved(to_kernel(placement));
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
        if (drawing_ >= 0) progress::advance();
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
    TopTools_DataMapOfShapeInteger owners_;
    std::vector<VisibleLines> lines_;
    int drawing_ = -1;  ///< The shape whose lines come now.
};

constexpr auto no_shape = std::numeric_limits<std::uint64_t>::max();
// The fewest bytes that a distinct shape, a placed shape and a line take.
constexpr std::size_t distinct_size = 8 + 1;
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

host::Error cannot_draw() {
    return host::Error{"The model cannot be drawn."};
}

}  // namespace

double facet_deflection(double pixel) {
    // Steps of half an octave: the facets are never finer than 0.7 times the coarsest that would do.
    return std::exp2(std::floor(2 * std::log2(pixel * pixels_per_deflection)) / 2);
}

std::string write_scene(const std::vector<PlacedShape>& shapes, const Transform& eye, double deflection,
                        const std::set<std::uint64_t>& held) {
    return in_kernel("The model cannot be drawn.", [&] {
        TopoDS_Compound sent;
        BRep_Builder{}.MakeCompound(sent);
        std::vector<std::uint64_t> distinct;
        std::map<std::uint64_t, std::uint64_t> numbers;
        Records placed;
        for (const auto& [shape, placement] : shapes) {
            std::uint64_t number = no_shape;
            if (!shape.empty()) {
                const auto [known, first] = numbers.try_emplace(identity(shape), distinct.size());
                if (first) {
                    distinct.push_back(identity(shape));
                    if (!held.contains(identity(shape))) BRep_Builder{}.Add(sent, shape.data().shape);
                }
                number = known->second;
            }
            placed.number(number);
            placed.placement(placement);
        }
        // The distinct shapes, each with whether it comes in the compound, in the compound's order.
        Records records;
        records.placement(eye);
        records.number(deflection);
        records.number<std::uint64_t>(distinct.size());
        for (const std::uint64_t shape : distinct) {
            records.number(shape);
            records.number<std::uint8_t>(held.contains(shape) ? 0 : 1);
        }
        records.number<std::uint64_t>(shapes.size());
        return with_shapes(records.bytes() + placed.bytes(), sent);
    });
}

struct LineDrawing::Held {
    using Key = std::pair<std::uint64_t, double>;  ///< A shape's identity and the fineness of its facets.
    std::map<std::uint64_t, TopoDS_Shape> shapes;
    std::map<Key, TopoDS_Shape> meshes;
};

LineDrawing::LineDrawing() : held_{std::make_unique<Held>()} {}

LineDrawing::~LineDrawing() = default;

std::string LineDrawing::draw(std::string_view scene) {
    using Key = Held::Key;
    Held now;
    std::vector<Key> distinct;
    std::vector<std::pair<std::optional<std::size_t>, Transform>> placed;
    Transform eye;
    in_kernel("The model cannot be drawn.", [&] {
        const auto [written, compound] = records_and_shapes(scene);
        Reading records{written};
        eye = records.placement();
        const auto deflection = records.number<double>();
        if (!(deflection > 0) || !std::isfinite(deflection)) throw cannot_draw();
        TopoDS_Iterator sent{compound};
        distinct.resize(records.count(distinct_size));
        for (Key& key : distinct) {
            key = {records.number<std::uint64_t>(), deflection};
            if (records.number<std::uint8_t>() != 0) {
                if (!sent.More()) throw cannot_draw();
                now.shapes[key.first] = sent.Value();
                sent.Next();
            } else if (const auto held = held_->shapes.find(key.first); held != held_->shapes.end()) {
                now.shapes[key.first] = held->second;
            } else {
                throw cannot_draw();
            }
            if (const auto mesh = held_->meshes.find(key); mesh != held_->meshes.end()) now.meshes.insert(*mesh);
        }
        if (sent.More()) throw cannot_draw();
        placed.resize(records.count(placed_size));
        for (auto& [number, placement] : placed) {
            const auto read = records.number<std::uint64_t>();
            if (read != no_shape && read >= distinct.size()) throw cannot_draw();
            if (read != no_shape) number = static_cast<std::size_t>(read);
            placement = records.placement();
        }
        if (records.left() != 0) throw cannot_draw();
    });
    // Each distinct shape that has no facets of this fineness yet is meshed, on as many threads as there are cores.
    std::vector<Key> unmeshed;
    for (const Key& key : distinct) {
        if (!now.meshes.contains(key)) unmeshed.push_back(key);
    }
    std::vector<TopoDS_Shape> meshes(unmeshed.size());
    progress::start(progress::Stage::meshing, unmeshed.size());
    in_kernel("The model cannot be drawn.", [&] {
        for_each_index(unmeshed.size(), cores(), [&](std::size_t index) {
            const auto& [shape, deflection] = unmeshed[index];
            meshes[index] = meshed(from_kernel(now.shapes.at(shape)), deflection);
            progress::advance();
        });
    });
    for (std::size_t index = 0; index < unmeshed.size(); ++index) now.meshes[unmeshed[index]] = meshes[index];
    // What this scene holds is kept, and nothing else.
    *held_ = std::move(now);
    const std::vector<VisibleLines> lines = in_kernel("The model cannot be drawn.", [&] {
        Scene drawn;
        for (const auto& [number, placement] : placed) {
            drawn.add(number ? &held_->meshes.at(distinct[*number]) : nullptr, eye.inverse() * placement);
        }
        return std::move(drawn).lines();
    });
    Records records;
    for (const VisibleLines& shape : lines) {
        write(records, shape.sharp);
        write(records, shape.smooth);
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

}  // namespace standin::geometry

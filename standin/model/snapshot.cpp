#include "standin/model/snapshot.hpp"

#include <algorithm>
#include <set>

#include "standin/geometry/hidden_lines.hpp"
#include "standin/model/feedback.hpp"
#include "standin/model/packages.hpp"
#include "standin/model/svg.hpp"

namespace standin {
namespace {

using host::gpnt3d;

constexpr std::uint32_t plain_part_colour = 0x26323c;
constexpr std::uint32_t profile_colour = 0x1f6fb5;
constexpr double edge_width = 1.5;
constexpr double fine_width = 0.7;
constexpr double profile_width = 1;
constexpr double arrow_width = 2;

/// The colour, darkened as far as a thin line on white needs.
std::uint32_t ink(std::uint32_t rgb) {
    constexpr double lightest = 140;
    const auto channel = [rgb](unsigned shift) { return rgb >> shift & 0xffU; };
    const double lightness = 0.3 * channel(16) + 0.59 * channel(8) + 0.11 * channel(0);
    const double factor = lightest / std::max(lightness, lightest);
    const auto dimmed = [&](unsigned shift) { return static_cast<std::uint32_t>(channel(shift) * factor) << shift; };
    return dimmed(16) | dimmed(8) | dimmed(0);
}

/// With the global z axis up; seen along that axis, with x to the right.
Transform eye_towards(gpnt3d direction) {
    const gpnt3d right = oli::sd_vec_cross_product({0, 0, 1}, direction);
    return Transform::onto({}, direction, oli::sd_vec_length(right) > host::resolution ? right : gpnt3d{1, 0, 0});
}

class Drawing {
public:
    explicit Drawing(gpnt3d direction) : eye_{eye_towards(direction)} {}

    void add_parts(const std::vector<Occurrence>& parts) {
        std::vector<geometry::PlacedShape> shapes;
        shapes.reserve(parts.size());
        for (const Occurrence& part : parts) shapes.push_back({part.body<PartBody>().shape, part.placement});
        std::vector<geometry::VisibleLines> visible = lines_apart(shapes);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::uint32_t colour = ink(parts[i].body<PartBody>().colour.value_or(plain_part_colour));
            strokes_.push_back({std::move(visible[i].smooth), colour, fine_width});
            strokes_.push_back({std::move(visible[i].sharp), colour, edge_width});
        }
    }

    void add_workplane(const Occurrence& workplane) {
        for (const bool construction : {true, false}) {
            strokes_.push_back({{}, profile_colour, construction ? fine_width : profile_width, construction});
            workplane.body<WorkplaneBody>().curves.for_each([&](Id, const geometry::Curve2d& curve) {
                if (curve.construction != construction) return;
                std::visit([&](const auto& form) { draw(workplane.placement, form); }, curve.form);
            });
        }
    }

    /// Its near end is the workplane's own profile, so the far end is all there is to add.
    void add_quickview(const Quickview& quickview) {
        std::optional<Occurrence> end = Model::get().find(as_object(quickview.workplane));
        if (!end) return;
        end->placement.origin = end->placement(gpnt3d{0, 0, quickview.distance});
        add_workplane(*end);
    }

    /// The w axis is the longest and the v axis the shortest, which tells them apart in one colour.
    void add_coordinate_system(const Transform& frame, double size, std::uint32_t colour) {
        strokes_.push_back({{}, ink(colour), arrow_width});
        draw_arrow(frame.origin, frame.z * size);
        draw_arrow(frame.origin, frame.x * (size * 0.7));
        draw_arrow(frame.origin, frame.y * (size * 0.45));
    }

    void add_feedback(const oli::DirectionFeedback& arrow, double length) {
        if (oli::sd_vec_length(arrow.direction) < host::resolution) return;
        const Transform frame = Transform::onto(arrow.point, arrow.direction, std::nullopt);
        strokes_.push_back({{}, ink(arrow.color), arrow_width});
        draw_arrow(frame.origin, frame.z * length);
        if (arrow.disc) draw(frame, geometry::Circle{{}, length / 4});
    }

    const std::vector<Strokes>& strokes() const { return strokes_; }

private:
    /// A part that a file from elsewhere gave may crash or hang the drawing, which then fails the picture alone.
    std::vector<geometry::VisibleLines> lines_apart(const std::vector<geometry::PlacedShape>& shapes) const {
        using namespace std::chrono_literals;
        if (shapes.empty()) return {};
        PackageReader& reader = PackageReader::get();
        std::set<std::uint64_t> in_scene;
        int faces = 0;
        for (const auto& [shape, placement] : shapes) {
            if (!shape.empty() && in_scene.insert(geometry::identity(shape)).second)
                faces += geometry::face_count(shape);
        }
        try {
            const std::string scene = geometry::write_scene(shapes, eye_, geometry::facet_deflection(pixel_of(shapes)),
                                                            reader.drawing_holds());
            // Drawing takes a time that grows with the faces.
            const auto allowed = std::chrono::ceil<std::chrono::seconds>((5min + 50ms * faces) * time_allowed());
            // A line takes 32 bytes, and no picture needs more than a few of them for each facet.
            const std::size_t output_limit = 64 * scene.size() + (64U << 20U);
            return geometry::read_lines(reader.draw(scene, std::move(in_scene), allowed, output_limit), shapes, eye_);
        } catch (const host::Error& error) {
            throw host::Error{std::string{"The picture cannot be drawn. "} + error.what()};
        }
    }

    /// The size of a pixel in the model, for a picture of about what the parts' boxes take as the eye sees them.
    double pixel_of(const std::vector<geometry::PlacedShape>& shapes) const {
        std::optional<host::Box> seen;
        for (const auto& [shape, placement] : shapes) {
            if (const auto box = geometry::loose_box(shape)) geometry::extend(seen, (eye_.inverse() * placement)(*box));
        }
        return seen ? pixel_size(*seen) : 1;
    }

    void draw(gpnt3d from, gpnt3d to) {
        const gpnt3d a = eye_.to_local(from);
        const gpnt3d b = eye_.to_local(to);
        strokes_.back().lines.push_back({{a.x, a.y}, {b.x, b.y}});
    }

    void draw(const Transform& plane, const geometry::Line& line) { draw(plane(line.from), plane(line.to)); }

    void draw(const Transform& plane, const geometry::Circle& circle) { draw(plane, geometry::Arc{circle}); }

    void draw(const Transform& plane, const geometry::Arc& arc) {
        constexpr int sides = 72;
        for (int i = 0; i < sides; ++i) draw(plane(arc.at(1.0 * i / sides)), plane(arc.at((i + 1.0) / sides)));
    }

    void draw_arrow(gpnt3d from, gpnt3d along) {
        const gpnt3d tip = from + along;
        const gpnt3d barb = oli::sd_vec_cross_product(along, eye_.z) * 0.07;
        draw(from, tip);
        draw(tip, tip - along * 0.2 + barb);
        draw(tip, tip - along * 0.2 - barb);
    }

    Transform eye_;
    std::vector<Strokes> strokes_;
};

/// An arrow has no size in the model, so it takes a share of the picture.
double arrow_length(const std::vector<Strokes>& strokes) {
    const host::Box box = extent(strokes);
    return oli::sd_vec_length(box.max - box.min) / 10;
}

}  // namespace

std::string snapshot(const Viewport& viewport) {
    std::vector<Occurrence> parts;
    Drawing drawing{viewport.view.direction};
    for (const Occurrence& leaf : viewport.drawn()) {
        if (leaf.body_if<PartBody>()) {
            parts.push_back(leaf);
        } else {
            drawing.add_workplane(leaf);
        }
    }
    drawing.add_parts(parts);
    for (const Occurrence& part : parts) {
        part.body<PartBody>().coordinate_systems.for_each([&](Id, const CoordinateSystem& system) {
            drawing.add_coordinate_system(part.placement * system.frame, system.size, system.colour);
        });
    }
    for (const auto& [handle, quickview] : Quickviews::get().shown()) drawing.add_quickview(quickview);
    const double length = arrow_length(drawing.strokes());
    for (const auto& [handle, arrow] : Arrows::get().shown()) drawing.add_feedback(arrow, length);
    return svg(drawing.strokes());
}

}  // namespace standin

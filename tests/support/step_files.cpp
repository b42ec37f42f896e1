#include "tests/support/step_files.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "host/strings.hpp"

namespace {

/// What each file here begins with, up to its entities.
constexpr std::string_view header = R"(ISO-10303-21;
HEADER;
FILE_DESCRIPTION((''),'2;1');
FILE_NAME('','',(''),(''),'','','');
FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));
ENDSEC;
DATA;
)";

}  // namespace

std::string wireframe_step(std::string_view product_name) {
    const std::string text =
        std::string{header} +
        R"(#1 = APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,#2);
#2 = APPLICATION_CONTEXT('core data for automotive mechanical design processes');
#3 = SHAPE_DEFINITION_REPRESENTATION(#4,#10);
#4 = PRODUCT_DEFINITION_SHAPE('','',#5);
#5 = PRODUCT_DEFINITION('design','',#6,#9);
#6 = PRODUCT_DEFINITION_FORMATION('','',#7);
#7 = PRODUCT('$NAME','','',(#8));
#8 = PRODUCT_CONTEXT('',#2,'mechanical');
#9 = PRODUCT_DEFINITION_CONTEXT('part definition',#2,'design');
#10 = GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(#11,#15),#20);
#11 = AXIS2_PLACEMENT_3D('',#12,#13,#14);
#12 = CARTESIAN_POINT('',(0.,0.,0.));
#13 = DIRECTION('',(0.,0.,1.));
#14 = DIRECTION('',(1.,0.,0.));
#15 = GEOMETRIC_CURVE_SET('',(#16));
#16 = POLYLINE('',(#17,#18,#19));
#17 = CARTESIAN_POINT('',(0.,0.,0.));
#18 = CARTESIAN_POINT('',(100.,0.,0.));
#19 = CARTESIAN_POINT('',(100.,50.,0.));
#20 = ( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#24))
  GLOBAL_UNIT_ASSIGNED_CONTEXT((#21,#22,#23)) REPRESENTATION_CONTEXT('',''));
#21 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );
#22 = ( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );
#23 = ( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() );
#24 = UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#21,'distance_accuracy_value','');
ENDSEC;
END-ISO-10303-21;
)";
    return oli::sd_string_replace(text, "$NAME", product_name);
}

namespace {

std::string number(double value) {
    std::ostringstream text;
    text << std::setprecision(17) << value;
    std::string result = text.str();
    return result.find_first_of(".e") == std::string::npos ? result + "." : result;
}

std::string refs(const std::vector<int>& entities) {
    std::string text;
    for (const int entity : entities) text += (text.empty() ? "#" : ",#") + std::to_string(entity);
    return text;
}

std::string triple(std::array<double, 3> p) {
    return "(" + number(p[0]) + "," + number(p[1]) + "," + number(p[2]) + ")";
}

std::string quoted(std::string_view text) {
    return "'" + std::string{text} + "'";
}

std::array<double, 3> minus(std::array<double, 3> a, std::array<double, 3> b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot(std::array<double, 3> a, std::array<double, 3> b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<double, 3> cross(std::array<double, 3> a, std::array<double, 3> b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

StepAssemblyFile::StepAssemblyFile(std::string_view length_prefix) {
    const std::string application =
        "#" + std::to_string(entity("APPLICATION_CONTEXT('core data for automotive mechanical design processes')"));
    entity("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," + application + ")");
    product_context_ = entity("PRODUCT_CONTEXT(''," + application + ",'mechanical')");
    definition_context_ = entity("PRODUCT_DEFINITION_CONTEXT('part definition'," + application + ",'design')");
    const int length = entity("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(" + std::string{length_prefix} + ",.METRE.) )");
    const int angle = entity("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
    const int solid_angle = entity("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
    const int uncertainty = entity("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#" + std::to_string(length) +
                                   ",'distance_accuracy_value','')");
    context_ = entity("( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#" +
                      std::to_string(uncertainty) + ")) GLOBAL_UNIT_ASSIGNED_CONTEXT((" +
                      refs({length, angle, solid_angle}) + ")) REPRESENTATION_CONTEXT('','') )");
}

int StepAssemblyFile::entity(std::string text) {
    entities_[next_] = std::move(text);
    return next_++;
}

int StepAssemblyFile::frame(std::array<double, 3> origin, std::array<double, 3> z, std::array<double, 3> x) {
    const int at = entity("CARTESIAN_POINT(''," + triple(origin) + ")");
    const int normal = entity("DIRECTION(''," + triple(z) + ")");
    const int along = entity("DIRECTION(''," + triple(x) + ")");
    return entity("AXIS2_PLACEMENT_3D(''," + refs({at, normal, along}) + ")");
}

int StepAssemblyFile::product(std::string_view name, std::string_view representation_kind, std::vector<int> items) {
    const int product =
        entity("PRODUCT(" + quoted(name) + "," + quoted(name) + ",'',(#" + std::to_string(product_context_) + "))");
    const int formation = entity("PRODUCT_DEFINITION_FORMATION('',''," + refs({product}) + ")");
    const int definition = entity("PRODUCT_DEFINITION('design',''," + refs({formation, definition_context_}) + ")");
    const int shape = entity("PRODUCT_DEFINITION_SHAPE('',''," + refs({definition}) + ")");
    items.insert(items.begin(), frame({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
    const int representation = next_++;
    entity("SHAPE_DEFINITION_REPRESENTATION(" + refs({shape, representation}) + ")");
    products_.push_back({.definition = definition,
                         .representation = representation,
                         .kind = std::string{representation_kind},
                         .items = std::move(items)});
    return static_cast<int>(products_.size()) - 1;
}

int StepAssemblyFile::block(std::string_view name, std::array<double, 3> size,
                            std::optional<std::array<double, 3>> colour) {
    std::vector<std::array<double, 3>> corners;
    std::vector<int> vertices;
    for (unsigned corner = 0; corner < 8; ++corner) {
        corners.push_back(
            {(corner & 1U) != 0 ? size[0] : 0, (corner & 2U) != 0 ? size[1] : 0, (corner & 4U) != 0 ? size[2] : 0});
        vertices.push_back(
            entity("VERTEX_POINT(''," + refs({entity("CARTESIAN_POINT(''," + triple(corners.back()) + ")")}) + ")"));
    }
    std::map<std::pair<unsigned, unsigned>, int> edges;
    const auto edge = [&](unsigned from, unsigned to) {
        const auto key = std::minmax(from, to);
        auto [found, added] = edges.try_emplace(key, 0);
        if (added) {
            const std::array<double, 3> along = minus(corners[key.second], corners[key.first]);
            const double length = std::sqrt(dot(along, along));
            const int direction =
                entity("DIRECTION(''," + triple({along[0] / length, along[1] / length, along[2] / length}) + ")");
            const int vector = entity("VECTOR(''," + refs({direction}) + "," + number(length) + ")");
            const int start = entity("CARTESIAN_POINT(''," + triple(corners[key.first]) + ")");
            const int line = entity("LINE(''," + refs({start, vector}) + ")");
            found->second =
                entity("EDGE_CURVE(''," + refs({vertices[key.first], vertices[key.second], line}) + ",.T.)");
        }
        return entity("ORIENTED_EDGE('',*,*," + refs({found->second}) + (from < to ? ",.T.)" : ",.F.)"));
    };
    std::vector<int> faces;
    for (unsigned axis = 0; axis < 3; ++axis) {
        for (const unsigned side : {0U, 1U}) {
            // The corners of the side in turn, anticlockwise seen from outside.
            const unsigned a = 1U << ((axis + 1) % 3), b = 1U << ((axis + 2) % 3), base = side << axis;
            std::vector<unsigned> loop = {base, base | a, base | a | b, base | b};
            std::array<double, 3> outward{};
            outward[axis] = side == 1 ? 1 : -1;
            if (dot(cross(minus(corners[loop[1]], corners[loop[0]]), minus(corners[loop[2]], corners[loop[1]])),
                    outward) < 0) {
                std::reverse(loop.begin(), loop.end());
            }
            std::vector<int> oriented;
            for (std::size_t i = 0; i < 4; ++i) oriented.push_back(edge(loop[i], loop[(i + 1) % 4]));
            const int bound =
                entity("FACE_OUTER_BOUND(''," + refs({entity("EDGE_LOOP('',(" + refs(oriented) + "))")}) + ",.T.)");
            std::array<double, 3> x{};
            x[(axis + 1) % 3] = 1;
            const int plane = entity("PLANE(''," + refs({frame(corners[base], outward, x)}) + ")");
            faces.push_back(entity("ADVANCED_FACE('',(" + refs({bound}) + ")," + refs({plane}) + ",.T.)"));
        }
    }
    const int solid =
        entity("MANIFOLD_SOLID_BREP(''," + refs({entity("CLOSED_SHELL('',(" + refs(faces) + "))")}) + ")");
    if (colour) {
        const int rgb = entity("COLOUR_RGB(''," + triple(*colour).substr(1, std::string::npos));
        const int fill =
            entity("FILL_AREA_STYLE('',(" + refs({entity("FILL_AREA_STYLE_COLOUR(''," + refs({rgb}) + ")")}) + "))");
        const int side =
            entity("SURFACE_SIDE_STYLE('',(" + refs({entity("SURFACE_STYLE_FILL_AREA(" + refs({fill}) + ")")}) + "))");
        const int usage = entity("SURFACE_STYLE_USAGE(.BOTH.," + refs({side}) + ")");
        const int assignment = entity("PRESENTATION_STYLE_ASSIGNMENT((" + refs({usage}) + "))");
        styles_.push_back(entity("STYLED_ITEM('color',(" + refs({assignment}) + ")," + refs({solid}) + ")"));
    }
    return product(name, "ADVANCED_BREP_SHAPE_REPRESENTATION", {solid});
}

int StepAssemblyFile::assembly(std::string_view name) {
    return product(name, "SHAPE_REPRESENTATION", {});
}

void StepAssemblyFile::add(int assembly, int product, std::array<double, 3> origin, std::array<double, 3> z,
                           std::array<double, 3> x, std::array<std::string_view, 3> name_id_description) {
    Product& whole = products_[static_cast<std::size_t>(assembly)];
    const Product& part = products_[static_cast<std::size_t>(product)];
    const int placed = frame(origin, z, x);
    whole.items.push_back(placed);
    const auto [name, id, description] = name_id_description;
    const int occurrence = entity("NEXT_ASSEMBLY_USAGE_OCCURRENCE(" + quoted(id) + "," + quoted(name) + "," +
                                  quoted(description) + "," + refs({whole.definition, part.definition}) + ",$)");
    const int shape = entity("PRODUCT_DEFINITION_SHAPE('',''," + refs({occurrence}) + ")");
    const int transformation = entity("ITEM_DEFINED_TRANSFORMATION('',''," + refs({part.items.front(), placed}) + ")");
    const int relation =
        entity("( REPRESENTATION_RELATIONSHIP('',''," + refs({part.representation, whole.representation}) +
               ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + refs({transformation}) +
               ") SHAPE_REPRESENTATION_RELATIONSHIP() )");
    entity("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + refs({relation, shape}) + ")");
}

std::string StepAssemblyFile::text() const {
    std::map<int, std::string> entities = entities_;
    for (const Product& product : products_) {
        entities[product.representation] =
            product.kind + "(''," + "(" + refs(product.items) + ")," + refs({context_}) + ")";
    }
    if (!styles_.empty()) {
        entities[next_] = "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(" + refs(styles_) + ")," +
                          refs({context_}) + ")";
    }
    std::string text{header};
    for (const auto& [number, entity] : entities) text += "#" + std::to_string(number) + " = " + entity + ";\n";
    return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

/*
 * Writes STEP files as text, in three ways: a fixed text with a product name filled in, numbered
 * entities put round a fixed solid, and a StepAssemblyFile that is filled call by call and written
 * out at the end. Entities refer to one another by number, so in the latter two the order in which
 * they are made decides what a reference means. The helper class appends its lines at once,
 * whereas StepAssemblyFile keeps its entities in a map, which lets it number a shape
 * representation early and write it last.
 */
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

// The file holds no solid, just an open polyline in millimetres from (0,0,0) over (100,0,0) to
// (100,50,0), beside the frame of the shape.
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
    // The whole word is searched for, since a lone dollar sign is STEP's mark for an unset value
    // and occurs in the units. The name lands between quotes in #7, so an apostrophe in it would
    // have to come doubled.
    return oli::sd_string_replace(text, "$NAME", product_name);
}

namespace {

// Seventeen significant digits are enough to read the same double back. STEP wants a decimal point
// in a real, and the stream leaves it off whole numbers, so 100 becomes "100." while 0.5 stays as
// it is.
std::string number(double value) {
    std::ostringstream text;
    text << std::setprecision(17) << value;
    std::string result = text.str();
    return result.find_first_of(".e") == std::string::npos ? result + "." : result;
}

// Joins without brackets, so that it serves both for a list and for arguments in a row: {17, 18}
// gives "#17,#18", and no entities give an empty text.
std::string refs(const std::vector<int>& entities) {
    std::string text;
    for (const int entity : entities) text += (text.empty() ? "#" : ",#") + std::to_string(entity);
    return text;
}

// The brackets are part of the result: {1, 0, 0.5} gives "(1.,0.,0.5)". The colour in block()
// relies on the opening one being the first character.
std::string triple(std::array<double, 3> p) {
    return "(" + number(p[0]) + "," + number(p[1]) + "," + number(p[2]) + ")";
}

// The text goes in as it stands, so a caller with an apostrophe in it has to double it first.
std::string quoted(std::string_view text) {
    return "'" + std::string{text} + "'";
}

std::array<double, 3> minus(std::array<double, 3> a, std::array<double, 3> b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot(std::array<double, 3> a, std::array<double, 3> b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Right-handed, so x cross y gives z. block() reads from the sign which way round a loop of
// corners runs.
std::array<double, 3> cross(std::array<double, 3> a, std::array<double, 3> b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

namespace {

/// Entities 11 to 117 of each cylinder assembly: the cylinder's frame, its solid and its context.
constexpr std::string_view cylinder = R"(#11 = AXIS2_PLACEMENT_3D('',#12,#13,#14);
#12 = CARTESIAN_POINT('',(0.,0.,0.));
#13 = DIRECTION('',(0.,0.,1.));
#14 = DIRECTION('',(1.,0.,-0.));
#15 = MANIFOLD_SOLID_BREP('',#16);
#16 = CLOSED_SHELL('',(#17,#105,#109));
#17 = ADVANCED_FACE('',(#18),#31,.T.);
#18 = FACE_BOUND('',#19,.T.);
#19 = EDGE_LOOP('',(#20,#54,#77,#104));
#20 = ORIENTED_EDGE('',*,*,#21,.F.);
#21 = EDGE_CURVE('',#22,#22,#24,.T.);
#22 = VERTEX_POINT('',#23);
#23 = CARTESIAN_POINT('',(0.5,6.071067811865,3.078427124746));
#24 = SURFACE_CURVE('',#25,(#30,#42),.PCURVE_S1.);
#25 = CIRCLE('',#26,3.);
#26 = AXIS2_PLACEMENT_3D('',#27,#28,#29);
#27 = CARTESIAN_POINT('',(0.5,3.949747468306,5.199747468306));
#28 = DIRECTION('',(0.,0.707106781187,0.707106781187));
#29 = DIRECTION('',(0.,0.707106781187,-0.707106781187));
#30 = PCURVE('',#31,#36);
#31 = CYLINDRICAL_SURFACE('',#32,3.);
#32 = AXIS2_PLACEMENT_3D('',#33,#34,#35);
#33 = CARTESIAN_POINT('',(0.5,-1.,0.25));
#34 = DIRECTION('',(0.,0.707106781187,0.707106781187));
#35 = DIRECTION('',(0.,0.707106781187,-0.707106781187));
#36 = DEFINITIONAL_REPRESENTATION('',(#37),#41);
#37 = LINE('',#38,#39);
#38 = CARTESIAN_POINT('',(0.,7.));
#39 = VECTOR('',#40,1.);
#40 = DIRECTION('',(1.,0.));
#41 = ( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() REPRESENTATION_CONTEXT('2D SPACE','' ) );
#42 = PCURVE('',#43,#48);
#43 = PLANE('',#44);
#44 = AXIS2_PLACEMENT_3D('',#45,#46,#47);
#45 = CARTESIAN_POINT('',(0.5,3.949747468306,5.199747468306));
#46 = DIRECTION('',(0.,0.707106781187,0.707106781187));
#47 = DIRECTION('',(0.,0.707106781187,-0.707106781187));
#48 = DEFINITIONAL_REPRESENTATION('',(#49),#53);
#49 = CIRCLE('',#50,3.);
#50 = AXIS2_PLACEMENT_2D('',#51,#52);
#51 = CARTESIAN_POINT('',(0.,0.));
#52 = DIRECTION('',(1.,0.));
#53 = ( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() REPRESENTATION_CONTEXT('2D SPACE','' ) );
#54 = ORIENTED_EDGE('',*,*,#55,.F.);
#55 = EDGE_CURVE('',#56,#22,#58,.T.);
#56 = VERTEX_POINT('',#57);
#57 = CARTESIAN_POINT('',(0.5,1.12132034356,-1.87132034356));
#58 = SEAM_CURVE('',#59,(#63,#70),.PCURVE_S1.);
#59 = LINE('',#60,#61);
#60 = CARTESIAN_POINT('',(0.5,1.12132034356,-1.87132034356));
#61 = VECTOR('',#62,1.);
#62 = DIRECTION('',(0.,0.707106781187,0.707106781187));
#63 = PCURVE('',#31,#64);
#64 = DEFINITIONAL_REPRESENTATION('',(#65),#69);
#65 = LINE('',#66,#67);
#66 = CARTESIAN_POINT('',(6.28318530718,-0.));
#67 = VECTOR('',#68,1.);
#68 = DIRECTION('',(0.,1.));
#69 = ( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() REPRESENTATION_CONTEXT('2D SPACE','' ) );
#70 = PCURVE('',#31,#71);
#71 = DEFINITIONAL_REPRESENTATION('',(#72),#76);
#72 = LINE('',#73,#74);
#73 = CARTESIAN_POINT('',(0.,-0.));
#74 = VECTOR('',#75,1.);
#75 = DIRECTION('',(0.,1.));
#76 = ( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() REPRESENTATION_CONTEXT('2D SPACE','' ) );
#77 = ORIENTED_EDGE('',*,*,#78,.T.);
#78 = EDGE_CURVE('',#56,#56,#79,.T.);
#79 = SURFACE_CURVE('',#80,(#85,#92),.PCURVE_S1.);
#80 = CIRCLE('',#81,3.);
#81 = AXIS2_PLACEMENT_3D('',#82,#83,#84);
#82 = CARTESIAN_POINT('',(0.5,-1.,0.25));
#83 = DIRECTION('',(0.,0.707106781187,0.707106781187));
#84 = DIRECTION('',(0.,0.707106781187,-0.707106781187));
#85 = PCURVE('',#31,#86);
#86 = DEFINITIONAL_REPRESENTATION('',(#87),#91);
#87 = LINE('',#88,#89);
#88 = CARTESIAN_POINT('',(0.,0.));
#89 = VECTOR('',#90,1.);
#90 = DIRECTION('',(1.,0.));
#91 = ( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() REPRESENTATION_CONTEXT('2D SPACE','' ) );
#92 = PCURVE('',#93,#98);
#93 = PLANE('',#94);
#94 = AXIS2_PLACEMENT_3D('',#95,#96,#97);
#95 = CARTESIAN_POINT('',(0.5,-1.,0.25));
#96 = DIRECTION('',(0.,0.707106781187,0.707106781187));
#97 = DIRECTION('',(0.,0.707106781187,-0.707106781187));
#98 = DEFINITIONAL_REPRESENTATION('',(#99),#103);
#99 = CIRCLE('',#100,3.);
#100 = AXIS2_PLACEMENT_2D('',#101,#102);
#101 = CARTESIAN_POINT('',(0.,0.));
#102 = DIRECTION('',(1.,0.));
#103 = ( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() REPRESENTATION_CONTEXT('2D SPACE','' ) );
#104 = ORIENTED_EDGE('',*,*,#55,.T.);
#105 = ADVANCED_FACE('',(#106),#43,.T.);
#106 = FACE_BOUND('',#107,.T.);
#107 = EDGE_LOOP('',(#108));
#108 = ORIENTED_EDGE('',*,*,#21,.T.);
#109 = ADVANCED_FACE('',(#110),#93,.F.);
#110 = FACE_BOUND('',#111,.T.);
#111 = EDGE_LOOP('',(#112));
#112 = ORIENTED_EDGE('',*,*,#78,.F.);
#113 = ( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#117)) GLOBAL_UNIT_ASSIGNED_CONTEXT ((#114,#115,#116)) REPRESENTATION_CONTEXT('Context #1', '3D Context with UNIT and UNCERTAINTY') );
#114 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );
#115 = ( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );
#116 = ( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() );
#117 = UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#114, 'distance_accuracy_value','confusion accuracy');
)";

/// Entities from `first` on, numbered in turn.
class Entities {
public:
    // The first number must lie above those already used in the text that these entities will
    // follow.
    explicit Entities(int first) : next_{first} {}
    // The number returned is the one just written, which is how later entities refer to this one.
    int add(std::string_view text) {
        text_ += "#" + std::to_string(next_) + " = " + std::string{text} + ";\n";
        return next_++;
    }
    // Takes four numbers in a row and returns the last, so a frame begun at 135 is #138. The sums
    // in cylinder_assembly_step count on both.
    int frame(std::string_view origin, std::string_view x = "1.0,0.0,0.0") {
        const int point = add("CARTESIAN_POINT('',(" + std::string{origin} + "))");
        add("DIRECTION('',(0.0,0.0,1.0))");
        add("DIRECTION('',(" + std::string{x} + "))");
        return add("AXIS2_PLACEMENT_3D(''," + refs({point, point + 1, point + 2}) + ")");
    }
    /// A product's definition, after its product, category and formation.
    int product(std::string_view id, std::string_view name) {
        // The #3 here and the #4 below are the product context and the definition context that
        // cylinder_assembly_step writes at the start of its text, so a product made here fits only
        // that file.
        const int product = add("PRODUCT('" + std::string{id} + "','" + std::string{name} + "','',(#3))");
        add("PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(#" + std::to_string(product) + "))");
        add("PRODUCT_DEFINITION_FORMATION('',''," + refs({product}) + ")");
        // The formation is two after the product, behind the category. With the product at 119 the
        // formation is 121 and the definition, which is returned, is 122.
        return add("PRODUCT_DEFINITION('design',''," + refs({product + 2}) + ",#4)");
    }
    /// A context in millimetres.
    int context() {
        // The other units and the uncertainty follow directly, so they are reached as length + 1
        // to length + 3. An entity put between them would shift these references.
        const int length = add("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )");
        add("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
        add("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
        add("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," + refs({length}) +
            ",'distance_accuracy_value','confusion accuracy')");
        return add("( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#" +
                   std::to_string(length + 3) + ")) GLOBAL_UNIT_ASSIGNED_CONTEXT((" +
                   refs({length, length + 1, length + 2}) +
                   ")) REPRESENTATION_CONTEXT('Context #1','3D Context with UNIT and UNCERTAINTY') )");
    }
    // The number that the next add() will take, for working out references to entities not yet
    // written.
    int next() const { return next_; }
    const std::string& text() const { return text_; }

private:
    int next_;
    std::string text_;
};

/// A point on the x axis, in the file's way of writing it.
std::string on_x(int value) {
    // The fraction is written out because the value is whole: 1000 gives "1000.0,0.0,0.0".
    return std::to_string(value) + ".0,0.0,0.0";
}

}  // namespace

// Builds an assembly "top" with the given count of instances of one cylinder. The text up to #117
// has fixed numbers, and all after it is numbered by Entities. Some lines name entities that come
// later, so their numbers are worked out beforehand; adding or removing an entity on the way means
// redoing those sums.
std::string cylinder_assembly_step(CylinderAssembly kind, int count) {
    using enum CylinderAssembly;
    const bool mapped = kind == mapped_into_its_product;
    const bool two_frames = kind == from_a_frame_off_its_origin;
    // An instance takes nine entities, and four more for a frame in the cylinder.
    const int size = two_frames ? 13 : 9;
    std::string text{header};
    text +=
        "#1 = APPLICATION_CONTEXT('core data for automotive mechanical design processes');\n"
        "#2 = APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,#1);\n"
        "#3 = PRODUCT_CONTEXT('',#1,'mechanical');\n"
        "#4 = PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n";
    // When mapped, the cylinder's shape #10 gets no product of its own, and the numbers 5 to 9
    // stay unused. The product that maps it in is made further down.
    if (!mapped) {
        text +=
            "#5 = SHAPE_DEFINITION_REPRESENTATION(#6,#10);\n"
            "#6 = PRODUCT_DEFINITION_SHAPE('','',#7);\n"
            "#7 = PRODUCT_DEFINITION('design','',#8,#4);\n"
            "#8 = PRODUCT_DEFINITION_FORMATION('','',#9);\n"
            "#9 = PRODUCT('P-cyl','cyl','',(#3));\n";
    }
    std::vector<int> cylinder_items = {11, 15};
    // The frames that the instances start from belong to the cylinder's shape, yet they are made
    // long after #10 is written. The first instance begins at 135 and its first frame ends at 138;
    // the next is 13 further on, at 151. Mapped and two frames are different kinds, so the shift
    // in numbers that mapping brings does not matter here.
    for (int i = 0; two_frames && i < count; ++i) cylinder_items.push_back(138 + size * i);
    text += "#10 = ADVANCED_BREP_SHAPE_REPRESENTATION('',(" + refs(cylinder_items) + "),#113);\n";
    text += cylinder;
    // Continues after the cylinder's last entity, #117. The mapped kind skips 118, where the
    // others put the category of the cylinder's product #9.
    Entities entities{mapped ? 119 : 118};
    if (!mapped) entities.add("PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(#9))");
    // What the instances refer to: the definition, shape and frame of the product placed. These
    // are the cylinder's own, and the mapped kind replaces all three.
    int member = 7;
    int member_shape = 10;
    int member_frame = 11;
    int context = 0;
    // Puts a product between the assembly and the cylinder. Its shape holds no solid itself, only
    // its frame and a mapped item that brings in #10.
    if (mapped) {
        context = entities.context();
        member_frame = entities.frame("0.0,0.0,0.0");
        member = entities.product("P-mapped", "mapped");
        const int shape = entities.add("PRODUCT_DEFINITION_SHAPE('',''," + refs({member}) + ")");
        // Mapping takes the cylinder's frame #11 onto this one, so the cylinder sits 100 along x
        // within the product, on top of where each instance puts the product.
        const int target = entities.frame("100.0,0.0,0.0");
        const int map = entities.add("REPRESENTATION_MAP(#11,#10)");
        const int item = entities.add("MAPPED_ITEM(''," + refs({map, target}) + ")");
        member_shape =
            entities.add("SHAPE_REPRESENTATION('',(" + refs({member_frame, item}) + ")," + refs({context}) + ")");
        entities.add("SHAPE_DEFINITION_REPRESENTATION(" + refs({shape, member_shape}) + ")");
    }
    const int top = entities.product("T-id", "top");
    const int top_shape = entities.add("PRODUCT_DEFINITION_SHAPE('',''," + refs({top}) + ")");
    // The mapped kind has made its context already, for the product's shape, and the assembly
    // shares it.
    if (!mapped) context = entities.context();
    std::vector<int> top_items = {entities.frame("0.0,0.0,0.0")};
    // Two entities come before the instances: the assembly's shape, which lists their frames, and
    // the link to its definition. Unless mapped, the next number is 133, so the first instance
    // begins at 135.
    const int first = entities.next() + 2;
    // Picks the frame in the assembly out of each instance's entities. It is the first frame,
    // ending at +3, or the second, ending at +7, when one in the cylinder comes before it: 138 or
    // 142 for the first instance.
    for (int i = 0; i < count; ++i) top_items.push_back(first + size * i + (two_frames ? 7 : 3));
    const int assembly = entities.add("SHAPE_REPRESENTATION('',(" + refs(top_items) + ")," + refs({context}) + ")");
    entities.add("SHAPE_DEFINITION_REPRESENTATION(" + refs({top_shape, assembly}) + ")");
    for (int i = 0; i < count; ++i) {
        // With two frames, the one at x = 10 in the cylinder is laid on the one in the assembly,
        // whose x axis points along y. The cylinder's own origin, 10 behind its frame, so comes to
        // (1000 * i, -10, 0).
        const int from = two_frames ? entities.frame("10.0,0.0,0.0") : member_frame;
        const int onto = kind == with_a_twin_product ? entities.frame(on_x(10 * i))
                         : two_frames                ? entities.frame(on_x(1000 * i), "0.0,1.0,0.0")
                                                     : entities.frame(on_x(1000 * i));
        // The assembly comes first and the part second. The id counts from 1 and the name from 0,
        // so the first instance is 'NAUO1' with the name 'i0'.
        const int occurrence = entities.add("NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO" + std::to_string(i + 1) + "','i" +
                                            std::to_string(i) + "',''," + refs({top, member}) + ",$)");
        const int shape =
            entities.add("PRODUCT_DEFINITION_SHAPE('Placement','Placement of an item'," + refs({occurrence}) + ")");
        const int transformation = entities.add("ITEM_DEFINED_TRANSFORMATION('',''," + refs({from, onto}) + ")");
        // The part's shape is named before the assembly's, in the same order as the two frames of
        // the transformation.
        const int relation = entities.add("( REPRESENTATION_RELATIONSHIP('',''," + refs({member_shape, assembly}) +
                                          ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" +
                                          refs({transformation}) + ") SHAPE_REPRESENTATION_RELATIONSHIP() )");
        // Ties the placement to the occurrence, which by itself says only that the part is used in
        // the assembly and not where.
        entities.add("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + refs({relation, shape}) + ")");
    }
    // A second product that shares the shape #10 with the cylinder. It is not placed in the
    // assembly: no occurrence refers to it.
    if (kind == with_a_twin_product) {
        const int twin = entities.product("P-twin", "twin");
        const int shape = entities.add("PRODUCT_DEFINITION_SHAPE('',''," + refs({twin}) + ")");
        entities.add("SHAPE_DEFINITION_REPRESENTATION(" + refs({shape}) + ",#10)");
    }
    return text + entities.text() + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// Makes what all products of the file share. The prefix goes into the length unit as it is written
// in STEP, such as .MILLI. with its dots, or a dollar sign for plain metres.
StepAssemblyFile::StepAssemblyFile(std::string_view length_prefix) {
    const std::string application =
        "#" + std::to_string(entity("APPLICATION_CONTEXT('core data for automotive mechanical design processes')"));
    entity("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," + application + ")");
    product_context_ = entity("PRODUCT_CONTEXT(''," + application + ",'mechanical')");
    definition_context_ = entity("PRODUCT_DEFINITION_CONTEXT('part definition'," + application + ",'design')");
    const int length = entity("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(" + std::string{length_prefix} + ",.METRE.) )");
    const int angle = entity("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
    const int solid_angle = entity("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
    // The uncertainty is measured in the file's length unit, so its actual size changes with the
    // prefix.
    const int uncertainty = entity("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#" + std::to_string(length) +
                                   ",'distance_accuracy_value','')");
    context_ = entity("( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#" +
                      std::to_string(uncertainty) + ")) GLOBAL_UNIT_ASSIGNED_CONTEXT((" +
                      refs({length, angle, solid_angle}) + ")) REPRESENTATION_CONTEXT('','') )");
}

// The number is taken only here, after the text has been built. Entities made while building the
// text, as in nested calls, therefore get lower numbers than the one that refers to them.
int StepAssemblyFile::entity(std::string text) {
    entities_[next_] = std::move(text);
    return next_++;
}

// The z direction goes before the x direction, as in AXIS2_PLACEMENT_3D itself. Each call makes
// four new entities, even for a frame that is there already.
int StepAssemblyFile::frame(std::array<double, 3> origin, std::array<double, 3> z, std::array<double, 3> x) {
    const int at = entity("CARTESIAN_POINT(''," + triple(origin) + ")");
    const int normal = entity("DIRECTION(''," + triple(z) + ")");
    const int along = entity("DIRECTION(''," + triple(x) + ")");
    return entity("AXIS2_PLACEMENT_3D(''," + refs({at, normal, along}) + ")");
}

// Returns the product's index in products_, which add() and map() take, and not an entity number.
int StepAssemblyFile::product(std::string_view name, std::string_view representation_kind, std::vector<int> items) {
    const int product =
        entity("PRODUCT(" + quoted(name) + "," + quoted(name) + ",'',(#" + std::to_string(product_context_) + "))");
    const int formation = entity("PRODUCT_DEFINITION_FORMATION('',''," + refs({product}) + ")");
    const int definition = entity("PRODUCT_DEFINITION('design',''," + refs({formation, definition_context_}) + ")");
    const int shape = entity("PRODUCT_DEFINITION_SHAPE('',''," + refs({definition}) + ")");
    // The product's own frame stays the first of its items. add() and map() take it from there as
    // the frame to place the product by.
    items.insert(items.begin(), frame({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
    // Only reserves the number. The items can still grow as parts are added, so text() writes this
    // entity when they are complete.
    const int representation = next_++;
    entity("SHAPE_DEFINITION_REPRESENTATION(" + refs({shape, representation}) + ")");
    products_.push_back({.definition = definition,
                         .representation = representation,
                         .kind = std::string{representation_kind},
                         .items = std::move(items)});
    return static_cast<int>(products_.size()) - 1;
}

// Makes a box from the origin to the given size as a closed shell of six faces that share eight
// vertices and twelve edges. Each size must be above zero: a zero would divide by an edge length
// of 0, and a negative one would turn the outward directions inward.
int StepAssemblyFile::block(std::string_view name, std::array<double, 3> size,
                            std::optional<std::array<double, 3>> colour) {
    std::vector<std::array<double, 3>> corners;
    std::vector<int> vertices;
    // The bits of a corner's number say on which axes it is at the far side: 1 for x, 2 for y and
    // 4 for z. Corner 5 is (size x, 0, size z).
    for (unsigned corner = 0; corner < 8; ++corner) {
        corners.push_back(
            {(corner & 1U) != 0 ? size[0] : 0, (corner & 2U) != 0 ? size[1] : 0, (corner & 4U) != 0 ? size[2] : 0});
        vertices.push_back(
            entity("VERTEX_POINT(''," + refs({entity("CARTESIAN_POINT(''," + triple(corners.back()) + ")")}) + ")"));
    }
    std::map<std::pair<unsigned, unsigned>, int> edges;
    // Two faces meet at each edge and go along it in opposite directions. The curve is made at the
    // first use, always from the lower corner to the higher, and found again at the second; only
    // the oriented edge is new each time.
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
        // The flag tells whether the face goes along the curve or against it: from 1 to 3 gives
        // .T., from 3 to 1 gives .F. for the same curve.
        return entity("ORIENTED_EDGE('',*,*," + refs({found->second}) + (from < to ? ",.T.)" : ",.F.)"));
    };
    std::vector<int> faces;
    for (unsigned axis = 0; axis < 3; ++axis) {
        for (const unsigned side : {0U, 1U}) {
            // The corners of the side in turn, anticlockwise seen from outside.
            const unsigned a = 1U << ((axis + 1) % 3), b = 1U << ((axis + 2) % 3), base = side << axis;
            // Goes round the side along the other two axes. For x at the far side, a is 2 and b is
            // 4, which gives the corners 1, 3, 7 and 5.
            std::vector<unsigned> loop = {base, base | a, base | a | b, base | b};
            std::array<double, 3> outward{};
            outward[axis] = side == 1 ? 1 : -1;
            // The turn at the second corner shows which way the loop runs. Corners 1, 3, 7 turn
            // about +x, which is outward there, and stay; at the near side 0, 2, 6 turn about +x
            // too, but outward is -x, so that loop is reversed.
            if (dot(cross(minus(corners[loop[1]], corners[loop[0]]), minus(corners[loop[2]], corners[loop[1]])),
                    outward) < 0) {
                std::reverse(loop.begin(), loop.end());
            }
            std::vector<int> oriented;
            for (std::size_t i = 0; i < 4; ++i) oriented.push_back(edge(loop[i], loop[(i + 1) % 4]));
            const int bound =
                entity("FACE_OUTER_BOUND(''," + refs({entity("EDGE_LOOP('',(" + refs(oriented) + "))")}) + ",.T.)");
            // The plane's x direction is the next axis in turn, which is always at right angles to
            // the normal. Since the normal points outward, the face can have the same sense as its
            // plane.
            std::array<double, 3> x{};
            x[(axis + 1) % 3] = 1;
            const int plane = entity("PLANE(''," + refs({frame(corners[base], outward, x)}) + ")");
            faces.push_back(entity("ADVANCED_FACE('',(" + refs({bound}) + ")," + refs({plane}) + ",.T.)"));
        }
    }
    const int solid =
        entity("MANIFOLD_SOLID_BREP(''," + refs({entity("CLOSED_SHELL('',(" + refs(faces) + "))")}) + ")");
    // Without a colour the solid gets no style at all. With one, a chain of style entities leads
    // from the colour to the solid, and its last link is kept in styles_ for text() to list.
    if (colour) {
        // Dropping the opening bracket of the triple makes its numbers the further arguments, and
        // its closing bracket ends the entity: "(1.,0.,0.)" becomes "1.,0.,0.)".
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

// Starts with nothing but its own frame; add() and map() put the parts in.
int StepAssemblyFile::assembly(std::string_view name) {
    return product(name, "SHAPE_REPRESENTATION", {});
}

// Places a product in an assembly by laying a frame of the product on a frame of the assembly.
// Both numbers are indices that block() or assembly() returned, and they are not checked. An
// assembly can be placed in another in the same way.
void StepAssemblyFile::add(int assembly, int product, std::array<double, 3> origin, std::array<double, 3> z,
                           std::array<double, 3> x, std::array<std::string_view, 3> name_id_description,
                           std::optional<std::array<double, 3>> from, bool swapped) {
    // These references hold throughout, since nothing below adds to products_; frame() and
    // entity() touch the entities alone.
    Product& whole = products_[static_cast<std::size_t>(assembly)];
    Product& part = products_[static_cast<std::size_t>(product)];
    const int placed = frame(origin, z, x);
    // The extra frame has to be among the part's own items, because the transformation refers to
    // it there. Each call with one adds another, also when the point is the same.
    if (from) part.items.push_back(frame(*from, {0, 0, 1}, {1, 0, 0}));
    whole.items.push_back(placed);
    const auto [name, id, description] = name_id_description;
    // The id comes before the name in the entity, though the name is the first in the array.
    const int occurrence = entity("NEXT_ASSEMBLY_USAGE_OCCURRENCE(" + quoted(id) + "," + quoted(name) + "," +
                                  quoted(description) + "," + refs({whole.definition, part.definition}) + ",$)");
    const int shape = entity("PRODUCT_DEFINITION_SHAPE('',''," + refs({occurrence}) + ")");
    const int own = from ? part.items.back() : part.items.front();
    // Swapping turns round only the two frames. The relation below still names the part's shape
    // first, so which frame belongs to which shape then shows only from the items that each shape
    // lists.
    const int transformation =
        entity("ITEM_DEFINED_TRANSFORMATION('',''," + (swapped ? refs({placed, own}) : refs({own, placed})) + ")");
    const int relation =
        entity("( REPRESENTATION_RELATIONSHIP('',''," + refs({part.representation, whole.representation}) +
               ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + refs({transformation}) +
               ") SHAPE_REPRESENTATION_RELATIONSHIP() )");
    entity("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + refs({relation, shape}) + ")");
}

// Places a product by a mapped item among the assembly's own items, in place of a transformation
// between two shapes. The product's own frame is laid on the frame given here.
void StepAssemblyFile::map(int assembly, int product, std::array<double, 3> origin, std::array<double, 3> z,
                           std::array<double, 3> x, bool with_occurrence) {
    Product& whole = products_[static_cast<std::size_t>(assembly)];
    const Product& part = products_[static_cast<std::size_t>(product)];
    const int source = entity("REPRESENTATION_MAP(" + refs({part.items.front(), part.representation}) + ")");
    whole.items.push_back(entity("MAPPED_ITEM(''," + refs({source, frame(origin, z, x)}) + ")"));
    // Without an occurrence the assembly's shape contains the part's geometry, but nothing says
    // that the one product is used in the other.
    if (!with_occurrence) return;
    const int occurrence =
        entity("NEXT_ASSEMBLY_USAGE_OCCURRENCE('','',''," + refs({whole.definition, part.definition}) + ",$)");
    const int shape = entity("PRODUCT_DEFINITION_SHAPE('',''," + refs({occurrence}) + ")");
    // This relation carries no transformation, so the mapped item alone says where the part is.
    const int relation =
        entity("SHAPE_REPRESENTATION_RELATIONSHIP('',''," + refs({part.representation, whole.representation}) + ")");
    entity("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + refs({relation, shape}) + ")");
}

// Works on a copy, so the file can be written, filled further and written again.
std::string StepAssemblyFile::text() const {
    std::map<int, std::string> entities = entities_;
    for (const Product& product : products_) {
        // Fills the numbers that product() reserved, now that the items are known.
        entities[product.representation] =
            product.kind + "(''," + "(" + refs(product.items) + ")," + refs({context_}) + ")";
    }
    // Takes the next free number without using it up, which is enough since the entity exists only
    // in the copy. A file without colours leaves it out rather than have an empty list.
    if (!styles_.empty()) {
        entities[next_] = "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(" + refs(styles_) + ")," +
                          refs({context_}) + ")";
    }
    std::string text{header};
    // The map goes through its numbers in rising order, so the shapes filled in above appear at
    // their reserved places.
    for (const auto& [number, entity] : entities) text += "#" + std::to_string(number) + " = " + entity + ";\n";
    return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

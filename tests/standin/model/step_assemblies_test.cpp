#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "host/strings.hpp"
#include "standin/system/files.hpp"
#include "tests/support/model.hpp"
#include "tests/support/step_files.hpp"
#include "tests/support/story.hpp"

// Assemblies from other programs, each read with 31 instances, which the kernel's transfer reads whole, and with many,
// where the host reads the structure itself, and compared with where their writers meant each instance to be. The files
// given with 31 and 32 instances both go to the kernel's transfer.
namespace {

class StepAssemblies : public Story {
protected:
    /// Loads the text as a file of that name into an empty model.
    void load_alone(const std::string& name, const std::string& text) {
        type(R"((mapc 'delete-object (children "/")) (load-package ")" + write(name, text) + "\")");
    }
};

/// A placement as the model gives it: the origin, then the x, y and z axes.
using Placement = std::vector<double>;

Placement at(host::gpnt3d origin) {
    return {origin.x, origin.y, origin.z, 1, 0, 0, 0, 1, 0, 0, 0, 1};
}

/// Turned a quarter about z.
Placement turned_at(host::gpnt3d origin) {
    return {origin.x, origin.y, origin.z, 0, 1, 0, -1, 0, 0, 0, 0, 1};
}

std::vector<double> box(host::gpnt3d low, host::gpnt3d high) {
    return {low.x, low.y, low.z, high.x, high.y, high.z};
}

void expect_instances(const std::vector<Instance>& read, const std::vector<Instance>& meant) {
    ASSERT_EQ(read.size(), meant.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(meant[i].path);
        EXPECT_EQ(read[i].path, meant[i].path);
        EXPECT_THAT(read[i].placement, Pointwise(DoubleNear(1e-9), meant[i].placement));
        EXPECT_THAT(read[i].box, Pointwise(DoubleNear(1e-9), meant[i].box));
    }
}

/// A name as the host makes it unique among its siblings.
class Names {
public:
    std::string operator()(const std::string& name) {
        const int taken = taken_[name]++;
        return taken == 0 ? name : name + "." + std::to_string(taken);
    }

private:
    std::map<std::string, int> taken_;
};

// The cylinder of the files here, in its own frame.
constexpr host::gpnt3d cylinder_low{-2.5, -3.1213203435596424, -1.8713203435600003};
constexpr host::gpnt3d cylinder_high{3.5, 6.0710678118656425, 7.3210678118656425};

/// Instance i of the cylinder, "/top/i<i>", at x along the x axis, or turned a quarter about z there.
Instance cylinder_at(int i, double x, bool turned) {
    const std::string path = "/top/i" + std::to_string(i);
    if (!turned) {
        return {path, at({x, 0, 0}),
                box({x + cylinder_low.x, cylinder_low.y, cylinder_low.z},
                    {x + cylinder_high.x, cylinder_high.y, cylinder_high.z})};
    }
    return {path, turned_at({x, 0, 0}),
            box({x - cylinder_high.y, cylinder_low.x, cylinder_low.z},
                {x - cylinder_low.y, cylinder_high.x, cylinder_high.z})};
}

TEST_F(StepAssemblies, FilesFromElsewhereLoadAsTheirWritersMeant) {
    const struct {
        const char* file;
        std::function<Instance(int)> instance;
        int count;
    } files[] = {
        // The first instance's frames are written the other way round: the assembly's, then the cylinder's.
        {"swapped_items_2.step", [](int i) { return cylinder_at(i, 100 + 1000.0 * i, true); }, 2},
        // From a frame at 10,0,0 in the cylinder onto one at 1000 i,0,0 turned a quarter: x = 1000 i - y, y = x - 10.
        {"item1_offset_31.step",
         [](int i) {
             Instance meant = cylinder_at(i, 1000.0 * i, true);
             meant.placement[1] = -10, meant.box[1] -= 10, meant.box[4] -= 10;
             return meant;
         },
         31},
        // The cylinder is its product's shape by a mapped item 100 mm along x, which places the instance there.
        {"mapped_item_part_31.step", [](int i) { return cylinder_at(i, 1000.0 * i + 100, false); }, 31},
        // Beside a second product of the same shape, that no assembly uses.
        {"twin_rep_31.step", [](int i) { return cylinder_at(i, 10.0 * i, false); }, 31},
    };
    for (const auto& [file, instance, count] : files) {
        for (const int more : {0, 1}) {
            if (count == 2 && more == 1) continue;
            std::string name = file;
            if (more == 1) name.replace(name.find("31"), 2, "32");
            SCOPED_TRACE(name);
            load_alone(name, standin::read_bytes(std::string{CONDUVA_SOURCE_DIR} +
                                                 "/tests/standin/model/step_assemblies/" + name));
            EXPECT_THAT(errors(), IsEmpty());
            std::vector<Instance> meant;
            for (int i = 0; i < count + more; ++i) meant.push_back(instance(i));
            EXPECT_THAT(children_of("/"), ElementsAre("/top"));
            expect_instances(instances_under("/top"), meant);
        }
    }
}

/// Blocks of 10 by 20 by 40, each turned a quarter about z at 100 i,0,0, every other one written with the assembly's
/// frame first. Placed from a frame at 5,0,0 of the block's own, when `from` says so.
std::string swapped_every_other(int count, bool from) {
    StepAssemblyFile file;
    const int block = file.block("block", {10, 20, 40});
    const int top = file.assembly("top");
    for (int i = 0; i < count; ++i) {
        file.add(top, block, {100.0 * i, 0, 0}, {0, 0, 1}, {0, 1, 0}, {},
                 from ? std::optional{std::array{5.0, 0.0, 0.0}} : std::nullopt, i % 2 == 1);
    }
    return file.text();
}

TEST_F(StepAssemblies, FramesWrittenInEitherOrderPlaceTheSame) {
    for (const bool from : {false, true}) {
        for (const int count : {31, many_instances}) {
            SCOPED_TRACE(std::to_string(count) + (from ? " from a frame of its own" : ""));
            load_alone("swapped.step", swapped_every_other(count, from));
            EXPECT_THAT(errors(), IsEmpty());
            std::vector<Instance> meant;
            Names names;
            for (int i = 0; i < count; ++i) {
                const double x = 100.0 * i;
                // The block's x runs along y, its y against x.
                meant.push_back({"/top/" + names("block"), turned_at({x, from ? -5.0 : 0.0, 0}),
                                 box({x - 20, from ? -5.0 : 0.0, 0}, {x, from ? 5.0 : 10.0, 40})});
            }
            expect_instances(instances_under("/top"), meant);
        }
    }
}

/// The same names written as other programs write them: as UTF-8, or in STEP's escapes of UTF-16.
const std::map<std::string, std::string> escaped = {
    {"Болт", R"(\X2\0411043E043B0442\X0\)"}, {"螺栓", R"(\X2\87BA6813\X0\)"}, {"Ωρα", R"(\X2\03A903C103B1\X0\)"},
    {"Гор", R"(\X2\0413043E0440\X0\)"},      {"中", R"(\X2\4E2D\X0\)"},       {"\u3000 ", R"(\X2\3000\X0\ )"},
};

/// An assembly "Болт" of bolts "螺栓" at 100 i,0,0, their occurrences named "Гор" in one field, "中" in another, or
/// only blanks beside their identifier, and a group "Ωρα" of one bolt at 0,500,0. Each product's identifier is another
/// than its name.
std::string bolts_in_any_script(int count, bool in_escapes) {
    StepAssemblyFile file;
    const int bolt = file.block("螺栓", {10, 20, 40});
    const int group = file.assembly("Ωρα");
    const int top = file.assembly("Болт");
    for (int i = 0; i < count - 1; ++i) {
        const std::string id = "X" + std::to_string(i);
        const std::array<std::array<std::string_view, 3>, 3> names = {
            {{"Гор", "P", ""}, {"ignored", "P", "中"}, {"\u3000 ", id, "\u3000 "}}};
        file.add(top, bolt, {100.0 * i, 0, 0}, {0, 0, 1}, {1, 0, 0}, names.at(static_cast<std::size_t>(i % 3)));
    }
    file.add(group, bolt, {0, 0, 0});
    file.add(top, group, {0, 500, 0});
    std::string text = file.text();
    for (const auto& [name, id] : {std::pair{"Болт", "T-1"}, {"螺栓", "P-1"}, {"Ωρα", "G-1"}}) {
        text = oli::sd_string_replace(text, "PRODUCT('" + std::string{name} + "'", "PRODUCT('" + std::string{id} + "'");
    }
    if (in_escapes) {
        for (const auto& [name, written] : escaped) text = oli::sd_string_replace(text, name, written);
    }
    return text;
}

TEST_F(StepAssemblies, NamesInAnyScriptAreNames) {
    for (const bool in_escapes : {false, true}) {
        for (const int count : {31, many_instances}) {
            SCOPED_TRACE(std::to_string(count) + (in_escapes ? " in escapes" : " in UTF-8"));
            load_alone("bolts.step", bolts_in_any_script(count, in_escapes));
            EXPECT_THAT(errors(), IsEmpty());
            EXPECT_THAT(children_of("/"), ElementsAre("/Болт"));
            std::vector<Instance> meant;
            Names names;
            for (int i = 0; i < count - 1; ++i) {
                const char* const named[] = {"Гор", "中", nullptr};
                const char* const name = named[i % 3];
                const double x = 100.0 * i;
                meant.push_back({"/Болт/" + names(name ? name : "X" + std::to_string(i)), at({x, 0, 0}),
                                 box({x, 0, 0}, {x + 10, 20, 40})});
            }
            meant.push_back({"/Болт/Ωρα", at({0, 500, 0}), box({0, 500, 0}, {10, 520, 40})});
            meant.push_back({"/Болт/Ωρα/螺栓", at({0, 500, 0}), box({0, 500, 0}, {10, 520, 40})});
            expect_instances(instances_under("/Болт"), meant);
        }
    }
}

/// The frame whose point is that one, as an error names it.
std::string frame_of_point(const std::string& step, const std::string& point) {
    std::istringstream lines{step};
    const std::regex definition{"^(#\\d+) = AXIS2_PLACEMENT_3D\\('',#" + point + ","};
    std::smatch entity;
    int number = 1;
    for (std::string line; std::getline(lines, line); ++number) {
        if (std::regex_search(line, entity, definition)) {
            return "the AXIS2_PLACEMENT_3D " + entity.str(1) + " on line " + std::to_string(number);
        }
    }
    return "no frame";
}

TEST_F(StepAssemblies, AFrameWhosePointIsInThePlaneIsNamed) {
    type(R"((make-box "/mine" 0,0,0 1,1,1))");
    for (const int count : {31, many_instances}) {
        SCOPED_TRACE(count);
        StepAssemblyFile file;
        const int block = file.block("block", {10, 20, 40});
        const int top = file.assembly("top");
        for (int i = 0; i < count; ++i) file.add(top, block, {100.0 * i, 0, 0});
        // The frame of the instance at 500,0,0.
        const std::string damaged = std::regex_replace(file.text(), std::regex{R"(\(500\.,0\.,0\.\))"}, "(500.,0.)");
        std::smatch point;
        ASSERT_TRUE(std::regex_search(damaged, point, std::regex{R"(#(\d+) = CARTESIAN_POINT\('',\(500\.,0\.\)\))"}));
        const std::string path = write("flat.step", damaged);
        type(R"((load-package "$DIR/flat.step"))");
        EXPECT_THAT(errors(), ElementsAre(EndsWith("Cannot load \"" + path + "\". It is damaged: " +
                                                   frame_of_point(damaged, point.str(1)) + " cannot be read.")));
        EXPECT_THAT(children_of("/"), ElementsAre("/mine"));
    }
}

/// Blocks of 10 by 20 by 40 placed by mapped items, each turned a quarter about z at 100 i,0,0; the last mapped item
/// without an occurrence, when `one_more` says so.
std::string mapped_blocks(int count, bool one_more) {
    StepAssemblyFile file;
    const int block = file.block("block", {10, 20, 40});
    const int top = file.assembly("top");
    for (int i = 0; i < count; ++i) file.map(top, block, {100.0 * i, 0, 0}, {0, 0, 1}, {0, 1, 0});
    if (one_more) file.map(top, block, {-100, 0, 0}, {0, 0, 1}, {0, 1, 0}, false);
    return file.text();
}

TEST_F(StepAssemblies, MembersPlacedByMappedItemsAreReadOnceWhereTheirItemsPlaceThem) {
    // The kernel's transfer took each block once for each mapped item and again for each occurrence.
    for (const int count : {31, many_instances}) {
        SCOPED_TRACE(count);
        load_alone("mapped.step", mapped_blocks(count, false));
        EXPECT_THAT(errors(), IsEmpty());
        std::vector<Instance> meant;
        Names names;
        for (int i = 0; i < count; ++i) {
            const double x = 100.0 * i;
            meant.push_back({"/top/" + names("block"), turned_at({x, 0, 0}), box({x - 20, 0, 0}, {x, 10, 40})});
        }
        expect_instances(instances_under("/top"), meant);
    }
}

TEST_F(StepAssemblies, MappedItemsThatAreNotOneToEachOccurrenceAreRefusedWithAWord) {
    type(R"((make-box "/mine" 0,0,0 1,1,1))");
    for (const int count : {31, many_instances}) {
        SCOPED_TRACE(count);
        const std::string path = write("mapped.step", mapped_blocks(count, true));
        type(R"((load-package "$DIR/mapped.step"))");
        EXPECT_THAT(errors(), ElementsAre(EndsWith("Cannot load \"" + path +
                                                   "\". It places members of its assembly \"top\" by mapped items "
                                                   "that are not one to each of their occurrences, which the host does "
                                                   "not read.")));
        EXPECT_THAT(children_of("/"), ElementsAre("/mine"));
    }
}

}  // namespace

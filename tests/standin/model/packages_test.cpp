#include <regex>

#include <sys/stat.h>

#include "host/attributes.hpp"
#include "host/objects.hpp"
#include "standin/model/edits.hpp"
#include "tests/support/model.hpp"
#include "tests/support/step_files.hpp"
#include "tests/support/story.hpp"

namespace {

using enum host::Attachment;

class Packages : public Story {
protected:
    Packages() {
        type(R"((make-assembly "/Ventil-ä" :origin 5,0,0 :normal 0,1,0)
                (make-box "/Ventil-ä/body" 0,0,0 10,20,40)
                (attach "/Ventil-ä/body" "DATA" "DN" 50 "maker" "Müller")
                (attach "/Ventil-ä/body" "DATA" "DN" 65 :instance))");
        const host::Object body = object_at("/Ventil-ä/body");
        oli::sd_attach_item_attribute(face_at({5, 5, 40}), "PORT", {{"length", 2.5}});
        standin::edit_body<standin::PartBody>(host().model, body, [](auto& part) { part.colour = 0x12ab7f; });
        elan_ui::create_multiple_pa(body, {object_at("/Ventil-ä"), "twin"}, host::Translation{{100, 0, 0}});
        type(R"((attach "/Ventil-ä/twin" "DATA" "DN" 80 :instance))");
    }

    /// What every format keeps.
    void expect_the_valve() {
        EXPECT_THAT(children_of("/Ventil-ä"), ElementsAre("/Ventil-ä/body", "/Ventil-ä/twin"));
        EXPECT_THAT(box_of("/Ventil-ä/twin"), IsBox({100, 0, 0}, {110, 20, 40}));
        const standin::Occurrence twin = host().model.at("/Ventil-ä/twin");
        EXPECT_EQ(twin.contents, host().model.at("/Ventil-ä/body").contents);
        EXPECT_EQ(twin.body<standin::PartBody>().colour, 0x12ab7f);
    }
};

TEST_F(Packages, APackageKeepsNamesSharingColoursAndAttributes) {
    type(R"((save-package "/Ventil-ä" "$DIR/valve.pkg"))");
    restart();
    type(R"((load-package "$DIR/valve.pkg"))");
    expect_the_valve();

    const host::Object twin = object_at("/Ventil-ä/twin");
    EXPECT_EQ(oli::sd_inq_item_attribute(twin, "DATA", "maker", contents), host::AttributeValue{"Müller"});
    EXPECT_EQ(oli::sd_inq_item_attribute(twin, "DATA", "DN", contents), host::AttributeValue{50.0});
    EXPECT_EQ(oli::sd_inq_item_attribute(twin, "DATA", "DN", instance), host::AttributeValue{80.0});
    EXPECT_EQ(oli::sd_inq_item_attribute(face_at({105, 5, 40}), "PORT", "length"), host::AttributeValue{2.5});
    EXPECT_EQ(oli::sd_inq_item_attribute(face_at({105, 5, 0}), "PORT", "length"), std::nullopt);
}

TEST_F(Packages, AStepFileIsAPackageWhateverItsSuffix) {
    for (const char* file : {"valve.step", "valve.stp", "valve.STP", "valve.Step"}) {
        type(std::string{R"((save-package "/Ventil-ä" "$DIR/)"} + file + "\")");
        EXPECT_THAT(standin::read_bytes(path(file)), StartsWith("ISO-10303-21;")) << file;
    }
    std::filesystem::rename(path("valve.step"), path("valve.pkg"));
    restart();
    type(R"((load-package "$DIR/valve.pkg"))");
    expect_the_valve();
}

TEST_F(Packages, APartComesBackWhereItWasAndATakenNameGetsANumber) {
    type(R"((save-package "/Ventil-ä/twin" "$DIR/a.pkg") (load-package "$DIR/a.pkg")
            (save-package "/Ventil-ä/twin" "$DIR/a.step") (load-package "$DIR/a.step"))");
    EXPECT_THAT(children_of("/"), ElementsAre("/Ventil-ä", "/twin", "/twin.1"));
    for (const char* part : {"/twin", "/twin.1"}) {
        EXPECT_TRUE(oli::sd_inq_part_p(object_at(part)));
        EXPECT_THAT(box_of(part), IsBox({100, 0, 0}, {110, 20, 40}));
    }
}

TEST_F(Packages, ALoadAnswersThePathsOfTheObjectsItAdded) {
    type(R"((make-box "/block" 0,0,0 1,1,1) (save-package "/" "$DIR/all.pkg"))");
    EXPECT_EQ(printed(R"((load-package "$DIR/all.pkg"))"), R"(("/Ventil-ä.1" "/block.1"))");
}

TEST_F(Packages, NamesInAnotherEncodingOrEscapedAreRead) {
    const struct {
        const char *written, *read;
    } names[] = {
        {"L\xEDnea_Varilla", "/Línea_Varilla"},  // Windows-1252
        {"L\xC3\xADnea", "/Línea"},
        {R"(L\X\EDnea)", "/Línea"},
        {R"(L\X2\00ED\X0\nea \X2\03B103B2\X0\)", "/Línea αβ"},
        {R"(Schl\X4\0001F511\X0\ssel)", "/Schl🔑ssel"},
        {"Caf\xE9 ''Bar''", "/Café 'Bar'"},
    };
    for (const auto& [written, read] : names) {
        write("named.step", wireframe_step(written));
        EXPECT_EQ(printed(R"((load-package "$DIR/named.step"))"), "(\"" + std::string{read} + "\")") << written;
        type("(mapc (quote delete-object) (children \"/\"))");
    }
    messages();
}

TEST_F(Packages, AFileWithoutASolidLoadsAndSaysSo) {
    write("wires.step", wireframe_step("sketch"));
    type(R"((mapc 'delete-object (children "/")) (load-package "$DIR/wires.step"))");
    EXPECT_THAT(messages(), ElementsAre('"' + path("wires.step") + "\" holds no solid."));
    EXPECT_EQ(solids_of("/sketch"), 0);
    EXPECT_THAT(box_of("/sketch"), IsBox({0, 0, 0}, {100, 50, 0}, 1e-6));
}

TEST_F(Packages, FacesThatTheKernelSkipsAreCounted) {
    type(R"((make-box "/box" 0,0,0 10,20,40) (save-package "/box" "$DIR/box.step"))");
    // The transfer leaves out a face on a cylinder of negative radius, and goes on.
    write("skipped.step",
          std::regex_replace(standin::read_bytes(path("box.step")), std::regex{R"(PLANE\('',(#\d+)\))"},
                             "CYLINDRICAL_SURFACE('',$1,-5.)", std::regex_constants::format_first_only));
    type(R"((load-package "$DIR/skipped.step") (load-package "$DIR/box.step"))");
    // What is left of the box is no longer closed.
    const std::string file = '"' + path("skipped.step") + '"';
    EXPECT_THAT(messages(), ElementsAre(file + " holds no solid.",
                                        "Of the 6 faces in " + file + ", 1 could not be read and are left out."));
    EXPECT_THAT(children_of("/"), ElementsAre("/Ventil-ä", "/box", "/box.1", "/box.2"));
}

TEST_F(Packages, ABadFileIsNamedAndLoadsNothing) {
    type(R"((save-package "/" "$DIR/good.pkg") (save-package "/" "$DIR/good.step"))");
    const std::string native = standin::read_bytes(path("good.pkg"));
    const std::string step = standin::read_bytes(path("good.step"));
    // Neither a pipe nor a device may block the host.
    mkfifo(path("pipe.pkg").c_str(), 0600);
    const Lines files = {
        path("missing.pkg"),
        path("pipe.pkg"),
        "/dev/zero",
        write("empty.pkg", ""),
        write("text.pkg", "Not a package at all."),
        write("short.pkg", native.substr(0, native.size() / 2)),
        write("damaged.pkg", std::string{native}.replace(native.size() / 2, 8, "XXXXXXXX")),
        write("short.step", step.substr(0, step.size() / 2)),
        write("dangling.step", std::regex_replace(step, std::regex{"= EDGE_LOOP"}, "= NO_SUCH_THING")),
        write("hollow.step", "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n"),
    };
    for (const std::string& file : files) {
        type("(load-package \"" + file + "\")");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr(file)));
    }
    // Gigabytes that take no room on the disk, but would take the host's memory before the reader refused them.
    const std::string sparse = write("sparse.step", "");
    std::filesystem::resize_file(sparse, standin::largest_file_read() + 1);
    type("(load-package \"" + sparse + "\")");
    EXPECT_THAT(errors(), ElementsAre(EndsWith(sparse + ": it is too large.")));
    EXPECT_THAT(children_of("/"), SizeIs(1));
}

/// A plant of ten rows, each of five bolts, turned and standing at other places, and a plate under them, as other
/// programs write assemblies: the occurrences named each in another of their fields.
std::string plant_step(std::string_view length_prefix, double scale) {
    StepAssemblyFile file{length_prefix};
    const int bolt = file.block("bolt", {10 * scale, 20 * scale, 40 * scale}, std::array{1.0, 0.0, 0.0});
    const int plate = file.block("plate", {500 * scale, 100 * scale, 5 * scale});
    const int row = file.assembly("row");
    const int plant = file.assembly("plant");
    for (int i = 0; i < 5; ++i) {
        const std::array<std::string_view, 3> names[] = {{"bolt", "", ""}, {"", "bolt", ""}, {"", "", "bolt"}};
        // Lying on its side: its z along the row's x, its x along the row's z.
        file.add(row, bolt, {100 * i * scale, 0, 0}, {1, 0, 0}, {0, 0, 1}, names[i % 3]);
    }
    file.add(plant, plate, {0, 0, -5 * scale}, {0, 0, 1}, {1, 0, 0}, {"plate", "1", ""});
    for (int i = 0; i < 10; ++i) {
        // Every other row turned half round about z.
        const double x = i % 2 == 0 ? 1 : -1;
        file.add(plant, row, {i % 2 == 0 ? 0 : 500 * scale, 10 * i * scale, 0}, {0, 0, 1}, {x, 0, 0}, {"row", "", ""});
    }
    return file.text();
}

TEST_F(Packages, AnAssemblyThatSharesItsPartsComesBackAsItWasWritten) {
    const struct {
        const char* written;
        std::string text;
    } files[] = {
        {"in millimetres", plant_step(".MILLI.", 1)},
        {"in metres", plant_step("$", 1e-3)},
        {"with comments", std::regex_replace(plant_step(".MILLI.", 1),
                                             std::regex{"\\n(#\\d+ = (NEXT_ASSEMBLY|CONTEXT))"}, "\n/* placed */ $1")},
        // A property of an occurrence, which only the kernel's transfer of the whole structure reads.
        {"with a property",
         std::regex_replace(plant_step(".MILLI.", 1), std::regex{"(#\\d+) = NEXT_ASSEMBLY"},
                            "#999999 = PROPERTY_DEFINITION('','',$1);\n$0", std::regex_constants::format_first_only)},
    };
    for (const auto& [written, text] : files) {
        SCOPED_TRACE(written);
        write("plant.step", text);
        type(R"((mapc 'delete-object (children "/")) (load-package "$DIR/plant.step")
                (save-package "/plant" "$DIR/again.step") (load-package "$DIR/again.step"))");
        for (const char* plant : {"/plant", "/plant.1"}) {
            const std::vector<std::string> rows = children_of(plant);
            ASSERT_THAT(rows, SizeIs(11));
            EXPECT_EQ(rows[0], std::string{plant} + "/plate");
            EXPECT_EQ(rows[10], std::string{plant} + "/row.9");
            EXPECT_THAT(children_of(rows[4]), ElementsAre(rows[4] + "/bolt", rows[4] + "/bolt.1", rows[4] + "/bolt.2",
                                                          rows[4] + "/bolt.3", rows[4] + "/bolt.4"));
            // The fourth row is turned: its first bolt lies at its far end.
            EXPECT_THAT(box_of(rows[4] + "/bolt.1"), IsBox({360, 30, 0}, {400, 50, 10}, 1e-6));
            EXPECT_THAT(box_of(rows[3] + "/bolt.1"), IsBox({100, 0, 0}, {140, 20, 10}, 1e-6));
            EXPECT_THAT(box_of(plant), IsBox({0, -20, -5}, {500, 110, 10}, 1e-6));
            EXPECT_NEAR(volume_of(plant), 50 * 8000 + 250'000, 1e-3);
            const standin::Occurrence bolt = host().model.at(rows[9] + "/bolt.4");
            EXPECT_EQ(bolt.contents, host().model.at(rows[1] + "/bolt").contents);
            EXPECT_EQ(bolt.body<standin::PartBody>().colour, 0xff0000);
            EXPECT_EQ(host().model.at(rows[10]).contents, host().model.at(rows[1]).contents);
        }
    }
}

TEST_F(Packages, AFileThatCrashesTheKernelsTransferIsOnlyDamaged) {
    type(R"((make-tube "/tube" '(0,0,0 0,0,50)) (save-package "/tube" "$DIR/tube.step"))");
    // The transfer takes a point for a curve, and reads through a null pointer.
    const std::regex curve{R"((DEFINITIONAL_REPRESENTATION\('',\(#)\d+)"};
    write("misled.step", std::regex_replace(standin::read_bytes(path("tube.step")), curve, "$0112"));
    type(R"((load-package "$DIR/misled.step") (load-package "$DIR/tube.step"))");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("misled.step")));
    EXPECT_THAT(children_of("/"), SizeIs(3));
}

}  // namespace

#include <regex>

#include <sys/stat.h>

#include "host/attributes.hpp"
#include "host/objects.hpp"
#include "standin/model/edits.hpp"
#include "tests/support/model.hpp"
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
    type(R"((save-package "/Ventil-ä" "$DIR/valve.step"))");
    EXPECT_THAT(standin::read_bytes(path("valve.step")), StartsWith("ISO-10303-21;"));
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
    EXPECT_THAT(children_of("/"), SizeIs(1));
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

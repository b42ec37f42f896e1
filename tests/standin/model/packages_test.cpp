/*
 * Drives a host through typed console input, saves models as packages or STEP files, loads them
 * back or loads deliberately altered copies, and compares the resulting tree, boxes, attributes
 * and shown texts. A common fixture builds a small assembly with two occurrences of one part; two
 * further fixtures add slow files for the reader process and folders with seal keys. Control
 * mostly runs from a typed line to the files in the test's folder and back through `errors()`,
 * `messages()` and the model. Both of these hand over what has come since they were last read, so
 * checks inside loops depend on their being read in every round. The configuration folder is
 * passed in an environment variable and interrupts by a process-wide signal handler, so tests that
 * change them put them back before going on to steps that need the old state.
 */
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/attributes.hpp"
#include "host/coordinate_systems.hpp"
#include "host/objects.hpp"
#include "host/strings.hpp"
#include "standin/console/terminal.hpp"
#include "standin/model/edits.hpp"
#include "standin/system/stopping.hpp"
#include "tests/support/model.hpp"
#include "tests/support/step_files.hpp"
#include "tests/support/story.hpp"

namespace {

using enum host::Attachment;

// The constructor's model stands at the root when a test body begins. Tests that expect
// "/Ventil-ä" among the root's children count on it, while those that need an empty root delete
// its children or call `restart()`, which begins with an empty model.
class Packages : public Story {
protected:
    // The two occurrences differ in just the values that belong to an occurrence: DN is 50 on the
    // shared contents, 65 on the body and 80 on the twin. A format that mixes up the two places,
    // or gives one occurrence the other's value, therefore shows up when the twin is read back.
    // The non-ASCII letters in names and values put the text encoding to the test as well.
    Packages() {
        type(R"((make-assembly "/Ventil-ä" :origin 5,0,0 :normal 0,1,0)
                (make-box "/Ventil-ä/body" 0,0,0 10,20,40)
                (attach "/Ventil-ä/body" "DATA" "DN" 50 "maker" "Müller")
                (attach "/Ventil-ä/body" "DATA" "DN" 65 :instance))");
        const host::Object body = object_at("/Ventil-ä/body");
        // The point 5,5,40 lies on the top of the box, which reaches from z = 0 to z = 40. The
        // twin stands 100 further along x, so the same attribute must later be found at 105,5,40
        // and not on its bottom at 105,5,0.
        oli::sd_attach_item_attribute(face_at({5, 5, 40}), "PORT", {{"length", 2.5}});
        standin::edit_body<standin::PartBody>(host().model, body, [](auto& part) { part.colour = 0x12ab7f; });
        // The twin is made after the colour and the face attribute are set, and is expected to
        // show both, as it shares the body's contents. Its own DN can be attached only once it
        // exists.
        elan_ui::create_multiple_pa(body, {object_at("/Ventil-ä"), "twin"}, host::Translation{{100, 0, 0}});
        type(R"((attach "/Ventil-ä/twin" "DATA" "DN" 80 :instance))");
    }

    /// Loads the text as a file of that name into an empty model.
    void load_alone(const std::string& name, const std::string& text) {
        // `write` runs while the argument is put together, so the file is in place before the line
        // is typed. The root is emptied first, in the same line, so that loaded objects get their
        // plain names and no ".1".
        type(R"((mapc 'delete-object (children "/")) (load-package ")" + write(name, text) + "\")");
    }

    /// What every format keeps.
    void expect_the_valve() {
        EXPECT_THAT(children_of("/Ventil-ä"), ElementsAre("/Ventil-ä/body", "/Ventil-ä/twin"));
        EXPECT_THAT(box_of("/Ventil-ä/twin"), IsBox({100, 0, 0}, {110, 20, 40}));
        const standin::Occurrence twin = host().model.at("/Ventil-ä/twin");
        // Equal contents on both occurrences are what tells a shared part from two parts that look
        // alike. The colour is then read through the twin, though it was set on the body.
        EXPECT_EQ(twin.contents, host().model.at("/Ventil-ä/body").contents);
        EXPECT_EQ(twin.body<standin::PartBody>().colour, 0x12ab7f);
    }
};

TEST_F(Packages, APackageKeepsNamesSharingColoursAndAttributes) {
    type(R"((save-package "/Ventil-ä" "$DIR/valve.pkg"))");
    // Without a new session the objects from the constructor would still be there: the loaded
    // assembly would be called "/Ventil-ä.1", and the checks would look at the old one.
    restart();
    type(R"((load-package "$DIR/valve.pkg"))");
    expect_the_valve();

    const host::Object twin = object_at("/Ventil-ä/twin");
    EXPECT_EQ(oli::sd_inq_item_attribute(twin, "DATA", "maker", contents), host::AttributeValue{"Müller"});
    // The same key is asked for at both places: 50 comes from the contents that both occurrences
    // share, 80 from the twin alone. The body's 65 must turn up at neither.
    EXPECT_EQ(oli::sd_inq_item_attribute(twin, "DATA", "DN", contents), host::AttributeValue{50.0});
    EXPECT_EQ(oli::sd_inq_item_attribute(twin, "DATA", "DN", instance), host::AttributeValue{80.0});
    EXPECT_EQ(oli::sd_inq_item_attribute(face_at({105, 5, 40}), "PORT", "length"), host::AttributeValue{2.5});
    EXPECT_EQ(oli::sd_inq_item_attribute(face_at({105, 5, 0}), "PORT", "length"), std::nullopt);
}

TEST_F(Packages, AStepFileIsAPackageWhateverItsSuffix) {
    // The suffix decides what a save writes, whatever its case. Loading is tried the other way
    // round further down, with a STEP file under a package's suffix.
    for (const char* file : {"valve.step", "valve.stp", "valve.STP", "valve.Step"}) {
        type(std::string{R"((save-package "/Ventil-ä" "$DIR/)"} + file + "\")");
        EXPECT_THAT(standin::read_bytes(path(file)), StartsWith("ISO-10303-21;")) << file;
    }
    // With the name now ending in ".pkg", the load can succeed only if the host goes by the
    // content, such as the "ISO-10303-21;" at its start.
    std::filesystem::rename(path("valve.step"), path("valve.pkg"));
    restart();
    type(R"((load-package "$DIR/valve.pkg"))");
    expect_the_valve();
}

TEST_F(Packages, APartComesBackWhereItWasAndATakenNameGetsANumber) {
    // The twin is saved without its assembly, which has an origin and a normal of its own. It must
    // come back at the root with the box it had in the whole model, 100 to 110 along x, so the
    // file has to keep the place in the model and not the place within the assembly.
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
    // Saving "/" writes what stands under the root, here two objects. Both names are still taken
    // when the file is loaded, so the answer lists the two new paths with their numbers, in the
    // order of the tree.
    EXPECT_EQ(printed(R"((load-package "$DIR/all.pkg"))"), R"(("/Ventil-ä.1" "/block.1"))");
}

TEST_F(Packages, NamesInAnotherEncodingOrEscapedAreRead) {
    // The left side is the bytes put into the file, the right side the path expected. In the raw
    // strings a backslash stands for itself, so `\X0\nea` ends an escape and goes on with the
    // letters "nea", with no line break. In the others a `\x` escape takes every hex digit that
    // follows, so a new row must not let a letter from a to f come straight after one. In the long
    // row the eleven code points from 061C to 2069 become eleven underscores.
    const struct {
        const char *written, *read;
    } names[] = {
        {"L\xEDnea_Varilla", "/Línea_Varilla"},  // Windows-1252
        {"L\xC3\xADnea", "/Línea"},
        // Broken over two lines inside a character, as a writer does whose line is full.
        {"Long L\xC3\n\xADnea", "/Long Línea"},
        {"Long L\r\n\xEDnea", "/Long Línea"},
        {R"(L\X\EDnea)", "/Línea"},
        {R"(L\X2\00ED\X0\nea \X2\03B103B2\X0\)", "/Línea αβ"},
        {R"(Schl\X4\0001F511\X0\ssel)", "/Schl🔑ssel"},
        {"Caf\xE9 ''Bar''", "/Café 'Bar'"},
        // Control characters would ring, move the cursor or colour the terminal, and "/" would part the path.
        {"Bell\x07 \x1B[31mRed", "/Bell_ _[31mRed"},
        {R"(Two\X\0Alines\X\1B[2J and\X2\009B\X0\ a/b)", "/Two_lines_[2J and_ a_b"},
        // So would these turn the text's direction or break its line, and "." and ".." read in a path as folders.
        {"Valve\u202E2v", "/Valve_2v"},
        {R"(Two\X2\2028\X0\lines\X2\2029\X0\ \X2\061C200E200F202A202B202C202D2066206720682069\X0\)",
         "/Two_lines_ ___________"},
        {".", "/_"},
        {"..", "/__"},
        {"...", "/..."},
    };
    for (const auto& [written, read] : names) {
        write("named.step", wireframe_step(written));
        EXPECT_EQ(printed(R"((load-package "$DIR/named.step"))"), "(\"" + std::string{read} + "\")") << written;
        // Two pairs of rows read as the same name, such as "/Línea", so an object left from an
        // earlier round would turn the next answer into "/Línea.1".
        type("(mapc (quote delete-object) (children \"/\"))");
    }
    // The wireframe files hold no solid, and the host says so at their loading. These messages
    // belong to another test and are taken off here.
    messages();
}

TEST_F(Packages, AStepFileHoldsOnlyAsciiAndItsNamesComeBackTheSame) {
    const auto repeated = [](const std::string& text, int times) {
        std::string result;
        for (int i = 0; i < times; ++i) result += text;
        return result;
    };
    // An empty `read` means that the name comes back just as typed. In the row with backslashes
    // the console's string syntax turns each pair into one, so the object's name really holds the
    // characters `\X2\00E1\X0\`. They must return as those characters and not be decoded to "á",
    // which needs the writer to escape the backslash itself.
    const struct {
        std::string typed, read;
    } names[] = {
        {"Válvula_Ω", "Válvula_Ω"},
        {"Schl🔑ssel 𝔄", "Schl🔑ssel 𝔄"},
        {"it's", "it's"},
        {R"(C:\\parts\\a \\X2\\00E1\\X0\\)", R"(C:\parts\a \X2\00E1\X0\)"},
        // Long enough that the file breaks it over lines, with some characters cut at a line's end.
        {std::string(71, 'a') + "Ä" + std::string(40, 'a') + "ΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩ🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑", ""},
        {"Bell\x07 Esc\x1B[31m", "Bell_ Esc_[31m"},
        // Only characters that the kernel's writer puts in more than a byte, so that it breaks one at a line's end.
        {repeated("ä", 60), ""},
    };
    type("(mapc 'delete-object (children \"/\"))");
    for (const auto& [typed, read] : names) {
        type("(make-box \"/" + typed + "\" 0,0,0 10,20,40) (save-package \"/\" \"$DIR/named.step\")");
        // The saved object is removed before its file is loaded, or the load would give the name a
        // number and the check of the root's only child would fail.
        type("(mapc 'delete-object (children \"/\"))");
        const std::string step = standin::read_bytes(path("named.step"));
        // Line feeds and the characters from space to "~" are let through. A carriage return, a
        // tab or a byte of 0x80 and above fails, and the whole text is then shown.
        EXPECT_TRUE(std::ranges::all_of(step, [](char c) { return c == '\n' || (c >= ' ' && c <= '~'); })) << step;
        const std::string expected = read.empty() ? typed : read;
        type(R"((load-package "$DIR/named.step"))");
        // This one asserts, since the box below is looked up under the expected name and has no
        // meaning without it.
        ASSERT_THAT(children_of("/"), ElementsAre("/" + expected)) << step;
        EXPECT_THAT(box_of("/" + expected), IsBox({0, 0, 0}, {10, 20, 40}));
        type("(mapc 'delete-object (children \"/\"))");
    }
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(Packages, AFileWithoutASolidLoadsAndSaysSo) {
    write("wires.step", wireframe_step("sketch"));
    type(R"((mapc 'delete-object (children "/")) (load-package "$DIR/wires.step"))");
    EXPECT_THAT(messages(), ElementsAre('"' + path("wires.step") + "\" holds no solid."));
    // The object is still made and has its extent, 100 by 50 and flat. A file with curves alone is
    // therefore loaded with a message, not refused.
    EXPECT_EQ(solids_of("/sketch"), 0);
    EXPECT_THAT(box_of("/sketch"), IsBox({0, 0, 0}, {100, 50, 0}, 1e-6));
}

TEST_F(Packages, FacesThatTheKernelSkipsAreCountedBeforeTheMissingSolidIsSaid) {
    type(R"((make-box "/box" 0,0,0 10,20,40) (save-package "/box" "$DIR/box.step"))");
    // The transfer leaves out a face on a cylinder of negative radius, and goes on.
    const std::regex plane{R"(PLANE\('',(#\d+)\))"};
    // One call changes the first plane left in the text. Since that one is then no longer a plane,
    // a second call on the result reaches the next: two calls leave two of the six faces
    // unreadable.
    const auto skipping = [&](const std::string& step) {
        return std::regex_replace(step, plane, "CYLINDRICAL_SURFACE('',$1,-5.)",
                                  std::regex_constants::format_first_only);
    };
    const std::string one = write("one.step", skipping(standin::read_bytes(path("box.step"))));
    const std::string two = write("two.step", skipping(skipping(standin::read_bytes(path("box.step")))));
    // The untouched file comes last, and no message about it is expected, which shows that the
    // count of skipped faces is not carried from one load to the next.
    type(R"((load-package "$DIR/one.step") (load-package "$DIR/two.step") (load-package "$DIR/box.step"))");
    // What is left of the box is no longer closed.
    EXPECT_THAT(messages(), ElementsAre("Of the 6 faces in \"" + one + "\", 1 could not be read and is left out.",
                                        '"' + one + "\" holds no solid.",
                                        "Of the 6 faces in \"" + two + "\", 2 could not be read and are left out.",
                                        '"' + two + "\" holds no solid."));
    // The three loads take the numbers 1 to 3 after the "/box" that was there. The name comes from
    // inside the file, so "one.step" and "two.step" give boxes too.
    EXPECT_THAT(children_of("/"), ElementsAre("/Ventil-ä", "/box", "/box.1", "/box.2", "/box.3"));
}

/// How a refusal names the first entity of that type in a STEP text: its number and line.
std::string first_of(const std::string& step, const std::string& type) {
    std::istringstream lines{step};
    // The bracket after the type keeps longer type names out, and the "= " before it keeps out
    // types that merely end alike. `^` ties the entity to the start of the line, which fits a text
    // with one entity to a line.
    const std::regex definition{"^(#\\d+) = " + type + "\\("};
    std::smatch entity;
    // Lines are counted from 1, as an editor shows them. Should an entity stand on the third line,
    // two rounds without a match bring the number to 3.
    int number = 1;
    for (std::string line; std::getline(lines, line); ++number) {
        if (std::regex_search(line, entity, definition)) {
            return "the " + type + " " + entity.str(1) + " on line " + std::to_string(number);
        }
    }
    // A text without the type gives words that no expected refusal holds, so the comparison fails
    // and names the type that was missing.
    return "no " + type;
}

TEST_F(Packages, ABadFileIsNamedSaysWhatIsWrongAndLoadsNothing) {
    type(R"((save-package "/" "$DIR/good.pkg") (save-package "/" "$DIR/good.step"))");
    const std::string native = standin::read_bytes(path("good.pkg"));
    const std::string step = standin::read_bytes(path("good.step"));
    // Neither a pipe nor a device may block the host.
    mkfifo(path("pipe.pkg").c_str(), 0600);
    std::filesystem::create_directory(path("folder.step"));
    // All edge loops get a type that does not exist, and not just the first, so whichever face is
    // read first meets a bound with an unknown loop.
    const std::string dangling = std::regex_replace(step, std::regex{"= EDGE_LOOP"}, "= NO_SUCH_THING");
    // Each reason begins with the quote that closes the file's name, and the check puts the
    // opening one before it. A colon follows the name where the bytes could not be read at all, a
    // full stop where they were read and then refused. The damaged package has eight bytes in its
    // middle overwritten and keeps its length, so a check of the length alone would let it pass.
    const struct {
        std::string file, reason;
    } files[] = {
        {path("missing.pkg"), "\": No such file or directory."},
        {path("folder.step"), "\": Is a directory."},
        {path("pipe.pkg"), "\": it is not a regular file."},
        {"/dev/zero", "\": it is not a regular file."},
        {write("empty.pkg", ""), "\". It is empty."},
        {write("text.pkg", "Not a package at all."), "\". It is neither a package nor a STEP file."},
        {write("short.pkg", native.substr(0, native.size() / 2)), "\". It is cut short or damaged."},
        {write("damaged.pkg", std::string{native}.replace(native.size() / 2, 8, "XXXXXXXX")),
         "\". It is cut short or damaged."},
        {write("short.step", step.substr(0, step.size() / 2)), "\". It is cut short."},
        // The faulty entity is the first that refers to the one of no known type.
        {write("dangling.step", dangling),
         "\". It is damaged: " + first_of(dangling, "FACE_BOUND") + " cannot be read."},
        {write("hollow.step", "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n"),
         "\". It is damaged."},
    };
    for (const auto& [file, reason] : files) {
        type("(load-package \"" + file + "\")");
        // Exactly one error is expected per file. An extra message from a later stage of the load
        // would fail the check as much as a missing one.
        EXPECT_THAT(errors(), ElementsAre(EndsWith('"' + file + reason)));
    }
    // Gigabytes that take no room on the disk, but would take the host's memory before the reader refused them.
    const std::string sparse = write("sparse.step", "");
    // One byte above the limit is the smallest size that must be refused. The file has a length
    // but no written blocks.
    std::filesystem::resize_file(sparse, standin::largest_file_read() + 1);
    type("(load-package \"" + sparse + "\")");
    EXPECT_THAT(errors(), ElementsAre(EndsWith('"' + sparse + "\": it is too large.")));
    // None of the refused files may leave an object behind; the one child is the fixture's
    // assembly.
    EXPECT_THAT(children_of("/"), SizeIs(1));
}

TEST_F(Packages, AFileIsNamedInOneFormWhateverItsNameAndWhicheverWayItGoes) {
    std::filesystem::create_directory(path("folder.pkg"));
    const std::string folder = '"' + path("folder.pkg") + '"';
    const std::string dir = std::filesystem::path{path("folder.pkg")}.parent_path().string();
    // Each pair is what is typed and the full text of the error after its prefix. The raw strings
    // keep `\"` and `\\` as they stand, so the error must show the name in the same quoted form as
    // the input.
    const std::pair<std::string, std::string> cases[] = {
        {"(load-package " + folder + ")", "Cannot read " + folder + ": Is a directory."},
        {"(save-package \"/\" " + folder + ")", "Cannot write " + folder + ": Is a directory."},
        {"(load " + folder + ")", "Cannot read " + folder + ": Is a directory."},
        // A name is quoted as it is typed, so that a quote in it cannot end it.
        {R"((load-package "$DIR/a\"b\\c.pkg"))", R"(Cannot read "$DIR/a\"b\\c.pkg": No such file or directory.)"},
        {R"((save-package "/" "$DIR/none/a\"b.pkg"))",
         R"(Cannot write "$DIR/none/a\"b.pkg": No such file or directory.)"},
        {R"((info "/a\"b"))", R"(There is no object "/a\"b".)"},
    };
    for (const auto& [input, error] : cases) {
        type(input);
        // The console puts the test's folder in place of "$DIR" in the input, so the expected text
        // needs the same replacement before the two can be compared.
        EXPECT_THAT(errors(), ElementsAre(EndsWith(oli::sd_string_replace(error, "$DIR", dir)))) << input;
    }
}

TEST_F(Packages, AnEntityThatTheKernelCannotReadIsNamedWithItsLine) {
    type(R"((make-box "/box" 0,0,0 10,20,40) (save-package "/box" "$DIR/box.step"))");
    const std::string box = standin::read_bytes(path("box.step"));
    std::smatch point;
    // The first point in the file will do. The search is asserted since its captured number is
    // used to build the damaged text below.
    ASSERT_TRUE(std::regex_search(box, point, std::regex{R"(#(\d+) = CARTESIAN_POINT)"}));
    // A face whose surface is a point.
    const std::string damaged = std::regex_replace(box, std::regex{R"((= ADVANCED_FACE\('',\(#\d+\)),#\d+)"},
                                                   "$1,#" + point.str(1), std::regex_constants::format_first_only);
    const std::string file = write("pointed.step", damaged);
    type(R"((load-package "$DIR/pointed.step"))");
    // Just the first ADVANCED_FACE was altered, and `first_of` looks for the first as well, so
    // both mean the same entity and the expected line number is that of the faulty one.
    EXPECT_THAT(errors(), ElementsAre(EndsWith("Cannot load \"" + file + "\". It is damaged: " +
                                               first_of(damaged, "ADVANCED_FACE") + " cannot be read.")));
    EXPECT_THAT(children_of("/"), ElementsAre("/Ventil-ä", "/box"));
}

/// A plant of rows, each of five bolts, turned and standing at other places, and a plate under them, as other programs
/// write assemblies: the occurrences named each in another of their fields.
std::string plant_step(std::string_view length_prefix, double scale, int rows = 10) {
    // `scale` turns millimetres into the unit that the prefix declares. A prefix of "$" leaves the
    // unit at metres, where a scale of 1e-3 writes the bolt's 10 as 0.01. Both forms describe a
    // plant of the same real size, so one set of expected boxes serves for both.
    StepAssemblyFile file{length_prefix};
    // The red given here comes back as 0xff0000. Its volume of 10 × 20 × 40 = 8000 and the plate's
    // 500 × 100 × 5 = 250,000 enter the expected total.
    const int bolt = file.block("bolt", {10 * scale, 20 * scale, 40 * scale}, std::array{1.0, 0.0, 0.0});
    const int plate = file.block("plate", {500 * scale, 100 * scale, 5 * scale});
    const int row = file.assembly("row");
    const int plant = file.assembly("plant");
    for (int i = 0; i < 5; ++i) {
        // The name moves through the three fields: bolts 0 and 3 have it in the first, 1 and 4 in
        // the second, 2 in the third. All five must be read as "bolt", so that the numbers run
        // from none to ".4".
        const std::array<std::string_view, 3> names[] = {{"bolt", "", ""}, {"", "bolt", ""}, {"", "", "bolt"}};
        // Lying on its side: its z along the row's x, its x along the row's z.
        file.add(row, bolt, {100 * i * scale, 0, 0}, {1, 0, 0}, {0, 0, 1}, names[i % 3]);
    }
    // With both the first and the second field filled, the first is to win: the test expects
    // "plate" and not "1". Being added first, the plate is also the plant's first child.
    file.add(plant, plate, {0, 0, -5 * scale}, {0, 0, 1}, {1, 0, 0}, {"plate", "1", ""});
    for (int i = 0; i < rows; ++i) {
        // Every other row turned half round about z.
        const double x = i % 2 == 0 ? 1 : -1;
        // Odd rows start at x = 500 and run backwards, row i standing at y = 10 i. Row 3 thus
        // takes a point x,y of its own frame to 500 - x, 30 - y.
        file.add(plant, row, {i % 2 == 0 ? 0 : 500 * scale, 10 * i * scale, 0}, {0, 0, 1}, {x, 0, 0}, {"row", "", ""});
    }
    return file.text();
}

TEST_F(Packages, AnAssemblyThatSharesItsPartsComesBackAsItWasWritten) {
    // The variants differ in how the file is written, not in what it describes, so all of them go
    // through the same checks. `rows` is 10 unless a row of the table says otherwise, and the
    // expected height and volume follow from it.
    const struct {
        const char* written;
        std::string text;
        int rows = 10;
    } files[] = {
        {"in millimetres", plant_step(".MILLI.", 1)},
        // So many that the host reads the structure itself.
        {"in millimetres, with many rows", plant_step(".MILLI.", 1, many_instances), many_instances},
        {"in metres", plant_step("$", 1e-3)},
        {"with comments", std::regex_replace(plant_step(".MILLI.", 1),
                                             std::regex{"\\n(#\\d+ = (NEXT_ASSEMBLY|CONTEXT))"}, "\n/* placed */ $1")},
        // A property of an occurrence, which only the kernel's transfer of the whole structure reads.
        {"with a property",
         std::regex_replace(plant_step(".MILLI.", 1), std::regex{"(#\\d+) = NEXT_ASSEMBLY"},
                            "#999999 = PROPERTY_DEFINITION('','',$1);\n$0", std::regex_constants::format_first_only)},
    };
    for (const auto& [written, text, rows_written] : files) {
        SCOPED_TRACE(written);
        write("plant.step", text);
        // The file from elsewhere becomes "/plant". It is then saved and loaded again as
        // "/plant.1", so that the loop below checks the reading of foreign structure and of the
        // host's own writing against the same numbers.
        type(R"((mapc 'delete-object (children "/")) (load-package "$DIR/plant.step")
                (save-package "/plant" "$DIR/again.step") (load-package "$DIR/again.step"))");
        for (const char* plant : {"/plant", "/plant.1"}) {
            const std::vector<std::string> rows = children_of(plant);
            // The plate is child 0, so `rows[k]` is row k - 1: `rows[10]` is "/row.9" and
            // `rows[4]` the fourth row. The lookups below reach up to index 10, so a wrong count
            // has to stop the test here.
            ASSERT_THAT(rows, SizeIs(rows_written + 1));
            EXPECT_EQ(rows[0], std::string{plant} + "/plate");
            EXPECT_EQ(rows[10], std::string{plant} + "/row.9");
            EXPECT_THAT(children_of(rows[4]), ElementsAre(rows[4] + "/bolt", rows[4] + "/bolt.1", rows[4] + "/bolt.2",
                                                          rows[4] + "/bolt.3", rows[4] + "/bolt.4"));
            // The fourth row is turned: its first bolt lies at its far end.
            EXPECT_THAT(box_of(rows[4] + "/bolt.1"), IsBox({360, 30, 0}, {400, 50, 10}, 1e-6));
            // A lying bolt reaches 40 along the row's x, 10 along z, and from -20 to 0 along y, as
            // its y axis points against the row's. Bolt 1 of row 2, at y = 20, so gives 100 to 140
            // and 0 to 20. In the turned row 3 the same bolt gives 500 - 140 = 360 to 400, and 30
            // to 50.
            EXPECT_THAT(box_of(rows[3] + "/bolt.1"), IsBox({100, 0, 0}, {140, 20, 10}, 1e-6));
            // The bolts of row 0 reach down to y = -20. The last row is a turned one when the
            // number of rows is even, and reaches 20 beyond its y of 10 (rows - 1), which is 10
            // rows + 10: with ten rows, 110. An odd number of rows would need another formula.
            EXPECT_THAT(box_of(plant), IsBox({0, -20, -5}, {500, 10.0 * rows_written + 10, 10}, 1e-6));
            // Five bolts to a row: ten rows make 50 × 8000 + 250,000 = 650,000.
            EXPECT_NEAR(volume_of(plant), 5 * rows_written * 8000 + 250'000, 1e-3);
            const standin::Occurrence bolt = host().model.at(rows[9] + "/bolt.4");
            // The bolts compared stand in different rows and have their names from different
            // fields. Sharing must hold for parts across rows, and further down for the rows
            // themselves.
            EXPECT_EQ(bolt.contents, host().model.at(rows[1] + "/bolt").contents);
            EXPECT_EQ(bolt.body<standin::PartBody>().colour, 0xff0000);
            EXPECT_EQ(host().model.at(rows[10]).contents, host().model.at(rows[1]).contents);
        }
    }
}

/// Rows of a block, `count` instances in all, each row placed from a frame of its own off its origin at 100 i,0,0 with
/// its x axis along y: the block, 10 by 20 by 40 at the row's origin, reaches from 100 i - 20,-5,0 to 100 i,5,40.
std::string rows_placed_off_their_origin(int count) {
    StepAssemblyFile file;
    const int block = file.block("block", {10, 20, 40});
    const int row = file.assembly("row");
    const int top = file.assembly("top");
    file.add(row, block, {0, 0, 0});
    // The block's single place in the row counts as one instance and the rows make up the other
    // `count` - 1. A point x,y of the row lands at 100 i - y, x - 5: the frame's origin at 5,0,0
    // is subtracted before the quarter turn. For i = 1 the block covers 80 to 100 along x and -5
    // to 5 along y.
    for (int i = 0; i < count - 1; ++i) file.add(top, row, {100.0 * i, 0, 0}, {0, 0, 1}, {0, 1, 0}, {}, {{5, 0, 0}});
    return file.text();
}

/// The twin product made a second definition of the cylinder's product.
std::string with_a_second_definition(int count) {
    std::string text = cylinder_assembly_step(CylinderAssembly::with_a_twin_product, count);
    // `rfind` takes the last product definition in the text, and the next "#" begins its first
    // reference. That reference, up to the comma, is swapped for #8, so the definition then
    // belongs to the cylinder's product. The number is tied to the order in which the helper
    // writes its entities and must follow if that order changes.
    const std::size_t formation = text.find('#', text.rfind("PRODUCT_DEFINITION('design',''"));
    return text.replace(formation, text.find(',', formation) - formation, "#8");
}

TEST_F(Packages, AnAssemblyReadsTheSameWithFewInstancesOrMany) {
    // The kernel's transfer reads few instances, the host's own reading of the structure many.
    using enum CylinderAssembly;
    const auto cylinder = [](CylinderAssembly kind) {
        return [kind](int count) { return cylinder_assembly_step(kind, count); };
    };
    // The cylinder's box in its own frame.
    const host::gpnt3d low{-2.5, -3.1213203435596424, -1.8713203435600003};
    const host::gpnt3d high{3.5, 6.0710678118656425, 7.3210678118656425};
    // `file` is a function of the number of instances, so that one case can be written small and
    // large. The expected box belongs to the second instance, as the first often stands where a
    // wrong placement would not be noticed.
    const struct {
        const char* written;
        std::function<std::string(int)> file;
        const char* second;  ///< The second instance, and its box.
        host::gpnt3d low, high;
    } cases[] = {
        // Turned a quarter about z from the frame at 10,0,0: x = 1000 - y, y = x - 10.
        {"from a frame off the origin",
         cylinder(from_a_frame_off_its_origin),
         "/top/i1",
         {1000 - high.y, low.x - 10, low.z},
         {1000 - low.y, high.x - 10, high.z}},
        {"by a mapped item",
         cylinder(mapped_into_its_product),
         "/top/i1",
         {1100 + low.x, low.y, low.z},
         {1100 + high.x, high.y, high.z}},
        {"beside a product of the same shape",
         cylinder(with_a_twin_product),
         "/top/i1",
         {10 + low.x, low.y, low.z},
         {10 + high.x, high.y, high.z}},
        {"beside a second definition of its product",
         with_a_second_definition,
         "/top/i1",
         {10 + low.x, low.y, low.z},
         {10 + high.x, high.y, high.z}},
        {"rows from a frame off their origin",
         rows_placed_off_their_origin,
         "/top/row.1/block",
         {80, -5, 0},
         {100, 5, 40}},
    };
    for (const auto& [written, file, second, second_low, second_high] : cases) {
        SCOPED_TRACE(written);
        // Index 0 holds what was read from the small file, index 1 what was read from the large
        // one.
        std::vector<Instance> read[2];
        for (const int many : {0, 1}) {
            // 31 has to stay below the number at which the host turns to its own reading, and
            // `many_instances` has to reach it. Otherwise both rounds would take the same way and
            // the comparison would prove nothing.
            const int count = many == 1 ? many_instances : 31;
            SCOPED_TRACE(count);
            load_alone("case.step", file(count));
            EXPECT_THAT(errors(), IsEmpty());
            EXPECT_THAT(children_of("/"), ElementsAre("/top"));
            EXPECT_THAT(box_of(second), IsBox(second_low, second_high, 1e-9));
            read[many] = instances_under("/top");
        }
        // The larger reading must have more entries, which also keeps the index below within it.
        // Its first entries are then held against those of the smaller one, by path, placement and
        // box, so the two ways must agree on order and numbering too.
        ASSERT_THAT(read[1], SizeIs(Gt(read[0].size())));
        for (std::size_t i = 0; i < read[0].size(); ++i) {
            SCOPED_TRACE(read[0][i].path);
            EXPECT_EQ(read[1][i].path, read[0][i].path);
            EXPECT_THAT(read[1][i].placement, Pointwise(DoubleNear(1e-9), read[0][i].placement));
            EXPECT_THAT(read[1][i].box, Pointwise(DoubleNear(1e-9), read[0][i].box));
        }
    }
}

TEST_F(Packages, AnOccurrenceWhoseNameIsUnsetLoadsUnnamed) {
    for (const int count : {31, many_instances}) {
        SCOPED_TRACE(count);
        StepAssemblyFile file;
        const int block = file.block("block", {10, 20, 40});
        const int top = file.assembly("top");
        for (int i = 0; i < count; ++i) file.add(top, block, {100.0 * i, 0, 0}, {0, 0, 1}, {1, 0, 0}, {"named"});
        // `$$` in the replacement gives a single "$", the mark for an unset value, here with a
        // blank on either side. Only the first occurrence loses its name; the others keep theirs.
        const std::string text =
            std::regex_replace(file.text(), std::regex{"(NEXT_ASSEMBLY_USAGE_OCCURRENCE\\('',)'named'"}, "$1 $$ ",
                               std::regex_constants::format_first_only);
        load_alone("unset.step", text);
        EXPECT_THAT(errors(), IsEmpty());
        const std::vector<std::string> blocks = children_of("/top");
        ASSERT_THAT(blocks, SizeIs(count));
        // An occurrence without a name takes that of its part. The second is the first one still
        // called "named", and so has no number.
        EXPECT_EQ(blocks[0], "/top/block");
        EXPECT_EQ(blocks[1], "/top/named");
        EXPECT_THAT(box_of("/top/block"), IsBox({0, 0, 0}, {10, 20, 40}));
    }
}

TEST_F(Packages, AnAssemblyInsideItselfIsDamagedWithFewInstancesOrMany) {
    for (const int bolts : {1, 40}) {
        SCOPED_TRACE(bolts);
        StepAssemblyFile file;
        const int bolt = file.block("bolt", {10, 20, 40});
        const int row = file.assembly("row");
        const int plant = file.assembly("plant");
        for (int i = 0; i < bolts; ++i) file.add(row, bolt, {20.0 * i, 0, 0});
        // The plant holds the row and the row holds the plant, which closes the circle. With the
        // bolts this makes 3 occurrences or 42. A reader that follows the structure without
        // watching for a repeat would not come to an end.
        file.add(plant, row, {0, 0, 0});
        file.add(row, plant, {0, 100, 0});
        type(R"((load-package ")" + write("inside.step", file.text()) + "\")");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr("inside.step\". It is damaged.")));
        EXPECT_THAT(children_of("/"), ElementsAre("/Ventil-ä"));
    }
}

TEST_F(Packages, AnAssemblyNestedDeeperThanTheHostCanUseIsDamaged) {
    for (const int depth : {1000, 10000}) {
        SCOPED_TRACE(depth);
        StepAssemblyFile file;
        // The structure is built from the inside out: each new assembly takes the last one as its
        // single member, moved by 1 along x. After 1000 levels the box stands at x = 1000, and the
        // outermost assembly is "level999".
        int inner = file.block("box", {10, 20, 40});
        for (int level = 0; level < depth; ++level) {
            const int outer = file.assembly("level" + std::to_string(level));
            file.add(outer, inner, {1, 0, 0});
            inner = outer;
        }
        type(R"((load-package ")" + write("deep.step", file.text()) + "\")");
        if (depth == 1000) {
            EXPECT_THAT(errors(), IsEmpty());
            EXPECT_THAT(box_of("/level999"), IsBox({1000, 0, 0}, {1010, 20, 40}));
            // What the host reads, it writes; one more level it would not read back.
            type(R"((save-package "/level999" "$DIR/again.step"))");
            EXPECT_THAT(errors(), IsEmpty());
            // The accepted model has to go before the common check at the end, which expects the
            // fixture's assembly alone in both rounds.
            type(R"((delete-object "/level999"))");
        } else {
            EXPECT_THAT(errors(),
                        ElementsAre(HasSubstr("deep.step\". It is damaged: its assemblies nest more than 1000 deep.")));
        }
        EXPECT_THAT(children_of("/"), ElementsAre("/Ventil-ä"));
    }
}

TEST_F(Packages, AModelNestedDeeperThanTheHostReadsIsNotSaved) {
    // The first assembly and the 1000 that the loop nests in it make 1001, one more than may be
    // saved. The box gives the innermost one some content.
    type(R"((let ((path "/a"))
              (make-assembly path)
              (dotimes (level 1000) (setq path (format nil "~a/a" path)) (make-assembly path))
              (make-box (format nil "~a/box" path) 0,0,0 1,1,1)))");
    for (const std::string file : {"deep.pkg", "deep.step"}) {
        type(R"((save-package "/a" "$DIR/)" + file + "\")");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr("Its assemblies nest more than 1000 deep"))) << file;
        // The refusal must come without a file left under the name, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(path(file))) << file;
    }
}

/// A workplane as the user sees it: its frame, and each of its curves with all its numbers.
std::string workplane_at(const std::string& path) {
    // A workplane is turned into one line of text so that frame, order of curves, kind of each
    // curve and all numbers are compared at once, and a failure shows both sides in full.
    const standin::Occurrence workplane = standin::Model::get().find(path).value();
    const host::Frame frame = workplane.placement.frame();
    std::ostringstream shown;
    // Nine digits leave out the last bits, in which two equal frames may differ once they have
    // been calculated anew.
    shown << std::setprecision(9) << frame.origin.x << ',' << frame.origin.y << ',' << frame.origin.z << " w "
          << frame.w.x << ',' << frame.w.y << ',' << frame.w.z << " u " << frame.u.x << ',' << frame.u.y << ','
          << frame.u.z;
    workplane.body<standin::WorkplaneBody>().curves.for_each([&](standin::Id, const standin::geometry::Curve2d& curve) {
        // The index tells the kinds of curve apart even where their numbers agree, and the "c"
        // marks construction geometry.
        shown << " | " << curve.form.index() << (curve.construction ? "c" : "");
        std::visit(
            [&](const auto& form) {
                using Form = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<Form, standin::geometry::Line>) {
                    shown << ' ' << form.from.x << ',' << form.from.y << ' ' << form.to.x << ',' << form.to.y;
                } else if constexpr (std::is_same_v<Form, standin::geometry::Circle>) {
                    // What is neither a line nor a circle is taken for an arc in the last branch.
                    // A further kind of curve without `circle`, `start` and `span` would not
                    // compile there, and so asks for a branch of its own.
                    shown << ' ' << form.centre.x << ',' << form.centre.y << ' ' << form.radius;
                } else {
                    shown << ' ' << form.circle.centre.x << ',' << form.circle.centre.y << ' ' << form.circle.radius
                          << ' ' << form.start << ' ' << form.span;
                }
            },
            curve.form);
    });
    return shown.str();
}

TEST_F(Packages, AWorkplaneIsSavedWithItsFrameAndCurvesAndLoadsBackAsItWas) {
    type(R"((mapc 'delete-object (children "/"))
            (make-profile "/sketch" :polygon '(0,0 10,0 10,5) :centre 3,1 :radius 0.5 :origin 1,2,3 :normal 0,1,0
                          :u-dir 0,0,1)
            (make-assembly "/plant" :origin 50,0,0 :normal 1,0,0)
            (make-profile "/plant/shell" :centre 0,0 :radius 40 :origin 100,0,0)
            (make-box "/plant/box" 0,0,0 1,1,1)
            (make-profile "/plant/empty" :origin 5,5,5))");
    // An arc and a construction line, which no console command draws.
    const host::Workplane shell = oli::sd_pathname_to_wp("/plant/shell").value();
    standin::Model::command("curves", [&](standin::Model& model) {
        add_curve(model, shell, {standin::geometry::Arc{{{1, 2}, 3}, 0.5, 2}});
        add_curve(model, shell, {standin::geometry::Line{{0, 0}, {4, 4}}, /*construction=*/true});
    });
    const std::vector<std::string> paths = {"/sketch", "/plant/shell", "/plant/empty"};
    // The texts are taken before the first save, so later comparisons are against the model as it
    // was drawn and not against an earlier result of loading.
    std::vector<std::string> before;
    for (const std::string& workplane : paths) before.push_back(workplane_at(workplane));
    type(R"((save-package "/" "$DIR/all.pkg"))");
    EXPECT_THAT(messages(), IsEmpty());

    // Read in the host, and as a package from elsewhere, by the reader, which hands the workplanes over.
    for (const char* config : {".config", "other"}) {
        // With ".config" the package meets the key it was sealed with; with "other" it counts as a
        // file from elsewhere. The folder is set before the new session begins, and the session
        // starts with an empty model, so the loaded paths need no numbers.
        setenv("CONDUVA_CONFIG_DIR", path(config).c_str(), 1);
        restart();
        type(R"((load-package "$DIR/all.pkg"))");
        EXPECT_THAT(errors(), IsEmpty()) << config;
        EXPECT_THAT(messages(), IsEmpty()) << config;
        EXPECT_THAT(children_of("/plant"), ElementsAre("/plant/shell", "/plant/box", "/plant/empty")) << config;
        for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(workplane_at(paths[i]), before[i]) << config;
        // A reader that has been started has a process number other than 0. This proves that the
        // two rounds really took different ways, as their results are meant to be the same.
        EXPECT_EQ(host().package_reader.server() != 0, std::string{config} == "other");
    }
    setenv("CONDUVA_CONFIG_DIR", path(".config").c_str(), 1);

    // One workplane alone, as the grid's is saved.
    type(R"((save-package "/plant/shell" "$DIR/shell.pkg") (delete-object "/plant") (load-package "$DIR/shell.pkg"))");
    // The workplane was saved from inside "/plant", which had a frame of its own, and now stands
    // at the root. Its frame must still be the one noted before.
    EXPECT_EQ(workplane_at("/shell"), before[1]);

    // STEP keeps the curves as its wireframe, at their place, and says what it cannot keep.
    type(R"((make-profile "/empty") (save-package "/" "$DIR/all.step"))");
    EXPECT_THAT(messages(),
                ElementsAre("1 workplane without curves is left out: STEP keeps a workplane only as its curves."));
    type(R"((mapc 'delete-object (children "/")) (load-package "$DIR/all.step"))");
    EXPECT_THAT(messages(), ElementsAre(EndsWith("all.step\" holds no solid.")));
    EXPECT_THAT(children_of("/"), ElementsAre("/sketch", "/shell"));
    // The sketch's u runs along z and its v, being w × u, along x. The polygon's 0 to 10 in u so
    // becomes z from 3 to 13, its 0 to 5 in v becomes x from 1 to 6, and y stays at 2.
    EXPECT_THAT(box_of("/sketch"), IsBox({1, 2, 3}, {6, 2, 13}));
    EXPECT_THAT(box_of("/shell"), IsBox({60, -40, 0}, {140, 40, 0}, 1e-3));
    // Beside other objects an empty workplane is left out with a message. Here nothing would
    // remain to be written, so the save is an error.
    type(R"((make-profile "/nothing") (save-package "/nothing" "$DIR/nothing.step"))");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("A workplane without curves cannot be saved as STEP")));

    // Neither format keeps a part's coordinate systems, such as a placing dialog shows on a part.
    type(R"((make-box "/marked" 0,0,0 1,1,1))");
    elan_ui::pos_create_coordinate_system({.owner = object_at("/marked"), .point = {0, 0, 0}, .w_axis = {0, 0, 1}});
    for (const std::string file : {"marked.pkg", "marked.step"}) {
        type(R"((save-package "/marked" "$DIR/)" + file + "\")");
        EXPECT_THAT(messages(),
                    ElementsAre("1 coordinate system is left out of \"" + path(file) + "\": a file keeps none."));
    }
}

TEST_F(Packages, ANameIsKeptToALengthThatBothFormatsWriteAndReadBack) {
    // Each of the 500 characters takes four bytes, 2000 in all, which shows that the limit counts
    // characters and not bytes.
    std::string longest;
    for (int i = 0; i < 500; ++i) longest += "\xF0\x9F\x98\x80";  // The longest in UTF-8.
    type("(make-box \"/" + longest + "\" 0,0,0 1,2,3)");
    for (const std::string file : {"long.pkg", "long.step"}) {
        type("(save-package \"/" + longest + R"(" "$DIR/)" + file + "\")");
        type("(delete-object \"/" + longest + R"(") (load-package "$DIR/)" + file + "\")");
        EXPECT_THAT(errors(), IsEmpty()) << file;
        EXPECT_THAT(messages(), IsEmpty()) << file;
        EXPECT_THAT(box_of("/" + longest), IsBox({0, 0, 0}, {1, 2, 3})) << file;
    }
    // One more character, though it is a single byte, brings the name to 501 and over the limit.
    type("(make-box \"/" + longest + "a\" 0,0,0 1,1,1)");
    EXPECT_THAT(errors(),
                ElementsAre(HasSubstr("A name of 501 characters is longer than the 500 that a saved file keeps.")));

    // A file from elsewhere may hold a longer one, which is cut, and a name that is then taken still gets its number.
    type(R"((make-box "/a" 0,0,0 1,1,1) (save-package "/a" "$DIR/a.step"))");
    const std::string step = standin::read_bytes(path("a.step"));
    write("longer.step", std::regex_replace(step, std::regex{"'a'"}, "'" + std::string(5000, 'b') + "'"));
    type(R"((load-package "$DIR/longer.step") (load-package "$DIR/longer.step"))");
    const std::string cut =
        "1 name in \"" + path("longer.step") + "\" is cut to the 500 characters that a saved file keeps.";
    EXPECT_THAT(messages(), ElementsAre(cut, cut));
    // The number counts towards the limit: the second name gives up two characters for ".1", and
    // 498 + 2 is 500 again.
    EXPECT_THAT(children_of("/"), IsSupersetOf({"/" + std::string(500, 'b'), "/" + std::string(498, 'b') + ".1"}));
}

TEST_F(Packages, ASaveWritesTheFileThatItIsGivenAsItIsAndRefusesWhatIsNoFile) {
    namespace fs = std::filesystem;
    // Leaves a file with old content and answers its path, so that a case can change its mode or
    // link to it in the same expression.
    const auto old_file = [this](const std::string& name) {
        write(name, "old");
        return path(name);
    };
    const struct {
        const char* name;
        std::function<void()> make;
        const char* error;    ///< Empty when it is saved.
        const char* written;  ///< The file that then holds the package.
    } cases[] = {
        {"private.pkg", [&] { chmod(old_file("private.pkg").c_str(), 0600); }, "", "private.pkg"},
        {"shared.pkg", [&] { chmod(old_file("shared.pkg").c_str(), 0664); }, "", "shared.pkg"},
        // A relative link is read from its own folder.
        {"link.pkg",
         [&] {
             fs::create_directory(path("sub"));
             // The target is read from the folder of the link, not from where the host runs. "sub"
             // has to exist, since the system walks through it before going back up.
             fs::create_symlink("sub/../linked.pkg", path("link.pkg"));
             old_file("linked.pkg");
         },
         "", "linked.pkg"},
        {"to nothing.pkg", [&] { fs::create_symlink(path("named.pkg"), path("to nothing.pkg")); }, "", "named.pkg"},
        {"hard.pkg", [&] { fs::create_hard_link(old_file("hard.pkg"), path("other name.pkg")); }, "", "other name.pkg"},
        {"fifo.pkg", [&] { mkfifo(path("fifo.pkg").c_str(), 0600); }, "it is not a regular file", ""},
        {"folder.pkg", [&] { fs::create_directory(path("folder.pkg")); }, "Is a directory", ""},
    };
    for (const auto& [name, make, error, written] : cases) {
        make();
        // `lstat` looks at the link itself. With `stat`, a link that the save had replaced by a
        // plain file would not be noticed.
        struct stat before {};
        ASSERT_EQ(lstat(path(name).c_str(), &before), 0) << name;
        type(R"((save-package "/Ventil-ä" "$DIR/)" + std::string{name} + "\")");
        struct stat after {};
        ASSERT_EQ(lstat(path(name).c_str(), &after), 0) << name;
        EXPECT_EQ(after.st_mode, before.st_mode) << name << ": it is still of its kind, with its mode";
        if (*error != '\0') {
            EXPECT_THAT(errors(), ElementsAre("save-package: Cannot write \"" + path(name) + "\": " + error + "."))
                << name;
            continue;
        }
        EXPECT_THAT(errors(), IsEmpty()) << name;
        EXPECT_TRUE(standin::read_bytes(path(written)).starts_with("BINFILE")) << name;
    }
    // A save that put a new file in the place of the name would leave the count at 1 and the other
    // name with the old content.
    EXPECT_EQ(fs::hard_link_count(path("hard.pkg")), 2);
    for (const fs::directory_entry& entry : fs::directory_iterator{path()}) {
        EXPECT_NE(entry.path().extension(), ".part") << "no draft is left";
    }
}

TEST_F(Packages, AFileThatTheUserMayNotWriteIsRefusedAndOneInAFolderThatTheyMayNotWriteIsWrittenInPlace) {
    // The superuser may write any file, so the host runs as a user who may not.
    const std::string as_user = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const std::string folder = path("user");
    std::filesystem::create_directories(folder + "/shut");
    write("user/locked.pkg", "old");
    write("user/shut/open.pkg", "old");
    write("user/save.lsp", R"((make-box "/b" 0,0,0 1,1,1) (save-package "/b" "user/locked.pkg")
                               (save-package "/b" "user/shut/open.pkg"))");
    // Other users may pass through the folder to reach "user", but may not list it.
    chmod(path().c_str(), 0711);
    const std::string owner = as_user.empty() ? "" : "chown -R nobody:nogroup user && ";
    // The owner is changed first, as the rights set afterwards are meant for the user who runs the
    // host. Mode 555 on "shut" means that no draft can be made beside the file, while the file
    // itself, at 666, may be written.
    const auto [status, shown] = run_process(owner + "chmod 444 user/locked.pkg && chmod 666 user/shut/open.pkg && " +
                                             "chmod 555 user/shut && CONDUVA_CONFIG_DIR=user/config " + as_user +
                                             CONDUVA_HOST " --batch user/save.lsp 2>&1");
    // The first save fails and the second still runs, as the file in "shut" shows. One error is
    // enough to make the status 1.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(shown, "error: user/save.lsp:1: save-package: Cannot write \"user/locked.pkg\": Permission denied.\n");
    EXPECT_EQ(standin::read_bytes(folder + "/locked.pkg"), "old");
    EXPECT_TRUE(standin::read_bytes(folder + "/shut/open.pkg").starts_with("BINFILE"));
}

TEST_F(Packages, AFileThatCrashesTheKernelsTransferIsOnlyDamagedWhereItBrokeOff) {
    type(R"((make-tube "/tube" '(0,0,0 0,0,50)) (save-package "/tube" "$DIR/tube.step"))");
    // The transfer takes a point for a curve, and reads through a null pointer.
    const std::regex curve{R"((DEFINITIONAL_REPRESENTATION\('',\(#)\d+)"};
    // In the replacement `$01` is the first group in its two-digit form, and "12" is plain text
    // after it, so each curve reference becomes #12. Written as `$112` it would ask for group 11.
    const std::string misled = std::regex_replace(standin::read_bytes(path("tube.step")), curve, "$0112");
    write("misled.step", misled);
    type(R"((load-package "$DIR/misled.step") (load-package "$DIR/tube.step"))");
    EXPECT_THAT(errors(), ElementsAre(AllOf(HasSubstr("misled.step"),
                                            EndsWith(first_of(misled, "MANIFOLD_SOLID_BREP") + " cannot be read."))));
    // The assembly, the tube and the one loaded after the failure: the crash cost neither the
    // session nor the next file.
    EXPECT_THAT(children_of("/"), SizeIs(3));
}

/// A file from elsewhere that takes the reader some time: a STEP file of many parts.
class SlowFiles : public Packages {
protected:
    // Loading the file once starts the reader, so tests can take its process number at their
    // beginning. After that "/slow" and "/slow.1" exist, and the next load becomes "/slow.2".
    SlowFiles() {
        type(R"((make-assembly "/slow")
                (dotimes (i 60) (make-box (format nil "/slow/b~a" i) (standin::make-point (list (* 20 i) 0 0))
                                          (standin::make-point (list (+ (* 20 i) 10) 10 10))))
                (save-package "/slow" "$DIR/slow.step") (load-package "$DIR/slow.step"))");
        before_ = children_of("/");
    }

    /// The reader's children that read a file, whose input is a file in memory; the others wait for one.
    static std::vector<pid_t> reading_children(int server) {
        std::vector<pid_t> reading;
        for (const pid_t child : child_processes(server)) {
            const std::filesystem::path input = "/proc/" + std::to_string(child) + "/fd/0";
            std::error_code ignored;
            // A child may end between being listed and being looked at. The form with an error
            // code then gives an empty path, which does not match, where the other would throw.
            if (std::filesystem::read_symlink(input, ignored).string().starts_with("/memfd:")) reading.push_back(child);
        }
        return reading;
    }

    /// The reader's child while it reads the next file: one that did not read one before. None when the read has
    /// ended before one was seen.
    static std::optional<pid_t> reading_child(int server, const std::vector<pid_t>& earlier) {
        // Looks again without a pause, as the child may read for just a short time. The minute is
        // a bound for a machine under load, not a time that is expected to pass.
        for (const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes{1};
             std::chrono::steady_clock::now() < patience;) {
            for (const pid_t child : reading_children(server)) {
                if (std::ranges::find(earlier, child) == earlier.end()) return child;
            }
        }
        return std::nullopt;
    }

    Lines before_;
};

TEST_F(Packages, APackageThisUserWroteIsReadInTheHostAndAnyOtherByTheReader) {
    type(R"((save-package "/Ventil-ä" "$DIR/own.pkg"))");
    const std::string own = standin::read_bytes(path("own.pkg"));
    // Other readers find the document where it was, and the checksum on the last line.
    EXPECT_THAT(own, StartsWith("BINFILE"));
    // The two lines need 49 characters and the checksum's digits, so the last 80 bytes hold them
    // with room for up to 31 digits.
    EXPECT_THAT(own.substr(own.size() - 80), ContainsRegex("\nseal [0-9a-f]{32}\nchecksum [0-9]+\n$"));
    EXPECT_EQ(std::filesystem::status(path(".config/seal-key")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    restart();
    type(R"((load-package "$DIR/own.pkg"))");
    expect_the_valve();
    // No reader was started, so the host itself read the file. The check needs the new session
    // above it, in which no other file has been loaded.
    EXPECT_EQ(host().package_reader.server(), 0);

    // Another user's host has another key.
    setenv("CONDUVA_CONFIG_DIR", path("other").c_str(), 1);
    type(R"((load-package "$DIR/own.pkg"))");
    EXPECT_NE(host().package_reader.server(), 0);
    setenv("CONDUVA_CONFIG_DIR", path(".config").c_str(), 1);
    // A document changed under its seal goes to the reader too, which refuses it.
    std::string forged = own;
    // One bit in the middle is turned over. The length and the lines at the end stay as they were,
    // so only a comparison of seal or checksum with the content can tell.
    forged[own.size() / 2] ^= 1;
    type(R"((load-package ")" + write("forged.pkg", forged) + "\")");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("forged.pkg")));
    EXPECT_THAT(children_of("/"), ElementsAre("/Ventil-ä", "/Ventil-ä.1"));
}

/// Each case has a folder of its own for its key, and a session of its own.
class SealKeyFiles : public Packages {
protected:
    static constexpr const char* no_key = "There is no seal key. ";

    static bool sealed(const std::string& bytes) { return bytes.find("\nseal ") != std::string::npos; }

    /// Saves a box in a new session with its key in that folder, and answers the package's bytes.
    std::string saved_with_key_in(const std::string& folder) {
        // The folder is set before the new session starts, so that the save that follows is the
        // session's first use of a key from there.
        setenv("CONDUVA_CONFIG_DIR", folder.c_str(), 1);
        restart();
        type(R"((make-box "/b" 0,0,0 1,1,1) (save-package "/b" "$DIR/b.pkg"))");
        return standin::read_bytes(path("b.pkg"));
    }

    /// Whether a new session with the key in that folder reads the package in the host.
    bool read_in_the_host(const std::string& folder) {
        setenv("CONDUVA_CONFIG_DIR", folder.c_str(), 1);
        restart();
        type(R"((load-package "$DIR/b.pkg"))");
        // The package has to load in either case; what differs is who reads it. A reader's process
        // number of 0 afterwards means that the host did.
        EXPECT_THAT(children_of("/"), ElementsAre("/b"));
        return host().package_reader.server() == 0;
    }
};

TEST_F(SealKeyFiles, OneThatCannotBeAKeyIsMadeAnewAndThatIsSaidOnce) {
    // Each case spoils one thing and keeps the rest right: the file of the wrong size has mode
    // 600, the one with mode 644 has its 16 bytes. The reason in the message can so come from that
    // one fault alone.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;  ///< Puts it in place.
        const char* reason;
    } cases[] = {
        {"empty",
         [](const std::string& file) {
             std::ofstream{file};
             chmod(file.c_str(), 0600);
         },
         "it holds 0 bytes, not 16"},
        {"of another size",
         [](const std::string& file) {
             std::ofstream{file} << "0123456789abcde";
             chmod(file.c_str(), 0600);
         },
         "it holds 15 bytes, not 16"},
        // As a careless copy or a restore leaves it.
        {"open to others",
         [](const std::string& file) {
             std::ofstream{file} << "0123456789abcdef";
             chmod(file.c_str(), 0644);
         },
         "other users may read it (its mode was 644)"},
        {"of another owner",
         [](const std::string& file) {
             std::ofstream{file} << "0123456789abcdef";
             chmod(file.c_str(), 0600);
             // Only the superuser can give a file away; others have no such file to meet.
             if (chown(file.c_str(), geteuid() + 1000, -1) != 0) chmod(file.c_str(), 0640);
         },
         geteuid() == 0 ? "it belongs to another user" : "other users may read it (its mode was 640)"},
        // It blocks a reader that opens it until a writer comes, and none comes.
        {"a FIFO", [](const std::string& file) { mkfifo(file.c_str(), 0600); }, "it is not a regular file"},
        {"a folder", [](const std::string& file) { std::filesystem::create_directory(file); },
         "it is not a regular file"},
        {"a link", [](const std::string& file) { std::filesystem::create_symlink("/dev/zero", file); },
         "it is a symbolic link"},
    };
    for (const auto& [name, make, reason] : cases) {
        const std::string folder = path(name);
        std::filesystem::create_directory(folder);
        // The mode is set outright, since the process's mask takes part in what `create_directory`
        // gives. A folder that others may change would be refused as a whole, and the file in it
        // would not be what decides.
        chmod(folder.c_str(), 0700);
        make(folder + "/seal-key");
        EXPECT_TRUE(sealed(saved_with_key_in(folder))) << name;
        EXPECT_THAT(messages(),
                    ElementsAre("The seal key in \"" + folder + "\" was replaced by a new one, since " + reason +
                                ". Packages saved before are read as files from elsewhere from now on, "
                                "each in a process of its own, which takes longer; saved again, they are "
                                "sealed anew."))
            << name;
        struct stat key {};
        // Not following links matters here: the link to a device must have been replaced by a
        // regular file, not written through.
        ASSERT_EQ(lstat((folder + "/seal-key").c_str(), &key), 0) << name;
        EXPECT_TRUE(S_ISREG(key.st_mode)) << name;
        EXPECT_EQ(key.st_mode & 0777, 0600) << name;
        EXPECT_EQ(key.st_uid, geteuid()) << name;
        EXPECT_EQ(key.st_size, 16) << name;
        // A further session reads the package in the host, so the new key was stored and is the
        // one that sealed it. The absence of messages shows that the replacement is not announced
        // again.
        EXPECT_TRUE(read_in_the_host(folder)) << name;
        EXPECT_THAT(messages(), IsEmpty()) << name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator{folder}, {}), 1) << name << ": no draft is left";
    }
}

TEST_F(SealKeyFiles, AFolderThatOthersMayChangeHoldsNoneAndThatIsSaidOnce) {
    // This key and the package sealed with it are good. Copies of the key are put into the folders
    // below, so the rights of the folders alone decide whether it is used.
    const std::string own = path("own");
    saved_with_key_in(own);
    const auto folder_of = [this](const std::string& name, mode_t mode) {
        std::filesystem::create_directory(path(name));
        chmod(path(name).c_str(), mode);
        return path(name);
    };
    const struct {
        std::string folder;  ///< $CONDUVA_CONFIG_DIR, which is given a copy of the user's own key.
        std::string said;    ///< The folder that the message names; empty when the key is good.
    } cases[] = {
        {folder_of("open", 0777), path("open")},
        {folder_of("group", 0770), path("group")},
        {folder_of("on the way", 0777) + "/conduva", path("on the way")},
        {folder_of("link's", 0777) + "/link", path("link's")},
        // Another user may put things in it, but not change what is this user's.
        {folder_of("sticky", 01777) + "/conduva", ""},
        {folder_of("sticky for the group", 01770) + "/conduva", ""},
    };
    std::filesystem::create_directory(path("linked"));
    chmod(path("linked").c_str(), 0700);
    // The folder linked to is closed to others, but the link stands in one that is open to them
    // and could be pointed elsewhere. The message therefore names the folder of the link.
    std::filesystem::create_directory_symlink(path("linked"), path("link's/link"));
    for (const auto& [folder, said] : cases) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(own + "/seal-key", folder + "/seal-key",
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(read_in_the_host(folder), said.empty()) << folder;
        // Together with the load before it, the session comes to need the key four times. The
        // single message expected below shows that it speaks once and then stays quiet.
        type(
            R"((save-package "/b" "$DIR/again.pkg") (load-package "$DIR/again.pkg") (save-package "/b" "$DIR/again.pkg"))");
        if (said.empty()) {
            EXPECT_THAT(messages(), IsEmpty()) << folder;
            EXPECT_TRUE(sealed(standin::read_bytes(path("again.pkg")))) << folder;
            continue;
        }
        EXPECT_THAT(messages(), ElementsAre(no_key + ('"' + said) +
                                            "\" may be changed by other users, who could put their own key in it. "
                                            "Packages are saved without a seal, and each is read in a process of "
                                            "its own."))
            << folder;
        EXPECT_FALSE(sealed(standin::read_bytes(path("again.pkg")))) << folder;
    }
}

TEST_F(SealKeyFiles, WhereNoneCanBeMadeThatIsSaidOnce) {
    const std::string folder = path("full");
    // The folder in the key's place has something in it, which sets it apart from the empty one
    // that could be replaced. Its content must still be there at the end.
    std::filesystem::create_directories(folder + "/seal-key/kept");
    chmod(folder.c_str(), 0700);
    saved_with_key_in(folder);
    type(R"((load-package "$DIR/b.pkg") (save-package "/b" "$DIR/b.pkg"))");
    EXPECT_THAT(messages(), ElementsAre(no_key + ('"' + folder) +
                                        "/seal-key\" cannot be a seal key, and cannot be replaced: Is a directory. "
                                        "Packages are saved without a seal, and each is read in a process of its "
                                        "own."));
    EXPECT_TRUE(std::filesystem::exists(folder + "/seal-key/kept"));
}

TEST_F(Packages, AReadersAnswerIsTakenOnlyWhole) {
    type(R"((save-package "/Ventil-ä" "$DIR/own.pkg"))");
    const std::string handover =
        standin::geometry::write_handover(standin::geometry::read_package(standin::read_bytes(path("own.pkg"))));
    // An answer is a word, the number of bytes to follow, a line feed and those bytes. The number
    // is what lets a shortened answer be told from a whole one.
    const std::string whole = "ok " + std::to_string(handover.size()) + '\n' + handover;
    EXPECT_THAT(standin::geometry::read_handover(standin::take_answer(whole)).objects, SizeIs(1));
    // "It is bad." has the ten characters that its answer announces and is passed on as the error.
    // "It is" falls short of 30 and counts as broken off. An "ok" without a number, or an unknown
    // word, cannot be read at all.
    const struct {
        std::string answer;
        const char* error;
    } cases[] = {
        // A child killed while it wrote leaves its answer cut short, wherever it was.
        {whole.substr(0, whole.size() - 1), "before its answer was whole"},
        {whole.substr(0, whole.size() / 2), "before its answer was whole"},
        {"error 10\nIt is bad.", "It is bad."},
        {"error 30\nIt is", "before its answer was whole"},
        {"ok\n" + handover, "cannot read"},
        {"maybe 0\n", "cannot read"},
    };
    for (const auto& [answer, error] : cases) {
        EXPECT_THAT([&] { standin::take_answer(answer); }, ThrowsMessage<host::Error>(HasSubstr(error)))
            << answer.substr(0, 20);
    }
}

TEST_F(Packages, AnAnswerWhoseCountsLieIsRefusedWithoutTakingTheHostsMemory) {
    // Gives the eight bytes of the number as they lie in memory, the form in which the handover
    // holds its counts.
    const auto number = [](std::uint64_t value) { return std::string(reinterpret_cast<const char*>(&value), 8); };
    // Ten megabytes of nothing, after counts that each claim more than they could hold: of motions, of shapes, and of
    // an assembly's members and a part's attributes after a handover of no shapes.
    const std::string nothing(10U << 20U, '\0');
    std::string no_shapes;
    for (int table = 0; table < 6; ++table) no_shapes += number(0);
    const std::string claims[] = {
        number(10'000'000) + nothing,
        number(0) + number(0) + number(0) + number(0) + number(10'000'000) + nothing,
        no_shapes + number(1) + '\1' + number(0) + number(1'000'000) + nothing,
        no_shapes + number(1) + '\0' + number(2'000'000) + nothing,
    };
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const std::string& records : claims) {
        // The size of the answer is true, so `take_answer` lets it through and the counts inside
        // are what `read_handover` has to refuse.
        const std::string answer = "ok " + std::to_string(records.size()) + '\n' + records;
        EXPECT_THAT([&] { standin::geometry::read_handover(standin::take_answer(answer)); },
                    ThrowsMessage<host::Error>(HasSubstr("cannot read")));
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Linux gives the peak in units of 1024 bytes. It is the highest use so far and does not fall
    // again, so the difference covers all claims together, and must stay under 256 MiB.
    EXPECT_LT(static_cast<std::size_t>(after.ru_maxrss - before.ru_maxrss) * 1024, 256U << 20U);
}

TEST_F(SlowFiles, EachFileIsReadByAFreshChildOfOneReaderThatIsStartedAgainWhenItEnds) {
    const int server = host().package_reader.server();
    type(R"((load-package "$DIR/slow.step"))");
    EXPECT_EQ(host().package_reader.server(), server);
    kill(server, SIGKILL);
    type(R"((load-package "$DIR/slow.step"))");
    EXPECT_NE(host().package_reader.server(), server);
    // Both loads gave an object: the one by the running reader, and the one for which a new reader
    // had to be started.
    EXPECT_THAT(children_of("/"), SizeIs(before_.size() + 2));
}

TEST_F(SlowFiles, CtrlCStopsTheReadingOfAFile) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    // This changes how the whole process takes SIGINT, so the earlier handling is noted before and
    // put back after.
    standin::note_interrupts_while_busy();
    // The typed line blocks this thread until the load ends, so the interrupt must come from
    // another. It waits until the host can be stopped, so that the signal meets a load under way.
    std::thread user{[] {
        while (!standin::waiting_stoppably()) std::this_thread::yield();
        kill(getpid(), SIGINT);
    }};
    type(R"((load-package "$DIR/slow.step"))");
    // The thread is joined before the old handling returns. A signal that came later would meet
    // that handling, which by default ends the process.
    user.join();
    sigaction(SIGINT, &before, nullptr);
    EXPECT_THAT(errors(), ElementsAre(HasSubstr('"' + path("slow.step") + "\". Reading it was stopped.")));
    EXPECT_EQ(children_of("/"), before_);
}

TEST_F(SlowFiles, AReaderThatIsKilledSaysSoAndTheNextFileIsReadAsEver) {
    // By the system, and by its filter for a call that it may not make.
    for (const auto& [signal, error] :
         {std::pair{SIGKILL, "reader was killed"}, {SIGSYS, "its reader broke down on it."}}) {
        const int server = host().package_reader.server();
        // The children reading now are listed when the thread's function is built, before the load
        // is typed. A child still busy with an earlier file is so not mistaken for the new one.
        std::thread system{[server, signal, earlier = reading_children(server)] {
            if (const auto child = reading_child(server, earlier)) kill(*child, signal);
        }};
        type(R"((load-package "$DIR/slow.step"))");
        system.join();
        EXPECT_THAT(errors(), ElementsAre(AllOf(HasSubstr(path("slow.step")), HasSubstr(error))));
        EXPECT_EQ(children_of("/"), before_);
        type(R"((load-package "$DIR/slow.step"))");
        EXPECT_THAT(children_of("/"), SizeIs(before_.size() + 1));
        // The signal went to the child alone. The server must outlive it and serve the next file,
        // so its number stays the same.
        EXPECT_EQ(host().package_reader.server(), server);
        type(R"((delete-object "/slow.2"))");
        before_ = children_of("/");
    }
}

TEST_F(SlowFiles, CtrlCStopsTheWaitForAStoppedReaderThatDidNotAnswer) {
    const int server = host().package_reader.server();
    // A stopped process keeps its number and its connections but answers nothing, which looks
    // different to the host from a reader that has ended.
    kill(server, SIGSTOP);
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    standin::note_interrupts_while_busy();
    std::thread user{[] {
        while (!standin::waiting_stoppably()) std::this_thread::yield();
        kill(getpid(), SIGINT);
    }};
    const auto start = std::chrono::steady_clock::now();
    type(R"((load-package "$DIR/slow.step"))");
    const auto waited = std::chrono::steady_clock::now() - start;
    user.join();
    sigaction(SIGINT, &before, nullptr);
    EXPECT_THAT(errors(), ElementsAre(HasSubstr('"' + path("slow.step") + "\". Its reader did not answer.")));
    // Not the whole time that a file may take.
    EXPECT_LT(waited, std::chrono::seconds{30});
    EXPECT_EQ(children_of("/"), before_);
    // A reader that did not answer is replaced.
    type(R"((load-package "$DIR/slow.step"))");
    EXPECT_THAT(children_of("/"), SizeIs(before_.size() + 1));
    EXPECT_NE(host().package_reader.server(), server);
}

// Whenever it comes, a signal that ends the reader is said: it cannot pass for a file that holds nothing.
TEST_F(SlowFiles, AReaderEndedByASignalWhileItReadsSaysWhichSignal) {
    const int server = host().package_reader.server();
    for (const int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTERM}) {
        for (const int delay : {0, 40, 80, 120, 160, 200, 250, 300}) {
            SCOPED_TRACE(testing::Message{} << sigabbrev_np(signal) << " after " << delay << " ms");
            std::thread system{[&, earlier = reading_children(server)] {
                const std::optional<pid_t> child = reading_child(server, earlier);
                std::this_thread::sleep_for(std::chrono::milliseconds{delay});
                // The child may have finished during the delay, or may not have been seen at all,
                // in which case no signal is sent.
                if (child) kill(*child, signal);
            }};
            type(R"((load-package "$DIR/slow.step"))");
            system.join();
            const Lines shown = errors();
            // With a late signal the file may be loaded already. Both outcomes are allowed: a
            // whole object, which is removed again as the last child of the root, or an error with
            // the signal's name.
            if (shown.empty()) {
                type(R"((delete-object ")" + children_of("/").back() + "\")");
            } else {
                EXPECT_THAT(shown,
                            ElementsAre(EndsWith(std::string{"ended by the signal SIG"} + sigabbrev_np(signal) + '.')));
            }
            EXPECT_EQ(children_of("/"), before_);
        }
    }
}

TEST_F(SlowFiles, ChildrenThatDieBeforeTheirFileComesLoseNoFile) {
    const int server = host().package_reader.server();
    for (int round = 0; round < 2; ++round) {
        // Those that wait for a file, and the one that answered last, if it has not ended yet.
        for (const pid_t child : child_processes(server)) kill(child, SIGKILL);
        // The children that would have taken the file are gone, and the load must still succeed
        // without an error. The second round repeats this with those that took their place.
        type(R"((load-package "$DIR/slow.step"))");
        EXPECT_THAT(errors(), IsEmpty());
        EXPECT_THAT(children_of("/"), SizeIs(before_.size() + round + 1));
    }
    EXPECT_EQ(host().package_reader.server(), server);
}

TEST_F(Packages, AFileWithoutEndIsRefusedAtTheHostsLimitOfMemory) {
    // Files under /proc give a size of 0, so the limit cannot be applied from the size beforehand.
    // The reading itself has to stop when it gets there.
    std::filesystem::create_symlink("/proc/self/pagemap", path("endless.pkg"));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    type(R"((load-package "$DIR/endless.pkg"))");
    EXPECT_THAT(errors(), ElementsAre(EndsWith("endless.pkg\": it is too large.")));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto grown = static_cast<std::size_t>(after.ru_maxrss - before.ru_maxrss) * 1024;
    // Up to the limit may be held in memory before the refusal; the 256 MiB on top leave room for
    // the growth of buffers.
    EXPECT_LT(grown, standin::largest_file_read() + (256U << 20U));
}

TEST_F(Packages, AStepFileWithALongCommentLoads) {
    type(R"((make-box "/box" 0,0,0 10,20,40) (save-package "/box" "$DIR/box.step"))");
    const std::string step = standin::read_bytes(path("box.step"));
    const std::size_t data = step.find("DATA;");
    // The comment has 1 MiB of text and a lone apostrophe at its end. A reader that took it for
    // the start of a string would run on into the data.
    write("commented.step", step.substr(0, data) + "/* " + std::string(1 << 20, 'x') + "' */\n" + step.substr(data));
    type(R"((load-package "$DIR/commented.step"))");
    EXPECT_THAT(box_of("/box.1"), IsBox({0, 0, 0}, {10, 20, 40}));
}

}  // namespace

namespace {

TEST_F(Packages, AFileThatPassedIsRehearsedOnlyOnceWhileItStaysAsItWasUnderThisKey) {
    type(R"((make-box "/box" 0,0,0 10,20,30) (save-package "/box" "$DIR/box.step") (delete-object "/box"))");
    const std::string step = standin::read_bytes(path("box.step"));
    write("renamed.step", std::regex_replace(step, std::regex{"'box'"}, "'crate'"));
    // So little time that no rehearsal ends in it, while reading a box does.
    const std::string hurried = "(setf *time-allowed* 0.00001)";
    // Allows too little time for a rehearsal, loads, and sets the time back to 1, so that the
    // answer tells whether the rehearsal was left out. A loaded object is deleted under both
    // names, since "renamed.step" gives a crate; the error about the one that is missing is
    // dropped.
    const auto loads = [&](const std::string& file) {
        type(hurried + " (load-package \"$DIR/" + file + "\") (setf *time-allowed* 1)");
        const Lines shown = errors();
        if (shown.empty()) type(R"((delete-object "/box") (delete-object "/crate"))");
        errors();
        return shown.empty();
    };
    const Lines before = children_of("/");
    type(hurried + R"( (load-package "$DIR/box.step") (setf *time-allowed* 1))");
    EXPECT_THAT(errors(),
                ElementsAre(ContainsRegex("box.step\". It takes too long to read: it was stopped after [0-9]+ "
                                          "s. \\(setf \\*time-allowed\\* 2\\) gives it twice the time.$")));
    EXPECT_EQ(children_of("/"), before);
    // With the usual time the file passes and is noted. The hurried load after it succeeds for
    // that reason alone, as the same load failed above.
    type(R"((load-package "$DIR/box.step") (delete-object "/box"))");
    EXPECT_THAT(errors(), IsEmpty());
    EXPECT_TRUE(loads("box.step"));
    // A changed file, another key's record, and the record in a later session.
    EXPECT_FALSE(loads("renamed.step"));
    std::filesystem::create_directories(path("other"));
    std::filesystem::permissions(path("other"), std::filesystem::perms::owner_all);
    setenv("CONDUVA_CONFIG_DIR", path("other").c_str(), 1);
    // The save makes a key in the new folder, which has been closed to others before. The record
    // is copied in after that, so it lies beside a key other than the one it was made under and
    // must not count.
    type(R"((save-package "/" "$DIR/nothing.pkg"))");
    errors();
    std::filesystem::copy_file(path(".config/passed-files"), path("other/passed-files"));
    EXPECT_FALSE(loads("box.step"));
    setenv("CONDUVA_CONFIG_DIR", path(".config").c_str(), 1);
    // The new session has no memory of the earlier loads, so success here shows that the record is
    // kept on the disk.
    restart();
    EXPECT_TRUE(loads("box.step"));
}

TEST_F(Packages, HostsThatLoadSmallFilesAtOnceAreNeverRefused) {
    // Loads that follow each other closely, in hosts that share the processors, each find their spares still warming
    // themselves, so that most go to a child forked for them, which may answer before its server hears that it took
    // the file. 300 loads a host, as the sanitizers make 1,000 take minutes.
    constexpr int hosts = 8;
    constexpr int loads = 300;
    type(R"((make-box "/box" 0,0,0 10,20,30) (save-package "/box" "$DIR/box.step"))");
    // Each load answers a list of one path, so the sum of the lengths is the number of loads that
    // gave an object, 300 when none was refused.
    const std::string script = write("loads.lsp", "(let ((loaded 0)) (dotimes (i " + std::to_string(loads) +
                                                      ") (incf loaded (length (load-package \"" + path("box.step") +
                                                      "\")))) (format t \"~a~%\" loaded))");
    std::string command = "{ ";
    for (int i = 0; i < hosts; ++i) {
        const std::string n = path(std::to_string(i));
        // Each host writes its exit status to a file of its own, because `wait` without arguments
        // answers 0 whatever its children returned. Error output goes to the same file as the
        // count, so an error would show beside it.
        command +=
            "('" CONDUVA_HOST "' --batch '" + script + "' >'" + n + ".out' 2>&1; echo $? >'" + n + ".status') & ";
    }
    ASSERT_EQ(run_process(command + "wait; }").status, 0);
    for (int i = 0; i < hosts; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(standin::read_bytes(path(n + ".status")), "0\n");
        // The output must be the number and nothing else, so a refusal in any of the 300 loads
        // fails the host it came from.
        EXPECT_EQ(standin::read_bytes(path(n + ".out")), std::to_string(loads) + "\n");
    }
}

}  // namespace

/*
 * Runs the host in batch mode over a copied add-on and each example script, then judges what the
 * example says, draws and saves. The fixture copies the folders and writes two small start
 * scripts; the test runs these, the part library and the example in one process. The picture is
 * compared byte for byte with the published one, and a saved STEP file is loaded again to count
 * its solids.
 */
#include <cstdlib>

#include "host/files.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

namespace fs = std::filesystem;

struct Example {
    std::string name;
    // Solids expected in the example's STEP file; 0, as for tube_grid, ends the test before that
    // file is loaded.
    int solids;
};

void PrintTo(const Example& example, std::ostream* out) {
    *out << example.name;
}

/// On a copy of the add-on and the examples, so that nothing is written into the source tree.
class Examples : public Story, public WithParamInterface<Example> {
protected:
    Examples() {
        for (const std::string folder : {"addon", "examples"}) {
            fs::copy(CONDUVA_SOURCE_DIR "/" + folder, path(folder), fs::copy_options::recursive);
        }
        write("first_use.txt", R"((setf cv_path "$DIR/addon") (load "$DIR/addon/settings.lisp"))");
        write("vault.txt", R"((load "$DIR/addon/vault.lisp"))");
    }
};

TEST_P(Examples, RunWithoutAnErrorAndWriteWhatTheySay) {
    const auto& [name, solids] = GetParam();
    const auto [status, shown] = run_process(
        CONDUVA_HOST " --batch first_use.txt examples/library/make_parts.txt vault.txt examples/" + name + ".txt");
    EXPECT_EQ(status, 0) << shown;
    EXPECT_THAT(shown.substr(shown.find("message: ")), StartsWith("message: Wrote " + name + ".svg"));
    // An example draws the same each time, and the README shows what it draws. scripts/refresh-golden renews them.
    const std::string picture = standin::read_bytes(path(name + ".svg"));
    const std::string published = CONDUVA_SOURCE_DIR "/docs/pictures/" + name + ".svg";
    // With the variable set the published picture is replaced first, so the comparison below then
    // passes by itself.
    if (std::getenv("CONDUVA_REFRESH_GOLDEN")) host::write_text_file(published, picture);
    EXPECT_THAT(picture, HasSubstr("</svg>"));
    EXPECT_TRUE(picture == standin::read_bytes(published)) << published << " is not what the example draws now";
    if (solids == 0) return;
    type("(load-package \"$DIR/" + name + ".step\")");
    EXPECT_EQ(solids_of("/"), solids);
}

INSTANTIATE_TEST_SUITE_P(Each, Examples,
                         Values(Example{"menu", 18}, Example{"workmanager", 28}, Example{"hanger", 7},
                                Example{"hose", 3}, Example{"coil", 2}, Example{"tube_grid", 0}),
                         PrintToStringParamName());

}  // namespace

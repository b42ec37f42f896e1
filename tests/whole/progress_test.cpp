#include <regex>
#include <string>
#include <vector>

#include "tests/support/story.hpp"
#include "tests/support/terminal.hpp"

namespace {

/// 24 hoses saved as STEP take some seconds to load and to draw, and each part is counted.
class Progress : public Story {
protected:
    Progress() {
        type(R"((make-assembly "/hoses") (dotimes (i 24) (make-tube (format nil "/hoses/hose~a" i)
                  (list 0,0,0 100,40,0 200,0,60 300,50,20) :outer (+ 10 (mod i 12)) :inner (if (< i 12) 8 7)))
                (save-package "/hoses" "$DIR/hoses.step"))");
        load = "(load-package \"" + path("hoses.step") + "\")";
        picture = "(snapshot \"" + path("hoses.svg") + "\")";
    }

    /// Each state of the line that was painted: the text between an erase of the line and the next. What follows the
    /// last erase is what the command printed.
    static std::vector<std::string> painted(const std::string& shown) {
        std::vector<std::string> states;
        const std::string erase = "\r\x1b[K";
        for (std::size_t at = shown.find(erase); at != std::string::npos;) {
            const std::size_t next = shown.find(erase, at + erase.size());
            if (next != std::string::npos) states.push_back(shown.substr(at + erase.size(), next - at - erase.size()));
            at = next;
        }
        return states;
    }

    std::string load, picture;
};

TEST_F(Progress, ALoadAndAPictureAtATerminalRewriteOneLineThatIsGoneWhenTheyEnd) {
    AtATerminal host;
    host.up_to("conduva> ");
    host.type(load + "\r");
    const std::string loading = host.up_to("conduva> ");
    host.type(picture + "\r");
    const std::string drawing = host.up_to("conduva> ");
    // The same parts loaded anew are other shapes, which the process that draws, kept from the first picture, meshes
    // again, and counts as it did the first time.
    host.type("(delete-object \"/hoses\")\r");
    host.up_to("conduva> ");
    host.type(load + "\r");
    host.up_to("conduva> ");
    host.type(picture + "\r");
    const std::string drawing_again = host.up_to("conduva> ");

    // The file's 24 parts are in an assembly, which the file counts as a part too; the picture counts the 24.
    const std::regex loading_line{
        R"(Loading "hoses\.step"(: (reading|\d+ of 25 parts read|\d+ of 24 parts used))? \(\d+ s\))"};
    const std::regex drawing_line{R"(Drawing "hoses\.svg"(: \d+ of 24 parts (meshed|drawn))? \(\d+ s\))"};
    for (const auto& [shown, line] : {std::pair{&loading, &loading_line}, {&drawing, &drawing_line}}) {
        const std::vector<std::string> states = painted(*shown);
        ASSERT_THAT(states, Not(IsEmpty())) << *shown;
        for (const std::string& state : states) EXPECT_TRUE(std::regex_match(state, *line)) << state;
    }
    EXPECT_THAT(painted(loading), Contains(HasSubstr("parts read")));
    EXPECT_THAT(painted(drawing), Contains(HasSubstr("parts drawn")));
    EXPECT_THAT(painted(drawing_again), Contains(HasSubstr("parts drawn"))) << drawing_again;
    // Nothing of it is left on the screen: the answer and the prompt follow the command.
    EXPECT_THAT(screen_after(loading), ElementsAre(load, R"(("/hoses"))", "conduva> "));
    EXPECT_THAT(screen_after(drawing), ElementsAre(picture, "NIL", "conduva> "));
}

TEST_F(Progress, AnErrorIsPrintedOnALineOfItsOwn) {
    AtATerminal host;
    host.up_to("conduva> ");
    host.type(load + "\r");
    // Once the line shows, Ctrl-C stops the load.
    const std::string shown = host.through("Loading \"hoses.step\"");
    host.type_now("\x03");
    const std::string rest = host.up_to("conduva> ");
    EXPECT_THAT(
        screen_after(shown + rest),
        ElementsAre(load, "error: load-package: Cannot load \"" + path("hoses.step") + "\". Reading it was stopped.",
                    "conduva> "));
}

TEST_F(Progress, BatchAndPipedOutputCarryNoneOfIt) {
    write("script", "(format t \"~a~%\" " + load + ") " + picture + " (format t \"drawn~%\")");
    const std::string no_line = "\x1b[K";
    // At a terminal, but in batch.
    {
        AtATerminal host{{"--batch", path("script")}};
        const std::string shown = host.up_to("no such prompt");
        EXPECT_EQ(host.status(), 0) << shown;
        EXPECT_THAT(shown, AllOf(HasSubstr("(/hoses)"), HasSubstr("drawn"), Not(HasSubstr(no_line)),
                                 Not(HasSubstr("Loading")), Not(HasSubstr("Drawing"))));
    }
    // Not in batch, into a pipe.
    const auto [status, shown] = run_process(CONDUVA_HOST " script </dev/null");
    EXPECT_EQ(status, 0) << shown;
    EXPECT_THAT(shown, AllOf(HasSubstr("(/hoses)"), HasSubstr("drawn"), Not(HasSubstr(no_line)),
                             Not(HasSubstr("Loading")), Not(HasSubstr("Drawing")), Not(HasSubstr("\r"))));
}

}  // namespace

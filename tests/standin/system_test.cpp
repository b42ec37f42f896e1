#include "host/files.hpp"
#include "host/guarded_call.hpp"
#include "host/strings.hpp"
#include "standin/system/commands.hpp"
#include "tests/support/story.hpp"

namespace {

using System = Story;

TEST(Texts, KeepTheirContracts) {
    EXPECT_THAT(oli::sd_string_split("|a||", "|"), ElementsAre("", "a", "", ""));
    EXPECT_EQ(oli::sd_string_replace("aaa", "aa", "a"), "aa");
    EXPECT_EQ(oli::sd_string_replace("abc", "", "x"), "abc");
    EXPECT_EQ(oli::sd_string_downcase("RÖHRE"), "röhre");
    EXPECT_TRUE(oli::sd_string_match_pattern_p("a*[?]*c", "ab[?]c"));
    EXPECT_FALSE(oli::sd_string_match_pattern_p("ab*bc", "abc"));
}

TEST_F(System, APathIsFoundWithBackslashesAndInAnotherCase) {
    write("Parts/Elbow.CCF", "\xEF\xBB\xBFtext");
    write("Parts/notes.txt", "");
    EXPECT_EQ(host::read_text_file(path("parts\\elbow.ccf")), "text");
    oli::sd_copy_file(path("parts/elbow.ccf"), path("PARTS/NOTES.txt"));
    EXPECT_EQ(host::read_text_file(path("Parts/NOTES.txt")), "text");
    EXPECT_EQ(host::read_text_file(path("Parts/notes.txt")), "");
    EXPECT_THAT(host::directory(path("parts"), "*.ccf"), ElementsAre(path("Parts/Elbow.CCF")));
    EXPECT_THAT(host::directory(path("none"), "*"), IsEmpty());
    EXPECT_THROW(host::write_text_file(path("none/file"), ""), host::Error);
}

TEST_F(System, TheGuardedCallTellsFailureFromAnEmptyAnswer) {
    const auto command = [] {
        const standin::Command running{"look"};
        return std::vector<int>{};
    };
    EXPECT_THAT(host::guarded(command), Optional(IsEmpty()));
    host().commands.fail_nth(1);
    EXPECT_FALSE(host::silently(command));
    EXPECT_THAT(errors(), IsEmpty());
    type("(setf frame2::*action-call-allowed* nil)");
    EXPECT_FALSE(host::guarded(command));
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("illegal-call")));
}

TEST_F(System, AnOlderControlLivesOnWhenItsNameIsTakenAgain) {
    type(R"((defun menu (name)
              (sd-create-dialog-shell name :title name)
              (sd-append-area "column" (format nil "~a-AA" name))
              (sd-append-grid-area "cell" "column" :title " Elbow " :cellSize 10,10)
              (sd-create-pushbutton-control "button" "cell" :pushAction `(sd-display-message ,name)))
            (menu "old") (menu "new") (menu "new") (sd-destroy-dialog-shell "none")
            (sd-show-dialog-shell "old") (press "Elbow") (press "button") (close-shell "old") (press "Elbow"))");
    EXPECT_THAT(output(), ElementsAre("== old (old) ==", "  [Elbow]"));
    EXPECT_THAT(messages(), ElementsAre("old", "old"));
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("No shown shell")));
}

}  // namespace

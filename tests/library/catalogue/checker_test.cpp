#include <cstdlib>

#include "host/strings.hpp"
#include "tests/library/catalogue/catalogue_story.hpp"

namespace {

class Checker : public CatalogueStory {
protected:
    bool check(const std::string& catalogue, const std::string& verbose = "nil") {
        write("pipes.ccf", catalogue);
        return evaluate("(check_now \"$DIR/pipes.ccf\" " + verbose + ")").as<bool>();
    }

    // Builds the start of a fault that concerns a whole line; field_fault does so for one field of
    // a record, with the line number in brackets. With an empty last argument line_fault serves as
    // a prefix.
    std::string line_fault(int line, const std::string& what) {
        return text(126) + std::to_string(line) + "  " + text(127) + " \n " + what;
    }

    std::string field_fault(int subject, int line, const std::string& what) {
        return " " + text(subject) + " " + text(17) + " [" + std::to_string(line) + "] " + what;
    }

    static std::string code_note(int line, const std::string& code) {
        return "Line " + std::to_string(line) + ": the code \"" + code +
               "\" matches nothing as written, so its cell does nothing. Codes are written in upper case.";
    }
};

TEST_F(Checker, OneRunListsEveryFaultWithItsLine) {
    unsetenv("SDUSERCUSTOMIZEDIR");
    EXPECT_FALSE(check("# a comment\n\n" + header() +  // The body starts at line 15.
                       "shortcut|a|b|c\n"
                       "my shortcut|a|$DIR\n"
                       "shortcut|a|SdUserCustomizeDir/parts\n"
                       "Bends||S|Bends\n"
                       "Elbow||los\n"
                       "Tees||s|Tees\n"
                       "   Tee||LOS| parts\\tee.pkg \n"
                       "Cap||LOS|\n"
                       "Clamp||LOSA,1,Rack|not tested\n"));
    EXPECT_THAT(output(),
                ElementsAre(line_fault(15, "3 '|' " + text(128)), line_fault(16, text(130)), line_fault(17, text(129)),
                            field_fault(16, 19, text(19)), field_fault(20, 19, text(21)), code_note(19, "los"),
                            code_note(20, "s"), line_fault(21, text(132) + " 3"),
                            field_fault(16, 21, text(18) + ":\nparts/tee.pkg"), field_fault(20, 21, text(21)),
                            field_fault(16, 22, text(18) + ":\n")));
    EXPECT_THAT(messages(), ElementsAre(text(118)));
}

TEST_F(Checker, ACodeThatNoCellMatchesAsWrittenIsSaidAndTheMenusAreStillMade) {
    const std::string catalogue = header() +  // The body starts at line 13.
                                  "Bends||s|Bends\n"
                                  " Elbow||los|$DIR/parts/elbow.pkg\n"
                                  " Pipe||LOS|$DIR/parts/elbow.pkg\n"
                                  "Rack|| Losa,2,Rack |x\n"
                                  "Cap||d|sd-display-message 'pressed'\n"
                                  "By number||Mme|a|b|c\n"
                                  "Unknown||mido|x\n"
                                  "No comma||losa|x\n"
                                  "Own loader||LMMB,1|x\n"
                                  "No code\n";
    const Lines notes{code_note(13, "s"), code_note(14, "los"), code_note(16, "Losa,2,Rack"), code_note(17, "d"),
                      code_note(18, "Mme")};
    EXPECT_TRUE(check(catalogue));
    EXPECT_EQ(output(), notes);
    EXPECT_TRUE(check(catalogue, "t"));
    const Lines with_report = output();
    ASSERT_GT(with_report.size(), notes.size());
    // The notes come first in the verbose output too, and an empty line separates them from the
    // report.
    EXPECT_EQ(Lines(with_report.begin(), with_report.begin() + static_cast<std::ptrdiff_t>(notes.size())), notes);
    EXPECT_THAT(with_report[notes.size()], IsEmpty());

    generate(catalogue);
    EXPECT_THAT(output(), IsSupersetOf(notes));
    EXPECT_EQ(open_dialog(), "");
    // Cells with such a code do nothing when pressed: no further menu opens and no message
    // appears.
    type(R"((press "Bends") (press "Cap"))");
    EXPECT_THAT(shown_shells(), ElementsAre("Pipes_MAIN"));
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(Checker, ACatalogueThatWouldExhaustTheHostIsRefused) {
    std::string cells = header() + "Bends||S|Bends\n";  // Line 13.
    for (int cell = 0; cell < 2000; ++cell) cells += " Elbow\n";
    EXPECT_TRUE(check(cells + "Tees||S|Tees\n Tee\n"));
    EXPECT_FALSE(check(cells + " One more\n And another\n"));
    EXPECT_THAT(output(), ElementsAre(AllOf(StartsWith(line_fault(2014, "Divide")), EndsWith("2000"))));

    std::string shortcuts = header();
    for (int shortcut = 0; shortcut < 12; ++shortcut) shortcuts += "shortcut|/|////////\n";
    EXPECT_FALSE(check(shortcuts + "Elbow||F|/\n"));
    EXPECT_THAT(output(), Contains(StartsWith(line_fault(25, "This record grows"))));

    // Only what the shortcuts add is bounded.
    const std::string long_text(70000, 'x');
    EXPECT_TRUE(check(header() + "shortcut|lib|$DIR/parts\nElbow||F|" + long_text + "\nTee||F|lib " + long_text));
    EXPECT_THAT(output(), IsEmpty());
}

TEST_F(Checker, TheHeaderNeedsAPlainNameAndPlainNumbers) {
    const struct {
        std::size_t line;
        std::vector<const char*> good, bad;
    } cases[] = {
        {1,
         {"3D-Parts_2.x  # the name", "Stücke", "\xEF\xBB\xBFPipes"},
         {"My Pipes", "a(b", "a\"b", "a'b", "a;b", "a`b", "a,b", "a|b", "a\\b", "cl:car", "12", "Pi\xEF\xBB\xBFpes",
          "Pipes\xEF\xBB\xBF", "  \xEF\xBB\xBFPipes"}},
        {7,
         {"+007", "7.", ".5", "-3", "\xEF\xBB\xBF 7"},
         {"wide", "10 20", "1/2", "1,2", "1.2.3", "-", "inf", "1e999", "(quit)"}},
        {9, {"0.5"}, {"0", "-0.0"}},
        {12, {"7# no blank before the comment"}, {"7x"}},
    };
    for (const auto& [line, good, bad] : cases) {
        const auto with = [line = line](const char* value) {
            // Replaces one line of an otherwise good header, so a fault can come only from that
            // value. The line numbers in the table count from 1.
            Lines lines = oli::sd_string_split(header(), "\n");
            lines[line - 1] = value;
            std::string catalogue;
            for (const std::string& each : lines) catalogue += each + "\n";
            return catalogue;
        };
        for (const char* value : good) EXPECT_TRUE(check(with(value))) << value;
        for (const char* value : bad) {
            EXPECT_FALSE(check(with(value))) << value;
            EXPECT_THAT(output(), ElementsAre(StartsWith(line_fault(static_cast<int>(line), "")))) << value;
        }
    }
}

TEST_F(Checker, ItTestsThePathThatTheMenuWillLoad) {
    setenv("SDSITECUSTOMIZEDIR", path().c_str(), 1);
    type(R"((setf cv_path "$DIR"))");
    // The shortcut is declared as "Lib" with blanks around it, yet it is found as "lib" and not as
    // "Lib": the declaration is trimmed and taken in lower case, while the use must match exactly.
    const std::string start = header() + "ShortCut| Lib | [InstallDir]/Parts # its folder\n";
    EXPECT_TRUE(check(start + "Elbow||LOS| lib\\elbow.pkg "));
    EXPECT_FALSE(check(start + "Elbow||LOS|Lib/elbow.pkg"));
    // A shortcut applies only to the records after it, so this one comes too late for Elbow.
    EXPECT_FALSE(check(header() + "Elbow||LOS|lib/elbow.pkg\nshortcut|lib|$DIR/parts"));
    EXPECT_TRUE(check(start + "shortcut|lib2|sdsitecustomizedir\nElbow||LOS|lib2/parts/elbow.pkg"));
    // Discards the faults of the checks above, so that the last comparison sees only its own.
    output();
    type("(makunbound 'cv_path)");
    // The shortcut alone fails once cv_path is unbound, even though no cell uses it.
    EXPECT_FALSE(check(start));
    EXPECT_THAT(output(), ElementsAre(line_fault(13, text(129))));
}

TEST_F(Checker, TheReportGivesTheHeaderAndCountsTheCodes) {
    EXPECT_TRUE(check(header("Pipes # the name") +
                          "a||s|A\n b||D|x\n c|| d |x\n d||T|x\n e||MME|x\n f||LMM|x\n g||LMMA,1|x\n no code\n",
                      "t"));
    const auto entry = [this](int label, const std::string& value) { return text(label) + value; };
    EXPECT_THAT(output(), ElementsAreArray<std::string>({code_note(13, "s"),
                                                         code_note(15, "d"),
                                                         "",
                                                         "",
                                                         "=============",
                                                         "",
                                                         entry(72, ":Pipes"),
                                                         entry(73, " :First"),
                                                         entry(74, " :Second"),
                                                         entry(75, " :Third"),
                                                         entry(76, " :Fourth"),
                                                         entry(77, ":Pipe parts"),
                                                         entry(78, ":100"),
                                                         entry(79, ":80"),
                                                         entry(80, ":10"),
                                                         entry(81, ":10"),
                                                         entry(82, ":9"),
                                                         entry(83, ":7"),
                                                         "",
                                                         "",
                                                         "=============",
                                                         "",
                                                         entry(84, ":1"),
                                                         entry(85, ":2"),
                                                         entry(86, ":0"),
                                                         entry(87, ":0"),
                                                         "Table:1",
                                                         entry(88, ":0"),
                                                         entry(89, ":0"),
                                                         entry(90, ":1"),
                                                         entry(89, ":1"),
                                                         entry(90, ":0")}));
    EXPECT_TRUE(check("# nothing\n"));
    EXPECT_EQ(printed("(list mainlibname libmaintitle libmainlen libbmpv tsay spaces)"),
              R"(("Pipes" "Pipe parts" 100 7 0 1))");
}

TEST_F(Checker, TheLineFunctionsCanBeCalledByName) {
    // Only leading blanks are counted, so "   x y" gives 3. The last string starts with a real tab
    // character, which ends the count at 0; turning it into spaces would change the result.
    EXPECT_EQ(printed(R"((list (cleantext " a b # c") (cleantext " # c") (count_the_spaces "   x y")
                               (fun_count_the_spaces "  ") (count_the_spaces "	 x")))"),
              R"(("a b" "" 3 2 0))");
    write("pipes.ccf", header() + "# a||S|x\nA||S|A\n a||S|x\n\nB|| s |B\n");
    type(R"((setf use_this_ccf "$DIR/pipes.ccf"))");
    EXPECT_EQ(printed(R"((mapcar 'find_linenr_in_file '(("0" "1") ("0" "2") ("0" "2" "3" "1") ("0" "3" "1"))))"),
              "(14 17 21 19)");
}

}  // namespace

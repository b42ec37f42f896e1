/*
 * Turns catalogue files into menu source, loads it and checks the menus, the cached copy and the
 * variables that record them. A catalogue is written to the test's folder and given to the dialog
 * by path or by name; the generated file goes to the temporary folder and a copy to LIB_LSP. Good
 * input closes the dialog and shows a main menu, while faulty input is reported with its line and
 * leaves the dialog open. Several tests run a second host as a process, to see what a script's
 * caller gets.
 */
#include <random>

#include "host/files.hpp"
#include "tests/library/catalogue/catalogue_story.hpp"

namespace {

using Generator = CatalogueStory;
namespace fs = std::filesystem;

TEST_F(Generator, AGoodFileIsLoadedCachedAndRecordedForItsSlot) {
    // A slot is compared as a number; what is no whole number is no slot, and generates all the same.
    const std::pair<const char*, const char*> slots[] = {{"1", "(and jd_current_ccf_1 curr_elib_name)"},
                                                         {"9", "(and jd_current_ccf_9 curr_lib9_name)"},
                                                         {"99", "curr_dummylib_name"},
                                                         {"33", "(and *favorites_menu_generated* curr_lib30_name)"},
                                                         {"1.0", "(and jd_current_ccf_1 curr_elib_name)"},
                                                         {"30.0", "(and jd_current_ccf_30 curr_lib30_name)"},
                                                         {"2.5", "curr_lib30_name"},
                                                         {"\"one\"", "curr_lib30_name"},
                                                         {"'one", "curr_lib30_name"}};
    int run = 0;
    // Each run has a name of its own, so a value left by an earlier slot cannot pass for the new
    // one; curr_lib30_name is expected five times. The forms with "and" also require that the
    // slot's flag is set.
    for (const auto& [slot, main_menu] : slots) {
        const std::string name = "Run" + std::to_string(++run);
        type("(setf ccf_code " + std::string{slot} + ")");
        generate(header(name));
        EXPECT_EQ(evaluate(main_menu), name + "_MAIN") << slot;
        EXPECT_EQ(open_dialog(), "") << slot;
    }
    // The code 2.5 was neither cut nor rounded to slot 2.
    EXPECT_EQ(printed("(list (boundp 'jd_current_ccf_2) (boundp 'curr_lib2_name))"), "(NIL NIL)");
    const std::string generated = oli::sd_inq_temp_dir() + "/pipes.lsp";
    // All runs write the same catalogue file, so a single output remains, however often it was
    // generated.
    EXPECT_THAT(host::directory(oli::sd_inq_temp_dir(), "*"), ElementsAre(generated));
    EXPECT_EQ(contents_of(path("LIB_LSP/pipes.lsp")), contents_of(generated));
    EXPECT_EQ(printed("(loop for key being the hash-keys of frame2::*gui-update-table*"
                      "      count (search \"CX_SET_E_LIBRARY\" (princ-to-string key)))"),
              "24");
}

TEST_F(Generator, ANewHostLoadsAChosenCatalogueFromTheCacheAlone) {
    generate(header() + "Hello||F|sd-display-message 'cached'");
    // The catalogue is spoilt after it was cached, and the new process shares no memory with this
    // one, so the message can come only from the file in LIB_LSP.
    write("pipes.ccf", "no longer a catalogue");
    write("script", R"((setf ccflistdir "$DIR") kw_set_library_ccf :afile "pipes" (press "Hello") ok)");
    const auto [status, shown] = run_process(CONDUVA_HOST " --batch script");
    EXPECT_EQ(status, 0);
    EXPECT_THAT(shown, HasSubstr("message: cached"));
}

TEST_F(Generator, CataloguesWhoseNamesDifferOnlyInCaseHaveACopyEach) {
    write("pipes.ccf", header("Lower"));
    write("Pipes.ccf", header("Upper"));
    // The first name is chosen again at the end, to show that the second did not overwrite its
    // copy. Both files must exist side by side, which takes a file system that tells case apart.
    for (const auto& [file, main_menu] :
         {std::pair{"pipes", "Lower_MAIN"}, {"Pipes", "Upper_MAIN"}, {"pipes", "Lower_MAIN"}}) {
        type("kw_set_library_ccf :afile \"" + std::string{file} + "\" ok");
        EXPECT_EQ(evaluate("cx_menu_control"), main_menu);
    }
}

TEST_F(Generator, BadInputLeavesTheCacheTheMenusAndTheDialogAsTheyWere) {
    write("pipes.ccf", header() + "Bends||S|Bends\n Elbow");
    // Pressing the entry opens a submenu, so the state compared at the end differs from the one
    // that a fresh load leaves.
    type(R"(kw_set_library_ccf :afile "pipes" (press "Bends"))");
    const std::string cached = contents_of(path("LIB_LSP/pipes.lsp"));
    // Faults are an error, so that a script's run fails; a catalogue too short for menus is only said.
    const std::string faulty = text(27) + " " + text(28);
    const struct {
        std::string catalogue;
        Lines errors, messages;
    } cases[] = {
        {header("Other") + "Elbow||LOS|none.pkg", {faulty}, {}},
        {header("Other") + std::string{"\x89\0\x01", 3}, {faulty}, {}},
        {header("Other").substr(0, 30), {}, {text(119)}},
        {"", {}, {text(119)}},
    };
    // The bytes with a zero among them are built with an explicit length, as a plain literal would
    // end at the zero. Each bad catalogue is written over the good one and given by path to the
    // same open dialog.
    for (const auto& [catalogue, faults, said] : cases) {
        write("pipes.ccf", catalogue);
        type(R"(:fnamefull "$DIR/pipes.ccf")");
        EXPECT_EQ(errors(), faults) << catalogue;
        EXPECT_EQ(messages(), said) << catalogue;
    }
    // The work files show how far the compiler came.
    EXPECT_TRUE(fs::exists(oli::sd_inq_temp_dir() + "/jd_temp.txt"));
    EXPECT_TRUE(fs::exists(oli::sd_inq_temp_dir() + "/jd_temp1.txt"));
    // Three more inputs and only two errors: the empty name is passed over without a word.
    type(R"(:fnamefull "" :fnamefull "$DIR/parts" :afile 5)");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Is a directory"), HasSubstr("Invalid input")));
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_EQ(open_dialog(), "cx_set_e_library");
    EXPECT_EQ(contents_of(path("LIB_LSP/pipes.lsp")), cached);
    // The names still belong to the first catalogue, although the bad ones carried the name Other.
    EXPECT_EQ(printed("(list curr_elib_name cx_menu_control (shown-shells))"),
              R"(("Pipes_MAIN" "Pipes_0_1" ("Pipes_0_1")))");
}

TEST_F(Generator, AScriptRunFailsWhenItsCatalogueHasFaults) {
    write("faulty.ccf", header() + "Elbow||LOS|none.pkg\n");
    write("lower.ccf", header() + "Elbow||los|$DIR/parts/elbow.pkg\n");
    for (const auto& [file, status, said] : {std::tuple{"faulty", 1, "error: script:1: " + text(27)},
                                             std::tuple{"lower", 0, std::string{"Line 13: the code \"los\""}}}) {
        write("script", std::string{"cx_set_e_library :fnamefull \"$DIR/"} + file + ".ccf\"");
        const auto [ended, shown] = run_process(CONDUVA_HOST " --batch script");
        EXPECT_EQ(ended, status) << shown;
        EXPECT_THAT(shown, HasSubstr(said));
    }
}

TEST_F(Generator, ACatalogueChosenByNameThatFailsLeavesNoFileInTheField) {
    write("pipes.ccf", header() + "Elbow||LOS|none.pkg");
    type(R"(kw_set_library_ccf :param1 :afile "pipes")");
    EXPECT_THAT(errors(), ElementsAre(text(27) + " " + text(28)));
    EXPECT_THAT(row("fnamefull"), Not(HasSubstr("pipes.ccf")));
    // The same name is chosen again once the file is put right, so the failed attempt must leave
    // neither a cached copy nor a remembered choice that blocks it.
    write("pipes.ccf", header());
    type(R"(:afile "pipes")");
    EXPECT_THAT(row("fnamefull"), HasSubstr("pipes.ccf"));
    EXPECT_EQ(printed("(shown-shells)"), R"(("Pipes_MAIN"))");
}

TEST_F(Generator, ANameThatTheHostsReaderWouldSplitIsRefusedAndAnyOtherLoads) {
    // Refused: what the host's reader takes for white space, the byte-order mark among them, and control characters.
    // The others are letters to it.
    const std::pair<std::string, bool> cases[] = {
        {"\xEF\xBB\xBF", true},
        {"\t", true},
        {"\f", true},
        {"\r", true},
        {"\v", true},
        {"\xC2\xA0", false},
        {"\xC2\x85", false},
        {"\xE2\x80\x8B", false},
        {"\xE2\x80\xA8", false},
        {"\xE3\x80\x80", false},
        {"\xC3\x9F", false},
    };
    for (const auto& [character, refused] : cases) {
        SCOPED_TRACE(testing::PrintToString(character));
        const std::string name = "Pi" + character + "pes";
        // The character sits inside the menu's name, which the generated source has to carry
        // through the host's reader. The entry is pressed later to show that the menu works under
        // that name and was not merely loaded.
        generate(header(name) + "Cell||F|sd-display-message 'pressed'");
        if (refused) {
            EXPECT_EQ(open_dialog(), "cx_set_e_library");
            EXPECT_THAT(output(), Contains(StartsWith(text(126) + "1 ")));
            EXPECT_THAT(errors(), ElementsAre(StartsWith(text(27))));
            // A refusal leaves the dialog open; it is closed here so that the next case starts
            // like the first.
            type("cancel");
        } else {
            EXPECT_EQ(open_dialog(), "");
            EXPECT_EQ(evaluate("cx_menu_control"), name + "_MAIN");
            EXPECT_THAT(shown_shells(), Contains(name + "_MAIN"));
            type(R"((press "Cell"))");
            EXPECT_THAT(messages(), ElementsAre("pressed "));
            type("(close-shell \"" + name + "_MAIN\")");
        }
        messages();
    }
}

TEST_F(Generator, AByteOrderMarkAtTheStartOfALineIsDropped) {
    const std::string mark = "\xEF\xBB\xBF";
    // The marks stand after a comment line, before an entry and before an indented one. The last
    // must go before the indent is read, or Elbow would not count as an entry under Bends.
    generate("# joined from two files\n" + mark + header() + mark + "Bends||S|Bends\n" + mark + " Elbow||F|x\n");
    EXPECT_EQ(open_dialog(), "");
    type(R"((press "Bends"))");
    EXPECT_THAT(shown_shells(), ElementsAre("Pipes_0_1"));
}

TEST_F(Generator, TheOutputNeverReplacesItsCatalogueAndNeedsNoCache) {
    // A plain file of that name keeps the cache folder from being made, and generating has to
    // succeed without it.
    write("LIB_LSP", "a file where the folder should be");
    // The catalogues lie in the folder that receives the output. The ending .CCF is replaced in
    // either case of letters, but a.ccf.lsp gets a second .lsp, since it would otherwise be its
    // own output.
    for (const auto& [name, output_name] : {std::pair{"PIPES.CCF", "PIPES.lsp"}, {"a.ccf.lsp", "a.ccf.lsp.lsp"}}) {
        const std::string file = oli::sd_inq_temp_dir() + "/" + name;
        host::write_text_file(file, header());
        type("cx_set_e_library :fnamefull \"" + file + "\"");
        EXPECT_EQ(contents_of(file), header());
        EXPECT_TRUE(fs::exists(oli::sd_inq_temp_dir() + "/" + output_name));
        EXPECT_EQ(open_dialog(), "");
    }
}

TEST_F(Generator, EveryEncodingGivesTheSameMenus) {
    const auto catalogue = [](const std::string& u_umlaut, const std::string& end) {
        return header("St" + u_umlaut + "cke") + "T" + u_umlaut + "lle||S|Mehr" + end + " a||LWM|b" + end;
    };
    generate(catalogue("ü", "\n"));
    const std::string source = contents_of(path("LIB_LSP/pipes.lsp"));
    // The same text comes with a byte-order mark and as Latin-1, where ü is the single byte FC,
    // both times with other line ends.
    for (const std::string& other : {"\xEF\xBB\xBF" + catalogue("ü", "\r\n"), catalogue("\xFC", "\r\n")}) {
        // Removed first, so that the comparison reads a file written by this run and not the
        // earlier one.
        fs::remove(path("LIB_LSP/pipes.lsp"));
        generate(other);
        EXPECT_EQ(contents_of(path("LIB_LSP/pipes.lsp")), source);
    }
    type(R"((press "Tülle"))");
    EXPECT_THAT(shown_shells(), ElementsAre("Stücke_0_1"));
}

TEST_F(Generator, AMutatedCatalogueIsRefusedOrLoadsCleanlyAndRunsNothing) {
    const std::string original = header() +
                                 "shortcut|lib|$DIR/parts\nBends|lib/b.bmp|S|Bends\n Elbow|e.bmp|LOS|lib/elbow.pkg\n"
                                 " Mark||F|setf ORV_CV::ccf_gl_linesay 7\nValve|v.bmp|MMN|a|b|c\n";
    // Pieces that have a meaning in a catalogue or in Lisp: separators, quotes, escapes, brackets
    // and a zero byte. Several carry a call of trap, once for evaluation at read time and others
    // behind a closing quote or bracket, so text that slips into the source as code gives itself
    // away.
    const Lines splinters = {"\"",
                             "\\",
                             "~",
                             "|",
                             "#",
                             "(",
                             ")",
                             "\n",
                             "\r",
                             " ",
                             "\xFF",
                             ";",
                             "|S|",
                             "0",
                             "{lib}",
                             "(trap)",
                             "#.(trap)",
                             "~/trap/",
                             "\" (trap) \"",
                             "\\\" (trap) \\\"",
                             ")) (trap) '((",
                             std::string(1, '\0')};
    // Any call of trap, with whatever arguments, sets the variable that is checked after each run.
    type("(setf trapped nil) (defun trap (&rest arguments) (setf trapped t))");
    std::mt19937 random{20240611};
    int loaded = 0;
    constexpr int runs = 300;
    // Stops at the first failure, so the trace shows the one catalogue that caused it. The seed is
    // fixed, which makes the run repeatable.
    for (int run = 0; run < runs && !HasFailure(); ++run) {
        std::string catalogue = original;
        // One to three edits, each removing up to two bytes and putting a splinter in their place.
        // An edit near the end is cut off at the end by replace, and the text cannot become empty
        // because every splinter has at least one character.
        for (auto edits = random() % 3 + 1; edits > 0; --edits) {
            const std::size_t at = random() % catalogue.size();
            const std::size_t removed = random() % 3;
            catalogue.replace(at, removed, splinters[random() % splinters.size()]);
        }
        SCOPED_TRACE(catalogue);
        type(run % 2 == 0 ? "(setf ccf_for_ccfdefinition t)" : "(setf ccf_for_ccfdefinition nil)");
        generate(catalogue);
        const Lines shown = output();
        if (open_dialog().empty()) {
            ++loaded;
            EXPECT_THAT(errors(), IsEmpty());
        } else {
            // A refusal has to name the line, so that the writer of a catalogue can find the
            // fault.
            EXPECT_THAT(shown, Contains(ContainsRegex("[Ll]ine \\[?[0-9]+")));
            EXPECT_THAT(errors(), ElementsAre(StartsWith(text(27))));
        }
        EXPECT_FALSE(evaluate("trapped"));
    }
    // More than 60 and fewer than 240 of the 300 must load. Outside these bounds the edits would
    // be too harsh or too mild to try both outcomes.
    EXPECT_THAT(loaded, AllOf(Gt(runs / 5), Lt(runs * 4 / 5)));
}

}  // namespace

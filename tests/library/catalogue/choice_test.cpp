/*
 * Tests how a catalogue is chosen: the list of files on offer, the dialogs that set a catalogue,
 * and those that show its menu. A choice is kept in Lisp variables, with ccf_code 1 for the first
 * catalogue and 30 for the second, and generating a catalogue opens its main shell. Most tests set
 * or unbind those variables first and then look at them and at the open shells.
 */
#include "tests/library/catalogue/catalogue_story.hpp"

namespace {

using CatalogueChoice = CatalogueStory;

TEST_F(CatalogueChoice, TheListingKeepsNamesAsTheyAreAndHonoursThePrefix) {
    for (const char* file : {"CATB.CCF", "cat#1.ccf", "catalogue.txt", "notes.ccf"}) write(file, "");
    type(R"((setf ccffilesprefix "Cat"))");
    // The prefix and the extension match in either case, and the order ignores case too: '#' sorts
    // before 'b', so "cat#1" comes ahead of "CATB". "notes" lacks the prefix.
    EXPECT_EQ(printed(R"((make_ccffiles_list "$DIR"))"),
              R"((("cat#1" "CATB") (("cat#1" ")" + path("cat#1.ccf") + R"(") ("CATB" ")" + path("CATB.CCF") + "\")))");
    // Replaces the reader with a function that returns its arguments, so ok1 shows which file it
    // was called with.
    type(R"((defun read_the_ccffile (&rest arguments) arguments) (read_first_default_ccf nil))");
    EXPECT_EQ(evaluate("ok1"), host::Value(host::List{path("cat#1.ccf"), false}));

    type(R"((setf ccflistdir "$DIR/none"))");
    EXPECT_EQ(printed("(list (read_first_default_ccf t) (read_first_default_ccf nil))"), "((NIL NIL) NIL)");
    EXPECT_THAT(messages(), Each(EndsWith("does not exist !\n\n" + path("none"))));
    type("(makunbound 'ccflistdir) (read_first_default_ccf t) kw_set_library_ccf");
    EXPECT_THAT(messages(), ElementsAre("Folder where to search ccf files are not set !"));
    EXPECT_THAT(row("afile"), EndsWith(R"(("none"))"));
}

TEST_F(CatalogueChoice, EachSettingDialogOffersItsFolderForItsSlot) {
    write("pipes.ccf", header());
    write("second/hoses.ccf", header("Hoses"));
    type("kw_set_library_ccf");
    EXPECT_THAT(row("afile"), EndsWith(R"(none  ("pipes"))"));
    EXPECT_EQ(printed("(list ccf_code *coming_from*)"), "(1 1)");

    type(R"(kw_set_hf_library_ccf :afile "hoses")");
    // The first catalogue's name is still unbound, so this choice has touched only the second
    // slot.
    EXPECT_EQ(printed("(list ccf_code *coming_from* (boundp 'curr_elib_name) (shown-shells))"),
              R"((30 3 NIL ("Hoses_MAIN")))");
    EXPECT_EQ(evaluate("jd_current_ccf_30"), path("second/hoses.ccf"));
    EXPECT_TRUE(std::filesystem::exists(path("LIB_LSP/hoses.lsp")));
    EXPECT_EQ(open_dialog(), "cx_set_e_library");
}

TEST_F(CatalogueChoice, TheFirstSelectionGeneratesTheDefaultCatalogueAndLaterOnesShowIt) {
    type("kw_select_from_library jd_run_gl_library");
    EXPECT_THAT(messages(), ElementsAre(text(14) + "\n" + text(15)));

    // The quote in the file name checks that the path survives being passed through Lisp text.
    const std::string file = write("1\" pipes.ccf", header() + "Note");
    type(R"((setf kw_default_ccf_file "$DIR/1\" pipes.ccf") kw_select_from_library)");
    EXPECT_THAT(shown_shells(), ElementsAre("Pipes_MAIN"));
    EXPECT_EQ(open_dialog(), "");

    // With the file gone, the menus below can come only from what was generated before.
    std::filesystem::remove(file);
    for (const char* dialog : {"kw_select_from_library", "jd_run_gl_library", "kw_select_from_cv_library"}) {
        type(std::string{R"((close-shell "Pipes_MAIN") (setf cx_menu_control nil) )"} + dialog);
        EXPECT_EQ(printed("(list cx_menu_control (shown-shells))"), R"(("Pipes_MAIN" ("Pipes_MAIN")))") << dialog;
    }
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(CatalogueChoice, AMenuNameSetToNilCountsAsSet) {
    write("pipes.ccf", header());
    // The variable is bound, although to nil, so the default catalogue is not generated even
    // though its file exists. The nil replaces both old menu names, and no shell opens.
    type(R"((setf curr_elib_name nil cx_menu_control "Old_MAIN" *kw_current_main_menu* "Old_MAIN") )"
         "kw_select_from_library");
    EXPECT_EQ(printed("(list elib_ccf_name cx_menu_control *kw_current_main_menu* (shown-shells))"),
              "(NIL NIL NIL NIL)");
    type(R"((setf cx_menu_control "Old_MAIN") jd_run_gl_library)");
    EXPECT_EQ(printed("cx_menu_control"), "NIL");
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_EQ(open_dialog(), "");
}

TEST_F(CatalogueChoice, TheSecondCatalogueSaysThatItHasNoMenuYet) {
    type("kw_select_from_cv_library");
    EXPECT_EQ(printed("(list ccf_code *coming_from*)"), "(1 3)");
    write("second/hoses.ccf", header("Hoses"));
    type("kw_select_from_cv_library");
    // Both calls give the message, the second one too, although it finds the file and generates
    // the menu.
    EXPECT_THAT(messages(), ElementsAre(text(271), text(271)));
    EXPECT_EQ(printed("(list ccf_code (shown-shells))"), R"((30 ("Hoses_MAIN")))");
}

}  // namespace

#include "host/dialog.hpp"
#include "host/messages.hpp"
#include "tests/library/catalogue/catalogue_story.hpp"

namespace {

class Menus : public CatalogueStory {
protected:
    /// Replaces the dialog by one that only says its name.
    static void record(const std::string& dialog) {
        host::define_instant_dialog({.name = dialog, .title = dialog}, [dialog] { oli::sd_display_message(dialog); });
    }

    Lines press(const std::string& title) {
        type("(press \"" + title + "\")");
        return shown_shells();
    }
};

TEST_F(Menus, AUserWalksDownAndBackThoughAnAreaNameIsUsedTwice) {
    // "Pipes_0_1_2-AA" is the first column of the menu 0_1, and the top area of the menu 0_1_2.
    generate(header() + "Fittings||S|Fittings\n Caps||S|Caps\n  Cap\n Tees||S|Tees\n  Small||S|Small\n   Tee\n");
    for (int load = 0; load < 2; ++load) {
        EXPECT_THAT(press("Fittings"), ElementsAre("Pipes_0_1"));
        EXPECT_THAT(press("Tees"), ElementsAre("Pipes_0_1_2"));
        EXPECT_THAT(press("BACK"), ElementsAre("Pipes_0_1"));
        EXPECT_THAT(press("Caps"), ElementsAre("Pipes_0_1_1"));
        press("BACK");
        press("Tees");
        EXPECT_THAT(press("Small"), ElementsAre("Pipes_0_1_2_1"));
        EXPECT_EQ(printed("openmenulist"), R"(("Pipes_0_1_2_1" "Pipes_0_1_2" "Pipes_0_1" "Pipes_MAIN"))");
        EXPECT_THAT(press("MAIN"), ElementsAre("Pipes_MAIN"));
        EXPECT_EQ(printed("(list openmenulist cx_menu_control)"), R"((("Pipes_MAIN") "Pipes_MAIN"))");
        type(R"((load "$DIR/LIB_LSP/pipes.lsp"))");
    }
    output();
    EXPECT_THAT(press("ABOUT"), ElementsAre("Pipes_MAIN", "Pipes_about"));
    EXPECT_THAT(output(),
                ElementsAre(HasSubstr("About"), "  First", HasSubstr("Catalix"), "  Second", "  Third", "  Fourth"));
    EXPECT_THAT(press("EXIT"), ElementsAre("Pipes_about"));
}

TEST_F(Menus, EachCodeSetsItsLoadRequestAndStartsItsDialog) {
    const std::string loader = "orv_kw_load_libpart";
    const std::string package = "\"" + path("parts/elbow.pkg") + "\"";
    const struct {
        std::string record, message, request;
        bool closes = false;
    } cases[] = {
        {"LOS|$DIR\\parts\\elbow.pkg", loader, "(" + package + " 9 -2 1)"},
        {"LWM|valve", loader, R"((NIL "valve" -1 3))"},
        {"LMM|valve", loader, R"((NIL "valve" 0 2))"},
        {"MME|4711", loader, R"((NIL "4711|NIL|NIL" 1 9))"},
        {"MMN|valve|model|M7", loader, R"((NIL "valve|model|M7" 2 9))"},
        {"MME|a|c\\d|e", loader, R"((NIL "a|c\\d|e" 1 9))"},
        {"MMN| valve | model|M7 ", loader, R"((NIL " valve | model|M7 " 2 9))"},
        {"LOSA,2,Rack|x.pkg", loader + "_a", R"(("x.pkg" 9 -2 1))", true},
        {"LWMA,2|valve", loader + "_a", R"((NIL "valve" -1 3))"},
        {"LMMB,2|valve", "Dialog not defined !\n\n" + loader + "_B", R"((NIL "valve" 0 2))"},
        {"T|sizes.txt", "kw_ccf_table_dialog", "(9 9 9 9)", true},
        {"D|my_dialog", "my_dialog", "(9 9 9 9)", true},
        {"F|sd-display-message   'hello'", "hello ", "(9 9 9 9)", true},
        {"lwm|valve", "", "(9 9 9 9)"},
        {"LOSA|x.pkg", "", "(9 9 9 9)"},
    };
    for (const std::string& dialog : Lines{loader, loader + "_a", "kw_ccf_table_dialog", "my_dialog"}) record(dialog);
    for (const auto& [cell, message, request, closes] : cases) {
        SCOPED_TRACE(cell);
        generate(header() + "Cell||" + cell);
        type("(setf elib_pkg 9 libpartelid 9 mm_loadtype 9 elib_loadtype 9 kw_close_menu_always nil)");
        EXPECT_THAT(press("Cell"), SizeIs(1));
        EXPECT_EQ(messages(), message.empty() ? Lines{} : Lines{message});
        EXPECT_EQ(printed("(list elib_pkg libpartelid mm_loadtype elib_loadtype)"), request);
        type("(setf kw_close_menu_always t)");
        EXPECT_EQ(press("Cell").empty(), closes);
        messages();
    }
    EXPECT_EQ(printed("(list kw_table_file *kw_lib_current_menu_page*)"), R"(("sizes.txt" "Pipes_MAIN"))");
}

TEST_F(Menus, AnExtendedCodeHandsOnAllThatFollowsItsFirstComma) {
    generate(header() + "Cell||LOS,1,CLOSED|x.pkg");
    press("Cell");
    EXPECT_EQ(printed("(list *assy_type* code dialogname)"), R"(("1,CLOSED" "" "orv_kw_load_libpart_"))");
}

TEST_F(Menus, AProgramCellStartsItsProgram) {
    std::filesystem::permissions(write("my tools/viewer", "#!/bin/sh\necho started with $#\n"),
                                 std::filesystem::perms::owner_all);
    write("pipes.ccf", header() + "View||P|$DIR\\my tools\\viewer");
    write("script", R"((setf ccflistdir "$DIR") cx_set_e_library :fnamefull "pipes.ccf" (press "View"))");
    EXPECT_THAT(run_process(CONDUVA_HOST " --batch script").output, HasSubstr("started with 0"));
}

TEST_F(Menus, AFunctionCellThatWouldEndTheHostGivesOneError) {
    const std::string deep = std::string(30'000, '(') + std::string(30'000, ')');
    generate(header() + "Deep||F|list " + deep + "\nOpen||F|list " + std::string(30'000, '(') +
             "\nHuge||F|list 1e99999999999\nRead huge||F|read-from-string \"1d999999999\"\n"
             "Read||F|read-from-string (make-string 1000000 :initial-element "
             "(code-char 40))\nCopy||F|copy-tree (let ((x nil)) (dotimes (i 1000000 x) (setq x (list x))))\n"
             "Run||F|ext:run-program \"/bin/echo\" (list \"ran\") :output t");
    for (const std::string cell : {"Deep", "Open", "Huge", "Read huge", "Read", "Copy"}) {
        type("(press \"" + cell + "\") (sd-display-message \"alive\")");
        EXPECT_THAT(errors(), ElementsAre(AnyOf(HasSubstr("nested more than 1000 deep"), HasSubstr("out of range"),
                                                HasSubstr("nest too deeply"))))
            << cell;
        EXPECT_THAT(messages(), ElementsAre("alive")) << cell;
    }
    type(R"((press "Run"))");
    EXPECT_THAT(output(), Contains("ran"));
}

TEST_F(Menus, Slot3HasItsOwnLoaderAndEditModeItsControls) {
    record("orv_jd_elib_load_terminal");
    record("call_ccf_add_field");
    type("(setf ccf_code 3 ccf_for_ccfdefinition t) (defun user_wants_to_add_menu_to_ccf (n) (setf place n))");
    generate(header() + "Elbow||LOS|$DIR/parts/elbow.pkg\nMark||F|setf ORV_CV::ccf_gl_linesay 14\nMore||S|More\n a");
    type(R"((press "Elbow") (press "Pipes_MAIN-611-LB" 4))");
    EXPECT_EQ(printed("(list place whichlineselectedlist curr_lib3_name)"), R"((4 (0 14 15) "Pipes_MAIN"))");
    EXPECT_THAT(press("+ F"), IsEmpty());
    EXPECT_THAT(messages(), ElementsAre("orv_jd_elib_load_terminal", "call_ccf_add_field"));
    EXPECT_EQ(printed("ccf_for_ccfdefinition"), "NIL");
}

}  // namespace

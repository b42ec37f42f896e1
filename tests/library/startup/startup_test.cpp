#include "host/strings.hpp"
#include "tests/support/story.hpp"

namespace {

class Startup : public Story {
protected:
    /// A companion program that prints how it was started.
    void install(const std::string& program) {
        std::filesystem::permissions(write(program, "#!/bin/sh\necho \"started $0 with $#\"\n"),
                                     std::filesystem::perms::owner_all);
    }

    static constexpr const char* show_menu =
        R"((sd-create-dialog-shell "Pumps_MAIN" :title "Pumps" :closeAction '(cancel_kw_ui_meu "Pumps" "MAIN"))
           (sd-show-dialog-shell "Pumps_MAIN") (sd-set-control-geometry "Pumps_MAIN-DS" :x 7 :y 8))";
};

TEST_F(Startup, ASecondLoadResetsTheGlobalsAndRegistersNothingTwice) {
    const char* globals =
        "(list *mm_debug* *shortcutlist* *kw_mainshell_x *kw_mainshell_y *global_templist* cx_preview "
        "cx_preview_vport_ori_x cx_preview_vport_ori_y cx_preview_vport_len cx_preview_vport_wid ccf_code csyssize)";
    const char* registries = "(list pers::*actions* pers::*subactions* (hash-table-count frame2::*gui-update-table*))";
    EXPECT_EQ(printed(globals), "(NIL NIL 10 200 NIL T 20 30 250 350 1 0.3)");
    const std::string registered = printed(registries);

    type(R"((setf ccf_code 30 cx_preview nil *kw_mainshell_x 1 *mm_debug* t csyssize 0.5)
            (sd-create-dialog-shell "ORV_ASK_3Q") (sd-show-dialog-shell "ORV_ASK_3Q"))");
    oli::sd_subscribe_event(oli::Event::interactive, "inter1");
    oli::sd_subscribe_event(oli::Event::change_object_tree, "orv_obj_tree_changed");
    host().load_module("kw_library_for_cv");

    EXPECT_EQ(printed(globals), "(NIL NIL 10 200 NIL T 20 30 250 350 1 0.5)");
    EXPECT_EQ(printed(registries), registered);
    EXPECT_EQ(printed("(shown-shells)"), "NIL");
    EXPECT_THAT(host().events.handlers(oli::Event::terminate), ElementsAre("stop_taskbar_processes"));
    EXPECT_THAT(host().events.handlers(oli::Event::interactive), IsEmpty());
    EXPECT_THAT(host().events.handlers(oli::Event::change_object_tree), IsEmpty());
}

TEST_F(Startup, ClosingAMenuAndEndingTheHostStartTheCompanionPrograms) {
    for (const char* program : {"my tools/bin/KW_taskbar.exe", "my tools/bin/kill_taskbars.exe", "own/KW_taskbar.exe"})
        install(program);
    write("script",
          std::string{show_menu} + R"((setf cv_path "$DIR/my tools" kw_exepath "$DIR/own") (close-shell "Pumps_MAIN")
        (makunbound 'kw_exepath) (cancel_kw_ui_meu "Pumps" "MAIN"))");
    const auto [status, shown] = run_process(CONDUVA_HOST " --batch script");
    EXPECT_EQ(status, 0);
    EXPECT_THAT(oli::sd_string_split(shown, "\n"),
                IsSupersetOf({"started " + path("own/KW_taskbar.exe") + " with 0",
                              "started " + path("my tools/bin/KW_taskbar.exe") + " with 0",
                              "started " + path("my tools/bin/kill_taskbars.exe") + " with 0"}));

    type(R"((setf cv_path "/opt/cv") (stop_taskbar_processes))");
    EXPECT_EQ(evaluate("actiontext"), R"("/opt/cv\bin\kill_taskbars.exe" )");
    type(R"((setf kw_exepath "/opt/tools") (stop_taskbar_processes))");
    EXPECT_EQ(evaluate("actiontext"), R"("/opt/tools\kill_taskbars.exe"  )");
}

TEST_F(Startup, TheMainMenuComesBackToWhereTheLastOneWasClosed) {
    type(show_menu);
    type(R"((close-shell "Pumps_MAIN"))");
    EXPECT_EQ(printed("(list *kw_mainshell_x *kw_mainshell_y (shown-shells))"), "(7 8 NIL)");

    host().system.major_version = 15;
    type(R"((cancel_kw_ui_meu "Pumps" "MAIN")
            (setf *kw_current_main_menu* "Pumps_MAIN" elib_ccf_name "Pumps_MAIN" *shell_close_say* 0)
            (pop_last_kw_ui_meu) (sd-subscribe-event *sd-interactive-event* 'orv_move_kw_main_shell))");
    EXPECT_EQ(printed("(list *shell_close_say* (shown-shells))"), R"((3 ("Pumps_MAIN")))");
    EXPECT_EQ(host().shells.find("Pumps_MAIN")->window.x, 100);
    EXPECT_THAT(host().events.handlers(oli::Event::interactive), IsEmpty());
}

TEST_F(Startup, AMissingModuleOrMessageTableIsNamed) {
    start_bare_host();
    EXPECT_THAT([&] { host().load_module("no_module"); }, ThrowsMessage<host::Error>(HasSubstr("no_module.so")));
    EXPECT_THAT([&] { host().load_module("kw_library_for_cv"); },
                ThrowsMessage<host::Error>(HasSubstr("cxmenumessg is not set up")));
}

TEST_F(Startup, TheQuestionAfterCancelNamesItsKeywordsByTheButtonsThatTheUserSees) {
    type("cv_ask_3q help");
    EXPECT_THAT(output(),
                AllOf(Contains("  [Last] [All] [Keep]"), Contains(AllOf(StartsWith("  :ok1 "), EndsWith("[Last]"))),
                      Contains(AllOf(StartsWith("  :ok1 "), EndsWith(" Last"))),
                      Contains(AllOf(StartsWith("  :ok2 "), EndsWith(" All"))),
                      Contains(AllOf(StartsWith("  :ok3 "), EndsWith(" Keep")))));
    type(":ok3");
    EXPECT_EQ(printed("*userclicked*"), "3");
    EXPECT_EQ(open_dialog(), "");
}

TEST_F(Startup, TheSmallFunctionsAnswerByName) {
    EXPECT_EQ(printed(R"((list (orv_flip_flop6) (orv_flip_flop6) (get_pkgname "C:\\lib/a.pkg")))"),
              R"((T NIL "a.pkg"))");
    type(R"((create_orv_3answer_q_ui nil) (sd-show-dialog-shell "ORV_3ANSWER_Q_MENU"))");
    EXPECT_THAT(output(), Contains("  [Delete Last] [Delete All] [Keep All]"));

    // With cx_part nil, the add-on's from_wm_back shows the menu again.
    type(
        R"((setf cx_part nil *libpartname* "pump" *kw_current_main_menu* "ORV_3ANSWER_Q_MENU") (cx_part_not_found 0))");
    EXPECT_THAT(messages(), ElementsAre(text(114) + "\n\npump"));
    EXPECT_THAT(output(), Not(IsEmpty()));
}

}  // namespace

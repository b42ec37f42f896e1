#include <regex>

#include "host/strings.hpp"
#include "tests/support/story.hpp"

namespace {

using Modules = Story;

TEST_F(Modules, EachExportsItsInitialiserAloneAndNeedsOnlyTheRuntime) {
    for (const std::string name : {"kw_library_for_cv", "cv_heat_exchanger"}) {
        const std::string file = " '" CONDUVA_MODULE_DIR "/" + name + ".so'";
        EXPECT_EQ(run_process("nm -D --defined-only -j" + file).output, name + "_initialize\n");
        const std::string needed = run_process("objdump -p" + file + " | awk '/NEEDED/ { print $2 }'").output;
        EXPECT_THAT(oli::sd_string_split(oli::sd_string_trim(needed), "\n"),
                    Each(MatchesRegex("lib(stdc\\+\\+|gcc_s|c|m|asan|ubsan)\\.so.*")));
    }
}

TEST_F(Modules, TheLibraryRegistersItsDialogsInOrderWithTheirKeysAndFunctions) {
    start_bare_host();
    host().load_addon();
    host().load_module("kw_library_for_cv");
    host().load_module("kw_library_for_cv");
    EXPECT_EQ(printed("(hash-table-count frame2::*gui-update-table*)"), "278");
    EXPECT_EQ(printed("pers::*subactions*"), "(CX_REPOSITION)");
    EXPECT_EQ(printed("(get 'oli:cv_ask_3q 'frame2::action-eval)"), "(FRAME2::INTERRUPT 0)");

    Lines toolbox;
    for (const host::DialogDefinition& dialog : host().dialogs.registry.toolbox()) toolbox.push_back(dialog.name);
    EXPECT_THAT(toolbox,
                ElementsAre("kw_set_library_ccf", "kw_set_hf_library_ccf", "kw_select_from_library",
                            "kw_select_from_cv_library", "jd_run_gl_library", "cx_set_e_library",
                            "get_ready_bef_wm_loading_dialog", "orv_kw_load_libpart", "after_wm_repos_cx_wo_loading",
                            "interactive_came", "orv_kw_load_pipehanger", "cv_ask_3q", "cv_move_fitting"));

    EXPECT_EQ(printed(R"((remove-if (lambda (name) (and (fboundp name) (get name 'lisp::debug)))
        '(orv_move_kw_main_shell stop_taskbar_processes cancel_kw_ui_meu pop_last_kw_ui_meu tn-inq-obj-tree-list
          count_the_spaces check_now cleantext make_ccffiles_list get_pkgname cx_now_load_from_db_new
          cx_now_load_from_db get_ready_bef_wm_loading orv_obj_tree_changed orv_flip_flop6 create_orv_3answer_q_ui
          cx_part_not_found kw_ask_wm_cx fun_count_the_spaces find_linenr_in_file read_first_default_ccf inter1
          create_show_warning2 make_preview_viewport_active show_picture
          pers::cv_ask_3q-install-function pers::cx_reposition-update-dependent-variables
          pers::cx_set_e_library-fnamefull-show-input-tool pers::cx_set_e_library-fnamefull-hide-input-tool)))"),
              "NIL");
}

TEST_F(Modules, EveryMessageThatTheCodeNamesHasAText) {
    const std::string header = standin::read_bytes(CONDUVA_SOURCE_DIR "/library/common/messages.hpp");
    const std::regex entry{R"(= (\d+),)"};
    int entries = 0;
    for (std::sregex_iterator match{header.begin(), header.end(), entry}; match != std::sregex_iterator{};
         ++match, ++entries) {
        EXPECT_NO_THROW(text(std::stoi((*match)[1]))) << (*match)[1];
    }
    EXPECT_GT(entries, 0);
}

TEST_F(Modules, TheBuildRefusesAnIncludeThatPointsTheWrongWay) {
    const std::string check = "cmake -DROOT=\"$PWD\" -P '" CONDUVA_SOURCE_DIR "/cmake/check_includes.cmake' 2>&1";
    write("library/a.cpp", "#include <vector>\n#include \"host/value.hpp\"\n");
    EXPECT_EQ(run_process(check).status, 0);
    for (const char* header : {"\"standin/host.hpp\"", "<ecl/ecl.h>", "\"library/../standin/host.hpp\""}) {
        write("library/a.cpp", std::string{"#include "} + header + "\n");
        EXPECT_NE(run_process(check).status, 0) << header;
    }
}

}  // namespace

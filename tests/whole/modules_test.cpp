/*
 * Examines the two built modules from outside and then from within a running host. Command-line
 * tools list what a module exports and needs; Lisp expressions, evaluated in the host and compared
 * as printed text, show which dialogs and functions it registered. A table holds what each dialog
 * tells the panel about its rows, and later tests type at dialogs and read the symbols through
 * which the panel follows them. The last two tests look at the sources instead: the numbers of the
 * messages, and the rule on which headers the library may include.
 */
#include <regex>

#include "host/strings.hpp"
#include "tests/support/library_story.hpp"
#include "tests/support/story.hpp"

namespace {

using Modules = Story;

// Works on the finished files without loading them. One more exported symbol, or one more library
// needed at run time, is enough to fail it.
TEST_F(Modules, EachExportsItsInitialiserAloneAndNeedsOnlyTheRuntime) {
    for (const std::string name : {"kw_library_for_cv", "cv_heat_exchanger"}) {
        // Starts with a space and is quoted for the shell, so it can be appended to a command as
        // it is, also where the path has spaces in it.
        const std::string file = " '" CONDUVA_MODULE_DIR "/" + name + ".so'";
        // Only defined dynamic symbols are listed, by name alone, so the whole output must be a
        // single line such as "cv_heat_exchanger_initialize".
        EXPECT_EQ(run_process("nm -D --defined-only -j" + file).output, name + "_initialize\n");
        const std::string needed = run_process("objdump -p" + file + " | awk '/NEEDED/ { print $2 }'").output;
        // The expression has to match the whole name, from "lib" on: libstdc++.so.6 and libc.so.6
        // pass, while a library of the host's own would not. The asan and ubsan entries let a
        // build with sanitizers pass too. The trim takes off the last line end before the output
        // is split into names.
        EXPECT_THAT(oli::sd_string_split(oli::sd_string_trim(needed), "\n"),
                    Each(MatchesRegex("lib(stdc\\+\\+|gcc_s|c|m|asan|ubsan)\\.so.*")));
    }
}

// Starts from a bare host, so that the tables hold what the add-on and this one module put there.
TEST_F(Modules, TheLibraryRegistersItsDialogsInOrderWithTheirKeysAndFunctions) {
    start_bare_host();
    host().load_addon();
    host().load_module("kw_library_for_cv");
    // Loaded a second time on purpose: the counts and lists below must come out as after a single
    // load, so registering has to replace entries and not add to them.
    host().load_module("kw_library_for_cv");
    EXPECT_EQ(printed("(hash-table-count frame2::*gui-update-table*)"), "278");
    // cx_reposition is started from within other dialogs. It is therefore found in this list, and
    // is missing from the toolbox names below.
    EXPECT_EQ(printed("pers::*subactions*"), "(CX_REPOSITION)");
    EXPECT_EQ(printed("(get 'oli:cv_ask_3q 'frame2::action-eval)"), "(FRAME2::INTERRUPT 0)");

    Lines toolbox;
    for (const host::DialogDefinition& dialog : host().dialogs.registry.toolbox()) toolbox.push_back(dialog.name);
    // Order counts here as well as content, so a dialog that is registered earlier or later than
    // before fails the test even if no name has changed.
    EXPECT_THAT(toolbox,
                ElementsAre("kw_set_library_ccf", "kw_set_hf_library_ccf", "kw_select_from_library",
                            "kw_select_from_cv_library", "jd_run_gl_library", "cx_set_e_library",
                            "get_ready_bef_wm_loading_dialog", "orv_kw_load_libpart", "after_wm_repos_cx_wo_loading",
                            "interactive_came", "orv_kw_load_pipehanger", "cv_ask_3q", "cv_move_fitting"));

    // Keeps the names that are not functions or carry no debug record, so NIL means that all of
    // them passed. On a failure the printed list is the answer itself: it holds exactly the names
    // at fault.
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

TEST_F(Modules, TheCoilsFunctionsRecordTheNamesOfItsCellsForTheDebugger) {
    // After the leading NIL the names stand in alphabetical order with the package left out of
    // account: PERS::BLOCK-DIALOG-CALLBACK-P comes between BLENDS and CLIMBDIR. Cells of the
    // dialog's own, such as TURNS and PITCH, are mixed with those that carry the PERS prefix. The
    // text is compared as a whole, so a cell that is added, renamed or removed has to be changed
    // here too, at its place in that order.
    EXPECT_EQ(printed("(get 'orv_pipe_around_box 'lisp::debug)"),
              "(NIL BLENDS PERS::BLOCK-DIALOG-CALLBACK-P CLIMBDIR DIRLIST DIRPOINT PERS::DISABLED-INPUT "
              "PERS::DISABLED-VARIABLES PERS::DRAG-OFFSETS PERS::DYNAMIC-VARIABLES-VISIBILITY "
              "PERS::ENABLE-DEFER-TRANSITION-FORM-P PERS::ENABLE-MUST-VARIABLE-CHECK FBACK_DIST1 "
              "PERS::FBACK_DIST1-QUICKVIEW FBACK_WP1 PERS::FEEDBACK-DATA PERS::LAST-ENTERED-VARIABLE LASTPNT LASTTANG "
              "OUR_ASSY PIPEPART PIPERAD PITCH POLESTAR1 PERS::PRECONDITION-MESSAGE PERS::PRECONDITION-OK "
              "PERS::PROMPT-VARIABLE-KEYWORD PERS::PROPOSALS-PLIST RECTPART SIDES SPLINE_LIST STARTFACE STARTPNT "
              "PERS::SUBACTION-FLAG TOTLEN TURNS PERS::VARIABLE-KEYWORDS WIREPART)");
    // The setter for the dragged distance has a record of its own, with NIL in second place and
    // not at the head as above.
    EXPECT_EQ(printed("(get 'pers::orv_pipe_around_box-set-dragged-fback_dist1 'lisp::debug)"),
              "(PERS::INTERNAL-VALUE NIL PERS::TX)");
}

/// A dialog and what the panel is told of it at registration, in which "@" stands for "pers::ext-<dialog>-".
struct Description {
    // Written in lower case. The test raises it to upper case to look the dialog up, and puts it
    // unchanged into the symbols' names, where the Lisp reader raises it.
    const char* dialog;
    // The inside of a property list, without its outer parentheses. The test adds them and a
    // backquote, so a form after a comma is evaluated in the host while the rest is taken
    // literally. Line breaks and indentation do not matter, since the text is read and printed
    // again before it is compared, but the order of the properties does. As "@" is replaced
    // wherever it stands, it cannot be used for anything else.
    const char* ui_data;
};

// The selection types and focuses are the host's, as they were when the module was loaded.
#define PLANE_FOCUS ",(pers::create-general-focus oli::*sd-plane-seltype*)"
// Shared by the two dialogs that place a part. Like the macros below it is an ordinary string
// literal, so an entry closes its raw string, names the macro and opens a raw string again, and
// the compiler joins the pieces.
#define PLACING_PRESELECTION \
    "(:owner ,elan::s_assembly :faceforcenter1 " PLANE_FOCUS " :faceforcenter2 " PLANE_FOCUS ")"
// Opens a row that measures a direction and leaves its parenthesis open, for the entry to add the
// remaining properties and close it. The name serves twice, as the row's keyword and as its
// reference variable. Text given as the second argument must end in a space, because :value-type
// follows it directly. DIRECTION("condir1", "") thus begins with ":condir1 (:ref-variable
// :condir1".
#define DIRECTION(var, more)                                                             \
    ":" var " (:ref-variable :" var " :subaction-function elan::measure_dir_3d_sa " more \
    ":value-type :measure-direction "
// The rows that fold away under new_sourceparams. faceforcenter1 is not among them, although its
// row stands between two that are.
#define SOURCE_GROUP ":expand-shrink (clear_source facecenter1 source_origin source_zdir source_xdir) "

// One entry for each dialog of both modules, those without rows and the subaction included; the
// count at the end of the test below fails if one is left out. Rows without a name of their own
// appear as :title- and a number, and these numbers run on from dialog to dialog: 184 in
// cx_set_e_library, 185 in cx_reposition, 186 to 188 in orv_kw_load_libpart, and so on. They are
// compared like everything else, so a separator that is added or removed can touch the entries of
// other dialogs as well.
const Description descriptions[] = {
    {"kw_set_library_ccf", R"(:dialog-title "Kw_Set_Library_Ccf" :panel-name "KW_SET_LIBRARY_CCF" :variables-ui nil)"},
    {"kw_set_hf_library_ccf",
     R"(:dialog-title "Kw_Set_Hf_Library_Ccf" :panel-name "KW_SET_HF_LIBRARY_CCF" :variables-ui nil)"},
    {"kw_select_from_library",
     R"(:dialog-title "Kw_Select_From_Library" :panel-name "KW_SELECT_FROM_LIBRARY" :variables-ui nil)"},
    {"kw_select_from_cv_library",
     R"(:dialog-title "Kw_Select_From_Cv_Library" :panel-name "KW_SELECT_FROM_CV_LIBRARY" :variables-ui nil)"},
    {"jd_run_gl_library", R"(:dialog-title "Run Library" :panel-name "JD_RUN_GL_LIBRARY" :variables-ui nil)"},
    {"cx_set_e_library",
     R"(:dialog-title ,(aref cxmenumessg 22) :panel-name "CX_SET_E_LIBRARY"
        :range-plist (:afile ("none")) :range-plist-symbol @range-plist
        :variables-ui (
          :ctitle (:visible-symbol @ctitle-visibility :value-symbol @ctitle :type :dynamic-visible-subtitle)
          :verbose (:value-type :boolean :value-symbol @verbose :type :boolean)
          :title-184 (:type :subtitle)
          :atitle (:type :subtitle)
          :afile (:value-symbol @afile :type :range)
          :param1 (:expand-shrink (fnamefull) :expand-shrink-type :push-action :value-symbol @param1 :type :expand-shrink)
          :fnamefull (:unconverted-value-symbol pers::unconverted-ext-cx_set_e_library-fnamefull
                      :show-input-tool-function-name pers::cx_set_e_library-fnamefull-show-input-tool
                      :hide-input-tool-function-name pers::cx_set_e_library-fnamefull-hide-input-tool
                      :delay-input-tool t :value-type :filename :value-symbol @fnamefull :type :toggle-data)))"},
    {"cx_reposition",
     R"(:dialog-title "Cx_Reposition" :panel-name "CX_REPOSITION"
        :must-variable-check-symbol pers::cx_reposition-must-variable-check :preselection-plist (:a_part ,elan::s_part)
        :variables-ui (
          :a_part (:subaction-function qualifiers::select :optional-symbol @a_part-optional :value-type :part
                   :visible-symbol @a_part-visibility :value-symbol @a_part :type :toggle-data)
          :positioning (:subaction-function nx::dynamo :optional-symbol @positioning-optional
                        :value-type :part-position :value-symbol @positioning :type :toggle-data)
          :title-185 (:type :separator)
          :accept (:optional-symbol @accept-optional :value-symbol @accept :type :push-action)
          :abort (:optional-symbol @abort-optional :value-symbol @abort :type :push-action)))"},
    {"get_ready_bef_wm_loading_dialog",
     R"(:dialog-title "Get_Ready_Bef_Wm_Loading_Dialog" :panel-name "GET_READY_BEF_WM_LOADING_DIALOG"
        :variables-ui nil)"},
    {"orv_kw_load_libpart",
     R"(:dialog-title ,(aref cxmenumessg 30) :panel-name "ORV_KW_LOAD_LIBPART"
        :must-variable-check-symbol pers::orv_kw_load_libpart-must-variable-check
        :preselection-plist )" PLACING_PRESELECTION R"(
        :variables-ui (
          :stop-d (:optional-symbol @stop-d-optional :visible-symbol @stop-d-visibility :value-symbol @stop-d
                   :type :push-action)
          :picture (:image-symbol @picture-image :optional-symbol @picture-optional :value-type :image
                    :visible-symbol @picture-visibility :value-symbol @picture :type :image)
          :title-186 (:type :separator)
          :owner (:subaction-function qualifiers::select :optional-symbol @owner-optional :value-type :assembly
                  :value-symbol @owner :type :toggle-data)
          :title-187 (:type :separator)
          :fname (:optional-symbol @fname-optional :value-type :display-only :value-symbol @fname :type :label-text)
          :title-188 (:type :separator)
          :new_sourceparams ()" SOURCE_GROUP R"(:expand-shrink-type :push-action
                             :optional-symbol @new_sourceparams-optional :value-symbol @new_sourceparams
                             :type :expand-shrink)
          :clear_source (:optional-symbol @clear_source-optional :value-symbol @clear_source :type :push-action)
          :facecenter1 (:optional-symbol @facecenter1-optional :value-symbol @facecenter1 :type :push-action)
          :faceforcenter1 (:subaction-function qualifiers::select :selection (oli::*sd-plane-seltype*)
                           :optional-symbol @faceforcenter1-optional :visible-symbol @faceforcenter1-visibility
                           :value-symbol @faceforcenter1 :type :toggle-data)
          :source_origin (:converter :3d-crd :optional-symbol @source_origin-optional :value-type :point-3d
                          :value-symbol @source_origin :type :toggle-data)
          )" DIRECTION("source_zdir", ":optional-symbol @source_zdir-optional ") R"(
                        :value-symbol @source_zdir :type :toggle-data)
          )" DIRECTION("source_xdir", ":optional-symbol @source_xdir-optional ") R"(
                        :value-symbol @source_xdir :type :toggle-data)
          :btitle (:type :subtitle)
          :facecenter2 (:optional-symbol @facecenter2-optional :value-symbol @facecenter2 :type :push-action)
          :faceforcenter2 (:subaction-function qualifiers::select :selection (oli::*sd-plane-seltype*)
                           :optional-symbol @faceforcenter2-optional :visible-symbol @faceforcenter2-visibility
                           :value-symbol @faceforcenter2 :type :toggle-data)
          :conori_rawpick (:converter :3d-crd :optional-symbol @conori_rawpick-optional :value-type :point-3d
                           :visible-symbol @conori_rawpick-visibility :value-symbol @conori_rawpick
                           :type :toggle-data)
          :uselastdir (:optional-symbol @uselastdir-optional :value-type :boolean
                       :visible-symbol @uselastdir-visibility :value-symbol @uselastdir :type :boolean)
          )" DIRECTION("condir1", ":optional-symbol @condir1-optional ") R"(
                    :visible-symbol @condir1-visibility :value-symbol @condir1 :type :toggle-data)
          )" DIRECTION("condir2", ":optional-symbol @condir2-optional ") R"(
                    :visible-symbol @condir2-visibility :value-symbol @condir2 :type :toggle-data)
          :a_title (:optional-symbol @a_title-optional :visible-symbol @a_title-visibility :value-symbol @a_title
                    :type :dynamic-visible-subtitle)
          :positioning (:subaction-function nx::dynamo :optional-symbol @positioning-optional
                        :value-type :part-position :visible-symbol @positioning-visibility
                        :value-symbol @positioning :type :toggle-data)
          :repos_it (:optional-symbol @repos_it-optional :visible-symbol @repos_it-visibility
                     :value-symbol @repos_it :type :push-action)
          :rot90 (:optional-symbol @rot90-optional :visible-symbol @rot90-visibility :value-symbol @rot90
                  :type :push-action)))"},
    {"after_wm_repos_cx_wo_loading",
     R"(:dialog-title "After_Wm_Repos_Cx_Wo_Loading" :panel-name "AFTER_WM_REPOS_CX_WO_LOADING"
        :must-variable-check-symbol pers::after_wm_repos_cx_wo_loading-must-variable-check
        :preselection-plist )" PLACING_PRESELECTION R"(
        :variables-ui (
          :owner (:subaction-function qualifiers::select :value-type :assembly :value-symbol @owner :type :toggle-data)
          :title-189 (:type :separator)
          :new_sourceparams ()" SOURCE_GROUP R"(:expand-shrink-type :push-action
                             :value-symbol @new_sourceparams :type :expand-shrink)
          :clear_source (:value-symbol @clear_source :type :push-action)
          :facecenter1 (:value-symbol @facecenter1 :type :push-action)
          :faceforcenter1 (:subaction-function qualifiers::select :selection (oli::*sd-plane-seltype*)
                           :visible-symbol @faceforcenter1-visibility :value-symbol @faceforcenter1 :type :toggle-data)
          :source_origin (:converter :3d-crd :value-type :point-3d :value-symbol @source_origin :type :toggle-data)
          )" DIRECTION("source_zdir", "") R"(:value-symbol @source_zdir :type :toggle-data)
          )" DIRECTION("source_xdir", "") R"(:value-symbol @source_xdir :type :toggle-data)
          :btitle (:type :subtitle)
          :facecenter2 (:value-symbol @facecenter2 :type :push-action)
          :faceforcenter2 (:subaction-function qualifiers::select :selection (oli::*sd-plane-seltype*)
                           :visible-symbol @faceforcenter2-visibility :value-symbol @faceforcenter2 :type :toggle-data)
          :conori_rawpick (:converter :3d-crd :value-type :point-3d :visible-symbol @conori_rawpick-visibility
                           :value-symbol @conori_rawpick :type :toggle-data)
          :uselastdir (:value-type :boolean :visible-symbol @uselastdir-visibility :value-symbol @uselastdir
                       :type :boolean)
          )" DIRECTION("condir1", "") R"(:visible-symbol @condir1-visibility :value-symbol @condir1
                    :type :toggle-data)
          )" DIRECTION("condir2", "") R"(:visible-symbol @condir2-visibility :value-symbol @condir2
                    :type :toggle-data)
          :a_title (:visible-symbol @a_title-visibility :value-symbol @a_title :type :dynamic-visible-subtitle)
          :repos_it (:visible-symbol @repos_it-visibility :value-symbol @repos_it :type :push-action)
          :internal-subaction-repos_it (:ref-variable :repos_it :subaction-function cx_reposition
                                        :value-symbol @internal-subaction-repos_it :type :invisible)
          :rot90 (:visible-symbol @rot90-visibility :value-symbol @rot90 :type :push-action)))"},
    {"interactive_came", R"(:dialog-title "Interactive_Came" :panel-name "INTERACTIVE_CAME" :variables-ui nil)"},
    {"orv_kw_load_pipehanger",
     R"(:dialog-title ,(aref cxmenumessg 30) :panel-name "ORV_KW_LOAD_PIPEHANGER"
        :must-variable-check-symbol pers::orv_kw_load_pipehanger-must-variable-check
        :preselection-plist (:owner ,elan::s_assembly)
        :variables-ui (
          :stop-d (:visible-symbol @stop-d-visibility :value-symbol @stop-d :type :push-action)
          :title-190 (:type :separator)
          :owner (:subaction-function qualifiers::select :value-type :assembly :value-symbol @owner :type :toggle-data)
          :title-191 (:type :separator)
          :fname (:value-type :display-only :value-symbol @fname :type :label-text)
          :title-192 (:type :separator)
          :a_title (:visible-symbol @a_title-visibility :value-symbol @a_title :type :dynamic-visible-subtitle)
          :repos_it (:visible-symbol @repos_it-visibility :value-symbol @repos_it :type :push-action)
          :internal-subaction-repos_it (:ref-variable :repos_it :subaction-function cx_reposition
                                        :value-symbol @internal-subaction-repos_it :type :invisible)
          :rot90 (:visible-symbol @rot90-visibility :value-symbol @rot90 :type :push-action)))"},
    {"cv_ask_3q",
     R"(:dialog-title "Cv_Ask_3Q" :dialog-shell "ORV_ASK_3Q" :uict-based-ui t
        :variables-ui (:ok1 (:tb "ORVASK3Q-PB1" :uict-variable t :value-symbol @ok1 :type :push-action)
                       :ok2 (:tb "ORVASK3Q-PB2" :uict-variable t :value-symbol @ok2 :type :push-action)
                       :ok3 (:tb "ORVASK3Q-PB3" :uict-variable t :value-symbol @ok3 :type :push-action)))"},
    {"cv_move_fitting",
     R"(:dialog-title "Position Fitting" :panel-name "CV_MOVE_FITTING"
        :preselection-plist (:apart ,elan::s_part :connected_hose ,elan::s_part)
        :variables-ui (
          :move_connected-p (:optional-symbol @move_connected-p-optional :enable-symbol @move_connected-p-enable
                             :value-type :boolean :value-symbol @move_connected-p :type :boolean)
          :atitle (:type :subtitle)
          :apart (:subaction-function qualifiers::select :optional-symbol @apart-optional :enable-symbol @apart-enable
                  :value-type :part :value-symbol @apart :type :toggle-data)
          :btitle (:optional-symbol @btitle-optional :enable-symbol @btitle-enable :visible-symbol @btitle-visibility
                   :value-symbol @btitle :type :dynamic-visible-subtitle)
          :connected_hose (:subaction-function qualifiers::select :optional-symbol @connected_hose-optional
                           :enable-symbol @connected_hose-enable :value-type :part
                           :visible-symbol @connected_hose-visibility :value-symbol @connected_hose :type :toggle-data)
          :positioning (:subaction-function nx::dynamo :optional-symbol @positioning-optional
                        :enable-symbol @positioning-enable :value-type :part-position
                        :visible-symbol @positioning-visibility :value-symbol @positioning :type :toggle-data)
          :repos_it (:optional-symbol @repos_it-optional :enable-symbol @repos_it-enable
                     :visible-symbol @repos_it-visibility :value-symbol @repos_it :type :push-action)
          :title-193 (:type :separator)
          :undonow (:optional-symbol @undonow-optional :enable-symbol @undonow-enable :value-symbol @undonow
                    :type :push-action)))"},
    {"orv_pipe_around_box",
     R"(:dialog-title "Pipe around box" :panel-name "ORV_PIPE_AROUND_BOX" :proposals-plist-symbol @proposals-plist
        :preselection-plist (:rectpart ,elan::s_part :fback_wp1 ,elan::s_workplane) :help-action (lisp::progn)
        :variables-ui (
          )" DIRECTION("climbdir", ":enable-symbol @climbdir-enable ") R"(:value-symbol @climbdir :type :toggle-data)
          :rectpart (:subaction-function qualifiers::select :enable-symbol @rectpart-enable :value-type :part
                     :value-symbol @rectpart :type :toggle-data)
          :piperad (:converter :length :enable-symbol @piperad-enable :value-type :length :value-symbol @piperad
                    :type :toggle-data)
          :turns (:enable-symbol @turns-enable :value-type :number :value-symbol @turns :type :toggle-data)
          :pitch (:enable-symbol @pitch-enable :value-type :number :value-symbol @pitch :type :toggle-data)
          :startpnt (:converter :3d-crd :enable-symbol @startpnt-enable :value-type :point-3d
                     :value-symbol @startpnt :type :toggle-data)
          :fback_wp1 (:subaction-function qualifiers::select :enable-symbol @fback_wp1-enable
                      :value-type :wp-with-profile :visible-symbol @fback_wp1-visibility :value-symbol @fback_wp1
                      :type :toggle-data)
          :fback_dist1 (:subaction-function nx::drag :converter :length :enable-symbol @fback_dist1-enable
                        :value-type :length :visible-symbol @fback_dist1-visibility :value-symbol @fback_dist1
                        :type :toggle-data)))"},
    {"orv-boiler",
     R"(:dialog-title "Conduva Boiler" :panel-name "ORV-BOILER" :proposals-plist-symbol @proposals-plist
        :preselection-plist (:profwp ,elan::s_workplane)
        :variables-ui (
          :profwp (:subaction-function qualifiers::select :value-type :wp :value-symbol @profwp :type :toggle-data)
          :pipedia (:pds :session :value-type :positive-number :value-symbol @pipedia :type :toggle-data)
          :delx (:pds :session :value-type :positive-number :value-symbol @delx :type :toggle-data)
          :dely (:pds :session :value-type :positive-number :value-symbol @dely :type :toggle-data)
          :xshift (:pds :session :value-type :positive-number :value-symbol @xshift :type :toggle-data)
          :refpnt (:converter :2d-crd :value-type :point-2d :value-symbol @refpnt :type :toggle-data)
          :title-205 (:type :separator)
          :next (:value-symbol @next :type :push-action)))"},
};

// Makes two checks for each entry. The first compares the dialog's data with the table. The second
// walks through the same data, down both halves of every pair, and collects the symbols with
// "EXT-" in their name that have no value yet. It must find none, because the panel may read such
// a symbol before the dialog has ever run.
TEST_F(Modules, EachDialogTellsThePanelWhatItsRowsAreAndWhereToReadThem) {
    for (const auto& [dialog, ui_data] : descriptions) {
        // For cx_set_e_library this turns "@afile" into "pers::ext-cx_set_e_library-afile". The
        // prefix contains the dialog's name, so a row called :owner in two dialogs is read through
        // two different symbols.
        const std::string expected = oli::sd_string_replace(ui_data, "@", std::string{"pers::ext-"} + dialog + "-");
        // Both sides pass through the host's printer, so upper and lower case, spacing and package
        // prefixes come out alike. The backquote makes the host work out parts such as ,(aref
        // cxmenumessg 22), so the table does not repeat the text of a title that comes from the
        // messages.
        EXPECT_EQ(printed("(pers::dialog-ui-data \"" + oli::sd_string_upcase(dialog) + "\")"),
                  printed("`(" + expected + ")"))
            << dialog;
        // Every symbol through which the panel reads the dialog's rows exists before the dialog first runs.
        EXPECT_EQ(printed(R"((let (unbound)
                               (labels ((walk (form)
                                          (cond ((consp form) (walk (car form)) (walk (cdr form)))
                                                ((and (symbolp form) (search "EXT-" (symbol-name form))
                                                      (not (boundp form)))
                                                 (push form unbound)))))
                                 (walk (pers::dialog-ui-data ")" +
                          std::string{dialog} + R"(")))
                               unbound))"),
                  "NIL")
            << dialog;
    }
    // Closes the gap that the loop leaves: a dialog that is registered but missing from the table
    // would otherwise go unnoticed.
    EXPECT_EQ(printed("(+ (length pers::*actions*) (length pers::*subactions*))"),
              std::to_string(std::size(descriptions)));
}

// The test above shows that the symbols exist; this one shows that they follow the dialog while it
// is being typed at. Three dialogs stand for three kinds of symbol: values and proposals, enabled
// rows, and visible rows.
TEST_F(Modules, ThePanelsSymbolsHoldWhatItShowsWhileTheDialogRuns) {
    type("orv-boiler :pipedia 28");
    EXPECT_EQ(evaluate("pers::ext-orv-boiler-pipedia").as<double>(), 28);
    // The proposals are a keyword followed by its numbers. The 28 typed above is not one of them:
    // it is accepted as a value all the same, and is not added to the list.
    EXPECT_EQ(
        evaluate("pers::ext-orv-boiler-proposals-plist"),
        host::Value(host::List{host::Symbol{":pipedia"}, std::vector<double>{10, 12, 14, 16, 18, 20, 24, 26, 30}}));

    type("orv_pipe_around_box");
    // Before a climbing direction is given, the row for the box is disabled and the row for the
    // workplane is hidden. Giving the direction enables the first, so the dialog leads the user
    // from one input to the next.
    EXPECT_FALSE(evaluate("pers::ext-orv_pipe_around_box-rectpart-enable"));
    EXPECT_FALSE(evaluate("pers::ext-orv_pipe_around_box-fback_wp1-visibility"));
    type(":climbdir 0,0,1");
    EXPECT_TRUE(evaluate("pers::ext-orv_pipe_around_box-rectpart-enable"));
    // What was typed as text arrives in the symbol as a point, which is the type the comparison
    // needs.
    EXPECT_EQ(evaluate("pers::ext-orv_pipe_around_box-climbdir"), host::Value(host::gpnt3d{0, 0, 1}));

    type("cv_move_fitting");
    // The heading is visible from the start, so the look at it after the switch shows a change and
    // not merely its first state.
    EXPECT_TRUE(evaluate("pers::ext-cv_move_fitting-btitle-visibility"));
    // Switching this off takes the heading and the hose's row off the panel together, while the
    // symbol of the switch itself becomes false.
    type(":move_connected-p :off");
    EXPECT_FALSE(evaluate("pers::ext-cv_move_fitting-move_connected-p"));
    EXPECT_FALSE(evaluate("pers::ext-cv_move_fitting-btitle-visibility"));
    EXPECT_FALSE(evaluate("pers::ext-cv_move_fitting-connected_hose-visibility"));
}

using PanelSymbols = LibraryStory;

/// The values of a dialog's symbols with that ending, one for each row, as a printed list.
std::string symbols(const std::string& dialog, const std::string& ending, const std::string& rows) {
    // Builds a Lisp form and does not evaluate it; the caller passes it to printed. The rows are
    // read as symbols and therefore come out in upper case: the row fname with the ending
    // "-optional" gives EXT-ORV_KW_LOAD_LIBPART-FNAME-OPTIONAL. The name is looked up with
    // find-symbol, which creates nothing, and a name unknown to the package reads as NIL. The
    // values come back in the order of the rows, so an expected list can be read side by side with
    // them.
    return "(mapcar (lambda (row) (symbol-value (find-symbol (format nil \"EXT-" + oli::sd_string_upcase(dialog) +
           "-~a" + oli::sd_string_upcase(ending) + "\" row) :pers))) '(" + rows + "))";
}

// Follows the symbols through one placement from a file and one from WorkManager. Each step relies
// on the one before it: the part must be requested before the dialog starts, and placed before the
// rows for moving it are shown.
TEST_F(PanelSymbols, FollowWhatThePanelShowsOfALoadedPartAndMarkOnlyAPositioningOptional) {
    // Eight rows of different kinds, so the expected list has eight places; its only T is the
    // last, for positioning.
    const std::string rows = "stop-d owner fname new_sourceparams faceforcenter1 conori_rawpick condir1 positioning";
    request_file("block");
    type("orv_kw_load_libpart");
    EXPECT_EQ(printed(symbols("orv_kw_load_libpart", "-optional", rows)), "(NIL NIL NIL NIL NIL NIL NIL T)");
    // Nothing has been placed yet, so there is nothing to move or turn and no last direction to
    // use again. Only the row that asks for a point is visible.
    EXPECT_EQ(printed(symbols("orv_kw_load_libpart", "-visibility", "repos_it a_title uselastdir conori_rawpick")),
              "(NIL NIL NIL T)");
    EXPECT_EQ(printed("pers::ext-orv_kw_load_libpart-fname"), R"("block.pkg")");

    // Rows that a placement shows keep their symbols up to date, however they were declared.
    type(at("100,0,0"));
    EXPECT_EQ(printed(symbols("orv_kw_load_libpart", "-visibility", "repos_it a_title uselastdir conori_rawpick")),
              "(T T T T)");
    // The point has been used up by the placement and the row is empty again, ready for another
    // copy, even though the row itself stays visible.
    EXPECT_EQ(printed("pers::ext-orv_kw_load_libpart-conori_rawpick"), "NIL");

    // Ends the first placement before the next request is made.
    type("ok");

    // The same for a part that WorkManager delivers, and for the repositioning that it starts.
    request(-1, 3, "block");
    // One dialog is typed at, but the symbols of another are read next: for this kind of request
    // orv_kw_load_libpart hands the placing over to after_wm_repos_cx_wo_loading.
    type("orv_kw_load_libpart" + at("100,0,0"));
    EXPECT_EQ(printed(symbols("after_wm_repos_cx_wo_loading", "-visibility", "repos_it a_title conori_rawpick")),
              "(T T T)");
    type(":repos_it");
    // Starting the move runs cx_reposition inside the dialog, and the symbols of that subaction
    // are filled in as well. Positioning is again the only optional row of the four.
    EXPECT_EQ(printed(symbols("cx_reposition", "-optional", "a_part positioning accept abort")), "(NIL T NIL NIL)");
    // Two endings are needed: the first is for the subaction, the second for the dialog that
    // started it.
    type(":accept ok");
}

// Takes the numbers from the header's text, so a message that is added there is covered without a
// change here.
TEST_F(Modules, EveryMessageThatTheCodeNamesHasAText) {
    const std::string header = standin::read_bytes(CONDUVA_SOURCE_DIR "/library/common/messages.hpp");
    // Finds a number between "= " and a comma, as in "= 22,". An entry written without the comma
    // after it would not be seen.
    const std::regex entry{R"(= (\d+),)"};
    int entries = 0;
    for (std::sregex_iterator match{header.begin(), header.end(), entry}; match != std::sregex_iterator{};
         ++match, ++entries) {
        // The lookup is expected to throw for a number without a text. The number is added to the
        // report, since the loop goes on to the others after a failure.
        EXPECT_NO_THROW(text(std::stoi((*match)[1]))) << (*match)[1];
    }
    // Without this the test would pass with nothing checked if the header came to be written in a
    // way that the expression does not match.
    EXPECT_GT(entries, 0);
}

// Runs the build's own check on a tiny source tree in the story's directory, so the real sources
// are neither read nor changed.
TEST_F(Modules, TheBuildRefusesAnIncludeThatPointsTheWrongWay) {
    // ROOT has to be defined before -P, because cmake hands a script only the definitions that
    // come before it. The shell fills in $PWD, the directory into which the files below are
    // written.
    const std::string check = "cmake -DROOT=\"$PWD\" -P '" CONDUVA_SOURCE_DIR "/cmake/check_includes.cmake' 2>&1";
    write("library/a.cpp", "#include <vector>\n#include \"host/value.hpp\"\n");
    // The allowed case comes first. It shows that the check runs and accepts a header of the host
    // and one of the standard library, so a refusal below is due to the header and not to a broken
    // command.
    EXPECT_EQ(run_process(check).status, 0);
    for (const char* header : {"\"standin/host.hpp\"", "<ecl/ecl.h>", "\"library/../standin/host.hpp\""}) {
        // Overwrites the same file each time, so the tree holds one forbidden include and nothing
        // else when the check runs.
        write("library/a.cpp", std::string{"#include "} + header + "\n");
        EXPECT_NE(run_process(check).status, 0) << header;
    }
}

}  // namespace

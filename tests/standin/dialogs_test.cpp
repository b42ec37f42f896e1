/*
 * Drives dialogs by typed input and checks the panel, the variable that is asked for and the way a
 * dialog ends. The fixture defines the dialogs for each test: Sample holds many kinds of variable,
 * and Detour is defined twice, as a subaction and as an interrupt. Tests open a dialog by its
 * name, give values by keywords such as :width 60 and end it with ok, cancel or abort. The actions
 * report by messages, so the order of the messages shows the path that was taken.
 */
#include <stdexcept>

#include "host/input.hpp"
#include "host/messages.hpp"
#include "host/variables.hpp"
#include "standin/console/terminal.hpp"
#include "tests/support/story.hpp"

namespace {

using namespace host::var;

/// Says what it does in messages.
class Sample : public host::Dialog {
    void ok_action() override { oli::sd_display_message("ok"); }
    void cancel_action() override { oli::sd_display_message("cancel"); }
    void exception_action() override { oli::sd_display_message("abort"); }
    // Runs after an input for width. With :width 60 it sets length to 120, which runs the
    // after_input of length, and that brings the value down to 100.
    void derive_length() { length.set(*width * 2); }

    PositiveNumber width{*this,
                         {.name = "width",
                          .title = "Width",
                          .initial = 20,
                          .persistent = true,
                          .proposals = {10, 12.5},
                          .after_input = &Sample::derive_length,
                          .next = "origin"}};
    // Being disabled refuses typed input, but the value can still be set from code, as
    // derive_length does.
    Number length{*this, {.name = "length", .title = "Length", .enabled = false, .after_input = [this] {
                              if (*length > 100) length.store(100);
                          }}};
    // Without a value here ok is refused. It is not persistent, so each run begins without one,
    // unlike width.
    Point3d origin{*this, {.name = "origin", .title = "Origin", .required = true}};
    // The group names kind, whose row stays out of the panel until :more_expand opens it.
    Expand more{*this, {.name = "more", .title = "More", .group = {"kind"}}};
    host::var::Range kind{*this, {.name = "kind", .title = "Kind", .initial = "a", .range = {"a", "b"}}};
    Toggle verbose{*this, {.name = "verbose", .title = "Verbose"}};
    FileName file{*this, {.name = "file", .title = "File", .pattern = "*.txt", .check = pers::check_file_status}};
    // The exception is shown as an error and ends the dialog through exception_action.
    Push fail{*this, {.name = "fail", .title = "Fail", .action = [] { throw std::logic_error{"broken"}; }}};
    // after_input runs when the subaction has come to its own end, and not when a keyword of the
    // caller cuts it short.
    SubactionPush sub{*this, {.name = "sub", .title = "Sub", .subaction = "detour", .after_input = [] {
                                  oli::sd_display_message("returned");
                              }}};
};

class Detour : public host::Dialog {
    void cancel_action() override { oli::sd_display_message("left"); }
    // Ends the dialog as ok. Detour has no ok_action, so a regular end says nothing and only a
    // cancelled one says "left".
    Push done{*this,
              {.name = "done", .title = "Done", .action = [this] { frame2::terminate(*this, host::DialogEnd::ok); }}};
};

class Dialogs : public Story {
protected:
    Dialogs() {
        host::define_dialog<Sample>({.name = "sample", .title = "Sample", .completion_button = true});
        host::define_dialog<Detour>({.name = "detour", .title = "Detour", .kind = host::DialogKind::subaction});
        host::define_dialog<Detour>({.name = "aside", .title = "Aside", .kind = host::DialogKind::interrupt});
        // Has no variables: its function runs as soon as it is called, opens sample and reports.
        host::define_instant_dialog({.name = "relay", .title = "Relay"}, [] {
            oli::sd_call_dialog("SAMPLE");
            oli::sd_display_message("relayed");
        });
    }
};

TEST_F(Dialogs, AnInputRunsNestedAfterInputsAndThePanelShowsOnlyWhatChanged) {
    type("SAMPLE");
    EXPECT_THAT(output(), AllOf(Contains("== Sample =="), Contains(HasSubstr("20  (10 12.5)")),
                                Not(Contains(HasSubstr(":kind")))));
    type(":Width 60");
    EXPECT_THAT(output(), ElementsAre(HasSubstr("60"), HasSubstr("100  (disabled)")));
    EXPECT_EQ(open_variable(), "origin");
    // The second :more_expand finds the group already open and changes nothing, so the rows are
    // shown once.
    type(":more_expand :more_expand");
    EXPECT_THAT(output(), ElementsAre(HasSubstr("open"), HasSubstr(":kind")));
    // Giving another keyword drops the question for origin that was waiting.
    EXPECT_EQ(open_variable(), "");
    EXPECT_THAT(standin::completions(":MORE_"), ElementsAre(":more_expand", ":more_shrink"));
    EXPECT_THAT(standin::completions("sam"), ElementsAre("sample"));
}

TEST_F(Dialogs, HelpAndCompletionOfferASubactionWithTheButtonsThatStartIt) {
    type("help");
    EXPECT_THAT(output(), AllOf(Contains(AllOf(StartsWith("  sample "), EndsWith(" Sample"))),
                                Contains(AllOf(StartsWith("  detour "), EndsWith(" Detour: :sub in sample"))),
                                Contains(AllOf(StartsWith("  cx_reposition "),
                                               HasSubstr(":repos_it in after_wm_repos_cx_wo_loading, :repos_it in "
                                                         "orv_kw_load_pipehanger")))));
    EXPECT_THAT(standin::completions("de"), ElementsAre("detour"));
    EXPECT_THAT(standin::completions("CX_R"), ElementsAre("cx_reposition"));
}

TEST_F(Dialogs, HelpInADialogNamesEachKeywordWithItsTitleHiddenOnesToo) {
    type("sample");
    // Takes away what opening the dialog has shown, so that the help is checked alone.
    output();
    type("help");
    const auto keyword = [](const std::string& name, const std::string& title) {
        return AllOf(StartsWith("  " + name + " "), EndsWith(" " + title));
    };
    EXPECT_THAT(output(), AllOf(Contains(keyword(":width", "Width")), Contains(keyword(":more_expand", "More: open")),
                                Contains(keyword(":kind", "Kind")), Contains(keyword(":fail", "Fail"))));
}

TEST_F(Dialogs, ARefusedInputKeepsTheValueAndMostAreAskedForAgain) {
    // then_open is the variable that is asked for again after the refusal, or empty if none is.
    const struct {
        const char *input, *error, *then_open;
    } cases[] = {
        {":width 0", "greater than zero", "width"},
        {":width \"wide\"", "Expected a number", "width"},
        {":origin 1,2", "x,y,z", "origin"},
        {":verbose 1", ":on or :off", "verbose"},
        {":file \"$DIR/none\"", "none", "file"},
        {":kind 5", "Invalid input", "kind"},
        {":kind \"c\"", "not one of", ""},
        {":length", "disabled", ""},
        {"5", "Invalid input", ""},
        {"detour", "subaction", ""},
    };
    type("sample");
    // The cases share one open dialog and build on each other: 5 is refused as an input because
    // the case before it leaves no variable waiting that could take it.
    for (const auto& [input, error, then_open] : cases) {
        type(input);
        EXPECT_THAT(errors(), ElementsAre(HasSubstr(error))) << input;
        EXPECT_EQ(open_variable(), then_open) << input;
    }
    EXPECT_THAT(row("width"), HasSubstr("20"));
    // The browser is announced when the file is first asked for and again after the refusal.
    EXPECT_THAT(output(), Contains("file browser: *.txt").Times(2));
}

TEST_F(Dialogs, EachEndRunsItsActionAndValuesAreKeptForTheNextRun) {
    // Four runs in one line: the first is cancelled, the second aborted, the third ends with ok,
    // and the fourth fails in its button and is aborted.
    type("sample :width 7 cancel sample abort (sample :origin 0,0,0 :verbose) ok sample :fail");
    EXPECT_THAT(messages(), ElementsAre("cancel", "abort", "ok", "abort"));
    EXPECT_THAT(errors(), ElementsAre("broken"));
    type("sample");
    // The 7 was given in a run that was cancelled, so a persistent value is kept whichever way the
    // dialog ends.
    EXPECT_THAT(row("width"), HasSubstr(" 7 "));
    EXPECT_THAT(row("origin"), EndsWith("-"));
}

TEST_F(Dialogs, AMissingVariableOrACallbackDefersTheEnd) {
    // ok fails for want of an origin. relay has to end the open dialog first, which fails for the
    // same reason, so a third error says that relay cannot start.
    type("sample ok relay");
    EXPECT_THAT(errors(),
                ElementsAre(HasSubstr("Origin is missing"), HasSubstr("Origin is missing"), HasSubstr("cannot start")));

    // The first callback allows ok only for a width above 20, and the width is still 20, so
    // ok_action does not run yet.
    type(R"((setf answer :defer-dialog-termination)
            (pers::add-dialog-callback 'sample :before-ok-action (lambda (values) (> (getf values :width) 20)))
            (pers::add-dialog-callback 'sample :after-ok-action (lambda (values) answer))
            :origin 0,0,0 ok)");
    EXPECT_THAT(messages(), IsEmpty());
    // Now ok_action runs, but the second callback returns :defer-dialog-termination, and the
    // dialog stays open until the answer changes.
    type(":width 30 ok");
    EXPECT_THAT(messages(), ElementsAre("ok"));
    EXPECT_EQ(open_dialog(), "sample");
    type("(setf answer t) ok");
    EXPECT_EQ(open_dialog(), "");
}

TEST_F(Dialogs, ATerminatingDialogEndsTheOpenOneAndAnInterruptLetsItWait) {
    // relay ends the open sample as ok before it starts, then opens a new one, in which the next
    // input goes on.
    type("sample :origin 0,0,0 relay");
    EXPECT_THAT(messages(), ElementsAre("ok", "relayed"));
    type(":width aside");
    EXPECT_EQ(open_dialog(), "aside");
    // :done ends the interrupt, and the 5 goes to width, which was still waiting for its value.
    type(":done 5");
    EXPECT_THAT(row("width"), HasSubstr(" 5 "));
}

TEST_F(Dialogs, ASubactionReturnsOrIsLeftByAKeywordOfItsCaller) {
    type("sample :sub :done :sub :verbose");
    EXPECT_THAT(messages(), ElementsAre("returned", "left"));
    EXPECT_EQ(open_variable(), "verbose");
    // The second :sub belongs to the caller and so leaves the subaction, but does not start it
    // again.
    type(":sub :sub");
    EXPECT_EQ(open_dialog(), "sample");
    // A single ok ends the subaction, which counts as a return, and then sample itself.
    type(":origin 0,0,0 :sub ok");
    EXPECT_THAT(messages(), ElementsAre("left", "returned", "ok"));
}

TEST_F(Dialogs, OutsideCodeCanHookATransitionAndCallTheDerivedFunctions) {
    type(
        R"((push (lambda () (sd-display-message "on")) (gethash 'pers::on-sample-verbose->top-prompt frame2::*gui-update-table*))
            sample :verbose :off :verbose :on
            (pers::sample-update-dependent-variables :width) (pers::sample-update-dependent-variables :depth))");
    EXPECT_THAT(messages(), ElementsAre("on"));
    // :width is a variable that the derived function knows; :depth is not, so only the second call
    // fails.
    EXPECT_THAT(errors(), ElementsAre("The ECASE key value :DEPTH is illegal."));

    type(
        R"((push (lambda () (error "oops")) (gethash 'pers::sample_exit frame2::*gui-update-table*)) :origin 0,0,0 ok)");
    // An error in a hook at the exit is reported, but ok_action has its turn all the same.
    EXPECT_THAT(errors(), ElementsAre("oops"));
    EXPECT_THAT(messages(), ElementsAre("ok"));
}

}  // namespace

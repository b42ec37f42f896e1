/*
 * Feeds the console typed text, batch files, pipes and a terminal, and checks what comes back.
 * Tests that stay in this process use type, and then messages, errors and output, which hand over
 * what was shown since they were last read. Where an exit status, a signal or a whole run matters,
 * the host program is started with run_process or AtATerminal. Much of the checking pairs an input
 * that fails with a harmless one after it, to show that a single error came out and that the host
 * goes on. Inputs typed in one test share its definitions and its model, so their order counts.
 */
#include <array>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "host/functions.hpp"
#include "host/globals.hpp"
#include "host/messages.hpp"
#include "standin/console/input_reader.hpp"
#include "standin/lisp/input_limits.hpp"
#include "standin/system/scope_exit.hpp"
#include "tests/support/story.hpp"
#include "tests/support/terminal.hpp"

namespace {

using Console = Story;

std::string repeated(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

TEST_F(Console, BadInputGivesOneErrorAndTheNextInputWorks) {
    int unwound = 0;
    // An int is not a std::exception and carries no text, so the host has to fall back on "unknown
    // reason".
    host::define_function("throws", [] { throw 42; });
    // Puts a C++ frame with a destructor between two Lisp calls. unwound grows each time such a
    // frame is left, so it shows whether errors and jumps run destructors on their way out.
    host::define_function("calls-back", [&](const host::Symbol& function) {
        const standin::ScopeExit destructor{[&] { ++unwound; }};
        host::call_function(function.name);
    });
    // The ~% puts a line break into the error text. The case (calls-back 'fails) expects "two
    // lines", so the break must be shown as a blank.
    type(
        "(defun fails () (error \"two~%lines\")) (defun jumps () (throw :out 1)) (defun again () (calls-back 'again))");
    // The 1+ still has to be done after the inner call returns, so this is no tail call that could
    // become a loop, and the stack does fill up.
    type("(defun endless (n) (1+ (endless n)))");

    // (endless 1) stands here twice in a row to show that the guard against a full stack works
    // again after it has been used once.
    const std::pair<std::string, const char*> cases[] = {
        {"(car 5)", "5"},
        {"(list 1", "not closed"},
        {"\"open", "not closed"},
        {")", "parenthesis"},
        {"no_such_dialog", "no dialog no_such_dialog"},
        {"(sd-call-dialog \"nothing\")", "no dialog nothing"},
        {":pipedia", "No dialog is open"},
        {"nowhere::name", "NOWHERE"},
        {"(list 1,2,3,4)", "no point"},
        {"(no-such-function)", "NO-SUCH-FUNCTION"},
        {"(endless 1)", "endless recursion"},
        {"(endless 1)", "endless recursion"},
        {"(again)", "endless recursion"},
        {"(sd-string-split 5 \",\")", "sd-string-split: Expected a text, not 5"},
        {"(sd-string-trim)", "Expected 1 arguments"},
        {"(sd-string-trim '#1=(#1#))", "contains itself"},
        {"(throws)", "unknown reason"},
        {"(calls-back 'fails)", "two lines"},
        {"(catch :out (calls-back 'jumps))", "jump"},
        {"(break)", "Break"},
        {"(read)", "end of file"},
        {"(load \"$DIR/missing.lsp\")", "missing.lsp"},
        {"'" + std::string(300, '(') + std::string(300, ')'), "nested too deeply"},
    };
    for (const auto& [input, error] : cases) {
        type(input);
        // One matcher in ElementsAre means exactly one error, so a failure reported twice would
        // fail here too.
        EXPECT_THAT(errors(), ElementsAre(AllOf(HasSubstr(error), Not(HasSubstr("\n"))))) << input;
        type("(sd-display-message \"alive\")");
        EXPECT_THAT(messages(), ElementsAre("alive")) << input;
    }
    // The two are the calls of 'fails and 'jumps. The 64 come from (again), which calls itself
    // through calls-back until the host refuses to go deeper; each of those frames was unwound.
    EXPECT_EQ(unwound, 64 + 2);
}

TEST_F(Console, AnErrorIsShownByItsReportWithoutAddressesAndWithLongNumbersShortened) {
    // A long number is cut to its first 12 digits and its length. The cases with 24 and 25 digits
    // mark the border: the first is shown whole, the second is shortened. 10 to the power of 400
    // is a 1 and 400 noughts, hence 401 digits.
    const std::pair<const char*, const char*> cases[] = {
        {"(signal 'error)", "A condition of type ERROR was signalled."},
        {"(error 'type-error :datum 1 :expected-type 'string)", "1 is not of type STRING."},
        {"(read-from-string \"(a . . b)\")",
         "The input cannot be read at position 6: Two dots appeared consecutively."},
        {"(read-from-string \"(a\")", "Unexpected end of file: a form or a text is not closed."},
        {"(error \"~a and ~a\" (expt 10 400) 1234567890123456789012345)",
         "100000000000…(401 digits) and 123456789012…(25 digits)"},
        {"(error \"~a\" 123456789012345678901234)", "123456789012345678901234"},
    };
    for (const auto& [input, error] : cases) {
        type(input);
        EXPECT_THAT(errors(), ElementsAre(error)) << input;
    }
    // Messages are shortened as errors are: 2 to the power of 200 has 61 digits.
    type("(sd-display-message (format nil \"~a\" (expt 2 200)))");
    EXPECT_THAT(messages(), ElementsAre("160693804425…(61 digits)"));
}

TEST_F(Console, InputThatWouldEndTheHostIsRefusedWithOneErrorBeforeItIsRead) {
    const std::string deep = "is nested more than 1000 deep";
    const std::string parentheses(30'000, '(');
    // Quotes count as nesting as well, since 'a reads as a list around a. In the last case 1001
    // parentheses are just one more than allowed, and the three in the comment must not count, or
    // the input would not be closed and would swallow "same line".
    const std::pair<std::string, std::string> cases[] = {
        {parentheses + std::string(30'000, ')'), deep},
        {"(list " + parentheses + "\n" + std::string(30'000, ')') + ")", deep},
        {std::string(50'000, '\'') + "a", deep},
        {std::string(50'000, '`') + "a", deep},
        {"#1=" + repeated("#'", 30'000) + "a", deep},
        {parentheses, deep},
        {std::string(1'001, '(') + " ; (((\n" + std::string(1'001, ')'), deep},
    };
    for (const auto& [input, error] : cases) {
        type(input + " (sd-display-message \"same line\")\n(sd-display-message \"alive\")");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr(error))) << input.substr(0, 40);
        // An input that is not closed takes the rest of the text with it.
        EXPECT_EQ(messages(), (input == parentheses ? Lines{} : Lines{"same line", "alive"})) << input.substr(0, 40);
    }
    // Must pass, being just below the limit. Parentheses in a comment, a text, a block comment, a
    // character and a |symbol| open nothing, and the 990 lists are closed before the 990 quotes
    // begin, so the two depths do not add up. a1e99999 is a symbol, not a number out of range.
    const std::string fine = "(list '" + std::string(990, '(') + std::string(990, ')') +
                             R"( '(;(((((
                                   "((((((" #| ((((( |# #\( |((((| 1e300 a1e99999 .5 10,20) )" +
                             std::string(990, '\'') + R"(a) (sd-display-message "fine"))";
    type(fine);
    EXPECT_THAT(messages(), ElementsAre("fine"));

    write("deep.txt", "(sd-display-message \"one\")\n" + parentheses + std::string(30'000, ')') +
                          "\n(sd-display-message \"two\")\n(" + parentheses);
    EXPECT_EQ(run_process(CONDUVA_HOST " --batch deep.txt").output,
              "message: one\nerror: deep.txt:2: The input is nested more than 1000 deep; it is not read.\n"
              "message: two\nerror: deep.txt:4: The input is nested more than 1000 deep; it is not read.\n");
}

// While the console seeks the end of an input it reads #+ and #- features, which decide what the input holds.
TEST_F(Console, AnInputWithAFeatureThatCannotBeReadIsRefusedWholeAndNothingOfItRuns) {
    type(R"((make-box "/keep" 0,0,0 1,1,1))");
    // Each input would delete /keep if the wrong part of it ran. With (when nil ...) that happens
    // if the scan stops at the feature and takes the rest as an input of its own. In the fourth
    // the feature itself deletes, because #. evaluates while it is read.
    const std::string inputs[] = {
        R"((when nil #+nosuchpkg:x x (delete-object "/keep")))",
        R"((when nil #+(or 1d999999999) x (delete-object "/keep")))",
        R"(#-nosuchpkg:x (delete-object "/keep"))",
        R"((when nil #+#.(progn (delete-object "/keep") :and) x (delete-object "/keep")))",
    };
    std::string file;
    for (const std::string& input : inputs) {
        type(input + R"( (sd-display-message "next"))");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr("A feature in the input cannot be read, so none of it is")))
            << input;
        EXPECT_THAT(messages(), ElementsAre("next")) << input;
        file += input + "\n";
    }
    file += R"((sd-display-message (princ-to-string (children "/"))))";
    write("features.lisp", R"((make-box "/keep" 0,0,0 1,1,1))"
                           "\n" +
                               file + "\n");
    const Outcome run = run_process(CONDUVA_HOST " --batch features.lisp 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.output, HasSubstr("features.lisp:5: A feature in the input cannot be read")) << run.output;
    EXPECT_THAT(run.output, EndsWith("message: (/keep)\n")) << run.output;
    EXPECT_EQ(printed(R"((children "/"))"), R"(("/keep"))");

    // Typed line by line, the input is refused once it is closed, with the lines that it takes.
    std::vector<std::string> lines{"(when nil #+nosuchpkg:x", "x (delete-object \"/keep\")) (list 1)"};
    // Hands over one line per call and nullopt once they are used up, which stands for the end of
    // the input.
    standin::InputReader reader{[&](bool) -> std::optional<std::string> {
        if (lines.empty()) return std::nullopt;
        std::string line = lines.front();
        lines.erase(lines.begin());
        return line;
    }};
    // The refused input runs over both lines up to the parenthesis that closes it. The reader
    // keeps what follows on the second line, so the next call gives (list 1).
    EXPECT_THROW(reader.next(), standin::UnreadableInput);
    EXPECT_EQ(reader.next(), "(list 1)");
    EXPECT_EQ(reader.next(), std::nullopt);
}

TEST_F(Console, ANumberThatCostsFarMoreThanItsLengthToReadIsRefusedWhereverItIsRead) {
    // The reader would compute the power of ten exactly, for minutes and past the memory that the host has; the
    // others are beyond any float all the same.
    for (const std::string number :
         {"1d999999999", "1e9999", "1e99999", "1e99999999999", "-2.5d+0099999", ".5e999999999", "1f39"}) {
        // The error must quote the number as it was typed, with its sign, exponent letter and
        // noughts, which a value computed from it could no longer give.
        const std::string out_of_range = "The number " + number + " is out of range.";
        // The number reaches a reader by different ways: typed alone, behind a feature, after a
        // |symbol| with an escaped bar, from a text, under the standard readtable, as a
        // coordinate, and from a file or a stream through load and cl:load.
        const std::string ways[] = {
            number,
            "#+(and) " + number,
            "(list '|a\\|b| '" + number + ")",
            "(read-from-string \"" + number + "\")",
            "(with-standard-io-syntax (read-from-string \"(" + number + ")\"))",
            "(list 1," + number + ",3)",
            "(load \"$DIR/number.lsp\")",
            "(cl:load \"$DIR/number.lsp\")",
            "(cl:load \"$DIR/number.txt\")",
            "(cl:load (make-string-input-stream \"(sd-display-message \\\"loading\\\") " + number + "\"))",
        };
        write("number.lsp", "(sd-display-message \"loading\")\n(list 'a '" + number + ")\n");
        write("number.txt", "(sd-display-message \"loading\")\n(list 'a '" + number + ")\n");
        for (const std::string& way : ways) {
            type(way + " (sd-display-message \"same line\")\n(sd-display-message \"alive\")");
            EXPECT_THAT(errors(), ElementsAre(HasSubstr(out_of_range))) << way;
            // What the file holds before the number has run; the input after it is read as it would be anyway.
            const Lines shown = way.find("load") != std::string::npos ? Lines{"loading", "same line", "alive"}
                                                                      : Lines{"same line", "alive"};
            EXPECT_EQ(messages(), shown) << way;
        }
    }
    const std::string too_long = "A number of 20000 characters is too long; it is not read.";
    // In each case the number itself has 20000 characters: "-." and 19998 fives make 20000, while
    // the #x before the hexadecimal digits is not counted.
    for (const std::string& way : std::array<std::string, 4>{
             "(list " + std::string(20'000, '7') + ")", "(read-from-string (make-string 20000 :initial-element #\\7))",
             "(list #x" + std::string(20'000, 'f') + ")", "(list -." + std::string(19'998, '5') + ")"}) {
        type(way + " (sd-display-message \"alive\")");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr(too_long))) << way.substr(0, 40);
        EXPECT_THAT(messages(), ElementsAre("alive")) << way.substr(0, 40);
    }
}

TEST_F(Console, AFormThatWouldOverflowTheStackGivesOneErrorAndTheModelStays) {
    // deep wraps its result in a new list on each turn, so (deep 3) is (((NIL 0) 1) 2). It is
    // built by a loop and so needs no deep stack itself; only code that walks down the first
    // elements does.
    type(R"((make-box "/box" 0,0,0 1,2,3)
            (defun deep (n) (let ((x nil)) (dotimes (i n x) (setq x (list x i)))))
            (defvar *deep* (deep 1000000))
            (defun repeated (text n) (with-output-to-string (s) (dotimes (i n) (write-string text s)))))");
    const std::string deep = "is nested more than 1000 deep";
    const std::string overflow = "nest too deeply";
    const std::pair<std::string, std::string> cases[] = {
        // Lisp's reader, wherever it is called from and with whichever readtable.
        {"(read-from-string (make-string 1000000 :initial-element #\\())", deep},
        {"(read-from-string (make-string 300000 :initial-element #\\'))", deep},
        {"(with-standard-io-syntax (read-from-string (repeated \"`,\" 100000)))", deep},
        {"(let ((*readtable* (copy-readtable nil))) (read-from-string (repeated \"#(\" 100000)))", deep},
        {"(read-from-string (repeated \"#'\" 100000))", deep},
        // Built-ins that recurse in C.
        {"(copy-tree *deep*)", overflow},
        {"(equal *deep* (deep 1000000))", overflow},
        {"(prin1-to-string *deep*)", overflow},
        {"(unwind-protect (copy-tree *deep*) (sd-display-message \"cleaned up\"))", overflow},
    };
    for (const auto& [input, error] : cases) {
        type(input + " (sd-display-message \"alive\")");
        EXPECT_THAT(errors(), ElementsAre(AllOf(HasSubstr(error), Not(HasSubstr("\n"))))) << input;
        // The unwind-protect case gives two messages, as its cleanup form must run before "alive"
        // is shown.
        EXPECT_THAT(messages(), AllOf(Contains("alive"), SizeIs(input.starts_with("(unwind") ? 2 : 1))) << input;
    }
    // A box of 1 by 2 by 3 has a volume of 6; the computed float falls just short of it and is
    // compared as printed text.
    EXPECT_EQ(printed("(getf (info \"/box\") :volume)"), "5.999999999999999");
    // Depths near the limit still work: 990 nested lists are read as a list with one element, and
    // copy-tree copes with 1000 levels.
    EXPECT_EQ(printed("(length (read-from-string (concatenate 'string (repeated \"(\" 990) (repeated \")\" 990))))"),
              "1");
    EXPECT_EQ(printed("(length (copy-tree (deep 1000)))"), "2");
}

TEST_F(Console, AFormThatWouldEndTheHostIsRefusedAsQuitIs) {
    type(R"((make-box "/box" 0,0,0 1,2,3))");
    // A signal to any thread of the process is the process's.
    type(R"((defun host-thread () (parse-integer (car (last (pathname-directory (truename "/proc/thread-self")))))))");
    // The exits come with a status, with an abort flag and with neither. The signals go to this
    // process by its own id, by the id of its thread, by 0, which means the sender's process
    // group, and by -1, which means all processes it may signal.
    for (const char* form : {"(ext:quit)", "(si:quit 3)", "(ext:quit 0 t)", "(ext:exit 4)", "(si:exit)",
                             "(ext:exit 4 :abort t)", "(si:killpid (si:getpid) 15)", "(si:killpid (host-thread) 15)",
                             "(si:killpid 0 9)", "(si:killpid -1 9)", "(mp:exit-process)"}) {
        type(std::string{form} + " (sd-display-message \"alive\")");
        // The refusal ends the one form and not the line, so the message after it is still shown.
        EXPECT_THAT(errors(), ElementsAre("A form tried to leave the host's call by a jump.")) << form;
        EXPECT_THAT(messages(), ElementsAre("alive")) << form;
    }
    EXPECT_EQ(printed(R"((getf (info "/box") :volume))"), "5.999999999999999");
    // Another process is signalled as before.
    EXPECT_EQ(printed(R"((let ((sleeper (nth-value 2 (ext:run-program "/bin/sleep" '("60") :wait nil :input nil
                                                                       :output nil))))
                           (si:killpid (ext:external-process-pid sleeper) 9)
                           (ext:external-process-wait sleeper t)
                           (ext:external-process-status sleeper)))"),
              ":SIGNALED");
    write("exit.lsp", "(ext:exit 4)\n(sd-display-message \"after\")\n");
    const Outcome run = run_process(CONDUVA_HOST " --batch exit.lsp");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "error: exit.lsp:1: A form tried to leave the host's call by a jump.\nmessage: after\n");
}

TEST_F(Console, AProgramRunFromLispReturnsWithItsOutputShown) {
    type(R"((ext:run-program "/bin/echo" '("first") :output t) (ext:run-program "/bin/true" nil :output t))");
    type(R"((ext:run-program "/bin/echo" '("last") :output t))");
    // Three programs run in two inputs, but /bin/true prints nothing, so two lines are left.
    EXPECT_THAT(output(), ElementsAre("first", "last"));
}

TEST_F(Console, ATubeThroughPointsOfSingleFloatsIsMade) {
    // In Lisp the sine of an integer is a single float, so the points mix integers with single
    // floats. The 300 points must still give one solid.
    type(R"((make-tube "/t" (loop for i below 300 collect (standin::make-point (list i (sin i) 0)))
                       :outer 1 :inner 0.5))");
    EXPECT_EQ(printed(R"((getf (info "/t") :solids))"), "1");
}

TEST_F(Console, AHandleMadeByHandWithAnIdThatNoHandleHasStaysLisps) {
    // 2 to the power of 70 and its negative fit in no 64-bit integer, and 1.5 is no integer at
    // all, so an id has to be checked before it is converted. Such a handle stays an ordinary Lisp
    // object, which is not the text that the message needs.
    for (const char* id : {"(expt 2 70)", "(- (expt 2 70))", "-1", "1.5"}) {
        type("(sd-display-message (standin::make-handle 0 " + std::string{id} + "))");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr("Expected a text"))) << id;
    }
}

TEST_F(Console, ALineOfInputsWithoutBlanksIsTakenInputByInput) {
    // Texts and lists end a token, so each input is read from a window that ends at one of them.
    type(repeated(R"-((sd-display-message(format nil"~a~a""(x""y)")))-", 40) + repeated(R"("")", 40) + "\"(");
    // The texts "(x" and "y)" hold one parenthesis each, so counting those inside texts would find
    // the wrong end of the input.
    EXPECT_EQ(messages(), Lines(40, "(xy)"));
    const Lines shown = errors();
    // 40 empty texts and one text that is left open give 41 errors. It is an ASSERT because the
    // lines below take the last element off, which an empty list does not have.
    ASSERT_THAT(shown, SizeIs(41));
    EXPECT_THAT(Lines(shown.begin(), shown.end() - 1), Each(HasSubstr("No dialog is open to take \"\"")));
    EXPECT_THAT(shown.back(), HasSubstr("not closed"));
}

TEST_F(Console, ReadsPointsAndLeavesOtherTokensToLisp) {
    // Two numbers joined by a comma make a gpnt2d and three a gpnt3d, with signs and exponents
    // allowed: -1,+2,1e3 is (-1, 2, 1000). 3d_list begins with a digit but stays a symbol, and the
    // comma inside the text stays text.
    EXPECT_EQ(evaluate("(list 10,-2.5 -1,+2,1e3 0.1 (1+ 1) (- 3) '3d_list \"1,2 ü\")"),
              host::Value(host::List{host::gpnt2d{10, -2.5}, host::gpnt3d{-1, 2, 1000}, 0.1, 2, -3,
                                     host::Symbol{"3d_list"}, "1,2 ü"}));
    // Each character that may begin a number begins a macro of the host's own, which must read as the reader would.
    const std::pair<const char*, const char*> cases[] = {
        {"(list 1e300 -1d-300 4.9d-324 1.7976931348623157d308 1l4000 0e999999999 -0.0d-99999999999)",
         "(1.e300 -1.e-300 4.940656458412465e-324 1.7976931348623157e308 1.l4000 0.0 -0.0)"},
        // Too small for any float is nought, however small.
        {"(list 1d-400 -2.5d-0999999999 1e-99999999999 (read-from-string \"1d-400\") 1,1d-400)",
         "(0.0 -0.0 0.0 0.0 1.0,0.0)"},
        {"(list #x1d999999999 #x-1F #b101 #o17 #36rZZ #c(1 2) #*101 '#:1ab #\\1 1/2 1. .5 -.5 +.5e3 1.e2)",
         "(2034096511385 -31 5 15 1295 #C(1 2) #*101 #:1AB #\\1 1/2 1 0.5 -0.5 500.0 100.0)"},
        {"(let ((*read-base* 16)) (read-from-string \"(1d999999999 1.5 -.5)\"))", "(2034096511385 1.5 -0.5)"},
        {"(list '(a . b) '(a .b) 'a.b '(1 2 . 3) '(1 . (2)) '|a\\|b| '1\\ 2 '1|a b|c '-foo '+ '1+ '12abc)",
         "((A . B) (A .B) A.B (1 2 . 3) (1 2) |a\\|b| |1 2| |1a bC| -FOO + 1+ 12ABC)"},
        {"(list #+(or) 1 2 #-(and) 3 4 #+(and) 5)", "(2 4 5)"},
        {"(with-standard-io-syntax (read-from-string \"(1 . 2)\"))", "(1 . 2)"},
        {"(ignore-errors (read-from-string \"(a . . b)\"))", "NIL"},
    };
    // In hexadecimal d is a digit and not an exponent mark, so #x1d999999999, or 1d999999999 with
    // *read-base* 16, is the integer 2034096511385 and not out of range. A dot standing alone
    // makes a pair, while the one in (a .b) belongs to the name.
    for (const auto& [input, value] : cases) EXPECT_EQ(printed(input), value) << input;
    // Dots without an element before or after them, outside a list or in a vector, and number
    // prefixes without a valid digit must give an error as they would in Lisp.
    for (const char* input : {"'(. a)", "'(a .)", "'.", "'#(a . b)", "'(a ..)", "#x", "#b12"}) {
        type(input);
        EXPECT_THAT(errors(), ElementsAre(HasSubstr("cannot be read"))) << input;
    }
}

TEST_F(Console, AnInputIsReadOnceAndNothingInItRunsBeforeItIsTaken) {
    // Makes ! a character that adds 1 to *reads* whenever it is read and stands for 0. Code that
    // scanned an input for its end and then read it again would count it twice.
    type(R"((defvar *reads* 0)
            (set-macro-character #\! (lambda (stream char) (declare (ignore stream char)) (incf *reads*) 0)
                                 nil standin::*point-readtable*))");
    // #. evaluates its form during reading, so it shows a second reading as well: (incf *reads*
    // 10) would then add 20 instead of 10.
    const std::pair<const char*, int> cases[] = {
        {"(list !)", 1},
        {"(+ ! 1,2)", 1},
        {"(list #.(incf *reads*))", 1},
        {"(list #.(incf *reads* 10))", 10},
    };
    for (const auto& [input, added] : cases) {
        const int before = evaluate("*reads*").as<int>();
        type(input);
        EXPECT_EQ(evaluate("*reads*").as<int>() - before, added) << input;
    }
    // The single error comes from (+ ! 1,2), which is read without trouble and then fails because
    // a point is not a number.
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("NUMBER")));
}

TEST_F(Console, AGlobalIsUnsetOrNilOrHoldsAValue) {
    // Stands for the Lisp variable of that name in both directions: what Lisp sets is seen here,
    // and what is set here is printed by Lisp. A variable without a value is neither set nor nil,
    // while one holding nil is both.
    constexpr host::Global<int> count{"count_of_things"};
    EXPECT_FALSE(count.is_set() || count.is_nil());
    type("(setf count_of_things nil)");
    EXPECT_TRUE(count.is_set() && count.is_nil());
    count.set(3);
    EXPECT_EQ(printed("count_of_things"), "3");
    type("(setf count_of_things \"three\")");
    // The text can be stored from Lisp, since Lisp does not know the type int; the conversion in
    // get is what throws, and it names the variable.
    EXPECT_THAT([&] { count.get(); }, ThrowsMessage<host::Error>(HasSubstr("count_of_things")));
}

TEST_F(Console, QueuedTextAndTheEventComeBeforeTheNextInputOfTheSameLine) {
    // The function takes itself off the event when it runs. That is why "event" is expected once,
    // although the function is subscribed twice below.
    type(R"((defun once () (sd-display-message "event") (sd-unsubscribe-event *sd-interactive-event* 'once)))");
    type(
        R"lisp((progn (sd-subscribe-event *sd-interactive-event* 'once) (sd-subscribe-event *sd-interactive-event* 'once)
                   (sd-put-buffer "(sd-display-message \"queued\")")) (sd-display-message "typed"))lisp");
    EXPECT_THAT(messages(), ElementsAre("queued", "event", "typed"));

    // Each run queues the next, so the queue would not run dry by itself, and the error is what
    // ends the chain.
    type(R"lisp((defun for-ever () (sd-put-buffer "(for-ever)")) (for-ever))lisp");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("keep each other going")));
}

TEST_F(Console, AQuestionTakesItsAnswerFromTheNextInput) {
    std::vector<bool> answers;
    host::define_function("ask", [&] {
        answers.push_back(oli::sd_display_question({"Sure?", "Title", "Do", "Don't"}));
    });
    // The first two questions take :yes and :no. The third finds (ask), which is no answer: it
    // counts as no and is still run as an input, which gives the fourth question. That one finds
    // nothing more and is no as well.
    type("(ask) :yes (ask) :no (ask) (ask)");
    EXPECT_THAT(answers, ElementsAre(true, false, false, false));
}

TEST_F(Console, ABatchRunNamesTheLineOfAnErrorAndEndsWithItsStatus) {
    // The bytes are Windows-1252, where FC is ü, DF is ß and 80 is €, with lines that end in CR
    // LF. The literals are split before the e because a hex escape takes in all hex digits that
    // follow, and e is one.
    write("good.txt",
          "; gr\xFC\xDF"
          "e\r\n(sd-display-message\r\n \"gr\xFC\xDF"
          "e \x80\") (+ 1 2) (princ \"said\")");
    write("bad.txt", "\n#| a\ncomment |#\n(car 5)\n(sd-display-message \"on\")\n(list");
    const auto good = run_process(CONDUVA_HOST " --batch good.txt");
    EXPECT_EQ(good.status, 0);
    // A batch run prints messages and what forms write, but not the values of forms: the 3 of (+ 1
    // 2) does not appear.
    EXPECT_EQ(good.output, "message: grüße €\nsaid\n");

    const auto bad = run_process(CONDUVA_HOST " --batch bad.txt none.txt");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.output, MatchesRegex("error: bad.txt:4: [^\n]*\nmessage: on\nerror: bad.txt:6: [^\n]*\n"
                                         "error: Cannot read \"none.txt\"[^\n]*\n"));
}

TEST_F(Console, CtrlCWhileTheHostWorksSaysItIsBusyAndOnlyASecondEndsIt) {
    // The host works until the test lets it go on, so the signals surely come while it is busy.
    const auto host = [](const std::string& folder) {
        // Opening a FIFO waits for its other side, so the host is started in the background before
        // the shell opens descriptor 3. That descriptor stays open, or the host would see the end
        // of its input after the first line. The form loops until a file named go exists, and the
        // shell waits for "working" before it goes on.
        return "mkdir " + folder + " && cd " + folder +
               " && mkfifo in && { " CONDUVA_HOST
               " <in >out & pid=$!; } && exec 3>in && "
               R"(echo '(make-box "/box" 0,0,0 1,1,1) (princ "working") (loop until (probe-file "go"))' )"
               ">&3 && until grep -q working out; do sleep 0.01; done && ";
    };
    // Waits until the first signal has been answered, since two signals sent at once could merge
    // into one.
    const std::string interrupt = "kill -INT $pid && until grep -q busy out; do sleep 0.01; done && ";
    // Closing descriptor 3 gives the host the end of its input; wait then yields its exit status.
    const std::string end = "exec 3>&- && wait $pid; echo \"ended $?\"; cat out";

    const auto once = run_process(host("once") + interrupt + "touch go && echo '(tree)' >&3 && " + end);
    EXPECT_THAT(once.output, AllOf(StartsWith("ended 0\n"), HasSubstr("message: The host is busy."),
                                   EndsWith("(tree)\n/ (assembly)\n  box (part)\nNIL\nconduva> \n")));
    // Here go is not made, so the loop cannot end by itself and the second signal must end the
    // host. 130 is 128 plus 2, the number of SIGINT.
    EXPECT_THAT(run_process(host("twice") + interrupt + "kill -INT $pid && " + end).output, StartsWith("ended 130\n"));
}

TEST_F(Console, AValueIsPrintedWithLabelsOnlyWhereItRunsRoundACycle) {
    type(R"((make-box "/a" 0,0,0 1,1,50))");
    EXPECT_THAT(printed(R"((info "/a"))"), StartsWith("(:KIND :PART :BOX (0.0 0.0 0.0 1.0 1.0 50.0) :VOLUME 50"));
    // In the first case x is shared but has no cycle, so it is written out each time. In the
    // others #1= marks where the cycle begins and #1# refers back to it, also from outside the
    // cycle, as in the third case.
    const std::pair<const char*, const char*> cases[] = {
        {"(let ((x (list 1 2))) (list x x (vector x x)))", "((1 2) (1 2) #((1 2) (1 2)))"},
        {"(let ((x (list 1 2))) (setf (cddr x) x) x)", "#1=(1 2 . #1#)"},
        {"(let ((x (list 1 2))) (setf (car x) x) (list x x))", "(#1=(#1# 2) #1#)"},
        {"(let ((v (vector 1 2))) (setf (aref v 1) (list v)) v)", "#1=#(1 (#1#))"},
        {"(let ((x (list 1))) (setf (cdr x) (vector x)) x)", "#1=(1 . #(#1#))"},
    };
    for (const auto& [form, shown] : cases) EXPECT_EQ(printed(form), shown) << form;
    // A long list is walked without recursion.
    EXPECT_EQ(printed("(make-list 100000 :initial-element (list 1))").size(), 400001);
}

TEST_F(Console, CtrlDAsksFirstWhenADialogOrTheModelWouldBeLost) {
    constexpr std::string_view warning = "message: Ctrl-D again ends the host, and what is not saved is lost.";
    {
        AtATerminal nothing_to_lose;
        nothing_to_lose.up_to("conduva> ");
        // \x04 is the character that Ctrl-D sends.
        nothing_to_lose.type("\x04");
        EXPECT_EQ(nothing_to_lose.status(), 0);
    }
    // Either thing alone is enough for the warning: a model that holds a box, or an open dialog,
    // whose prompt then shows its title.
    for (const auto& [work, prompt] :
         {std::pair{"(make-box \"/a\" 0,0,0 1,1,1)\r", "conduva> "}, std::pair{"orv-boiler\r", "Conduva Boiler> "}}) {
        AtATerminal host;
        host.up_to("conduva> ");
        host.type(work);
        host.up_to(prompt);
        host.type("\x04");
        EXPECT_THAT(host.up_to(prompt), HasSubstr(warning)) << work;
        EXPECT_TRUE(host.running());
        // Only a second Ctrl-D in a row ends it.
        host.type("(+ 1 2)\r");
        // The input in between takes the warning back, so the next Ctrl-D warns once more instead
        // of ending the host.
        EXPECT_THAT(host.up_to(prompt), Not(HasSubstr(warning)));
        host.type("\x04");
        EXPECT_THAT(host.up_to(prompt), HasSubstr(warning));
        host.type("\x04");
        EXPECT_EQ(host.status(), 0) << work;
    }
    // Without a terminal nobody is there to answer.
    write("script", R"((make-box "/a" 0,0,0 1,1,1) orv-boiler)");
    // The script leaves both a box and an open dialog behind, yet the end of the file ends the
    // host at once with status 0.
    const auto [status, shown] = run_process(CONDUVA_HOST " < script");
    EXPECT_EQ(status, 0);
    EXPECT_THAT(shown, Not(HasSubstr("Ctrl-D")));
}

TEST_F(Console, ThePromptPrintsValuesAndTakesAFormOverManyLines) {
    const auto [status, shown] = run_process("printf '(+ 1\\n 2) (car 5)\\nhelp\\n' | " CONDUVA_HOST);
    EXPECT_EQ(status, 0);
    // Input from a pipe is echoed behind its prompt, and "... " is the prompt for the rest of an
    // open form. The second input of a line gets no prompt of its own, so its error follows the 3
    // directly.
    EXPECT_THAT(shown, AllOf(StartsWith("conduva> (+ 1\n...  2) (car 5)\n3\nerror: "), HasSubstr("(shown-shells)")));
}

}  // namespace

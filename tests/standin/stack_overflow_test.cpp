#include <array>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/story.hpp"

namespace {

/// A host with a list nested a million deep, which COPY-TREE cannot copy on any stack the host has, and an endless
/// recursion, which ECL's own check stops.
class Overflow : public Story {
protected:
    Overflow() {
        type(R"((defun deep (n) (let ((x nil)) (dotimes (i n x) (setq x (list x i)))))
                (defvar *deep* (deep 1000000))
                (defun r (n) (1+ (r n)))
                (defun signals-blocked ()
                  (with-open-file (s "/proc/thread-self/status")
                    (loop for line = (read-line s nil) while line
                          when (eql 0 (search "SigBlk:" line)) return (string-trim " 	" (subseq line 7))))))");
    }

    static constexpr std::string_view too_deep = "The calls nest too deeply: is there an endless recursion?";
};

TEST_F(Overflow, AThousandOverflowsInOneSessionEachGiveTheirErrorAndTheNextInputRuns) {
    type(R"((make-box "/box" 0,0,0 1,2,3))");
    for (int overflow = 0; overflow < 1000; ++overflow) {
        type(overflow % 2 == 0 ? "(copy-tree *deep*) (sd-display-message \"next\")"
                               : "(r 1) (sd-display-message \"next\")");
        ASSERT_THAT(errors(), ElementsAre(too_deep)) << overflow;
        ASSERT_THAT(messages(), ElementsAre("next")) << overflow;
    }
    EXPECT_EQ(printed("(getf (info \"/box\") :volume)"), "5.999999999999999");
    EXPECT_EQ(printed("(length (copy-tree (deep 1000)))"), "2");
}

TEST_F(Overflow, ACallThatTookControlBackFromAnOverflowKeepsItsOwnOutcome) {
    write("ok.lisp", R"((sd-display-message "ok loaded"))");
    type(R"((progn (block b (unwind-protect (copy-tree *deep*) (return-from b nil)))
                   (load "$DIR/ok.lisp")
                   (sd-display-message "after load")))");
    EXPECT_THAT(messages(), ElementsAre("ok loaded", "after load"));
    EXPECT_EQ(printed(R"((format nil "value ~a" (block b (unwind-protect (copy-tree *deep*) (return-from b 42)))))"),
              "\"value 42\"");
    // And the next call is not failed by it either.
    EXPECT_EQ(printed("(+ 1 2)"), "3");
}

TEST_F(Overflow, AHostFunctionIsNotEnteredNearTheEndOfTheStack) {
    for (const char* host_call : {R"((load-package "b.stp"))", R"((sd-display-message "in the handler"))"}) {
        type("(handler-bind ((serious-condition (lambda (c) " + std::string{host_call} +
             "))) (r 10000000)) (sd-display-message \"alive\")");
        EXPECT_THAT(errors(), ElementsAre(too_deep)) << host_call;
        EXPECT_THAT(messages(), ElementsAre("alive")) << host_call;
    }
}

TEST_F(Overflow, ALispThreadsOverflowIsAnErrorInThatThreadAndItCannotCallTheHost) {
    type(R"((mp:process-join (mp:process-run-function "w" (lambda () (copy-tree *deep*))))
            (mp:process-join (mp:process-run-function "v" (lambda () (r 1))))
            (sd-display-message "alive"))");
    EXPECT_THAT(output(),
                ElementsAre("Lisp thread w: " + std::string{too_deep}, "Lisp thread v: " + std::string{too_deep}));
    EXPECT_THAT(messages(), ElementsAre("alive"));
    EXPECT_EQ(printed(R"((mp:process-join (mp:process-run-function "w" (lambda ()
                           (handler-case (make-box "/t" 0,0,0 1,1,1) (error (c) (princ-to-string c)))))))"),
              "\"A host function runs on the host's own thread only, not in a Lisp thread.\"");
    EXPECT_THAT(host().model.members(host().model.at(standin::Model::root)), IsEmpty());
}

// ECL's interrupt comes at any point, close to the stack's end included, and runs within Lisp's frames; one that comes
// in the last frames waits until Lisp runs higher up. ECL lets an interrupt interrupt another, so each counts without
// interrupts, lest one land between the reading and the setting of the count. On a busy machine the odd one is still
// cut short by an overflow.
TEST_F(Overflow, InterruptsRunWhileTheHostConsesOrOverflowsAndLeaveTheSignalsAsTheyWere) {
    const std::string blocked = printed("(signals-blocked)");
    type(R"((defvar *count* 0)
            (defvar *host* mp:*current-process*)
            (defun interrupt-host (times)
              (mp:process-run-function "i" (lambda ()
                (dotimes (i times)
                  (mp:interrupt-process *host* (lambda () (mp:without-interrupts (incf *count*))))
                  (sleep 0.002))))))");
    // The host conses for as long as the sender sends, however slowly a busy machine runs it, and a while after.
    EXPECT_EQ(printed("(let ((sender (interrupt-host 200)) (after 0))"
                      "  (loop until (or (= *count* 200) (> after 100000)) do (make-list 1000)"
                      "    (unless (mp:process-active-p sender) (incf after)))"
                      "  (mp:process-join sender)"
                      "  *count*)"),
              "200");
    type("(defvar *sender* (interrupt-host 200))");
    for (int overflow = 0; overflow < 20; ++overflow) {
        type("(progn (dotimes (i 100) (make-list 1000)) (copy-tree *deep*))");
        EXPECT_THAT(errors(), ElementsAre(too_deep));
    }
    type(R"((mp:process-join *sender*) (sd-display-message "alive"))");
    EXPECT_THAT(messages(), ElementsAre("alive"));
    EXPECT_EQ(printed("(<= 398 *count* 400)"), "T") << printed("*count*");
    EXPECT_EQ(printed("(signals-blocked)"), blocked);
}

// ECL sets its own limit of the stack from the process's after each overflow that it signals, and the host's thread
// has a size of its own whatever that limit is.
TEST_F(Overflow, TheTrapAndEclsOwnCheckHoldWhateverTheStacksLimit) {
    std::string overflows = R"((defun deep (n) (let ((x nil)) (dotimes (i n x) (setq x (list x i)))))
(defvar *deep* (deep 1000000))
(defun f (n) (1+ (f n)))
)";
    std::string expected;
    const auto fails = [&](int line) {
        expected += "error: overflows.lisp:" + std::to_string(line) + ": " + std::string{too_deep} + "\n";
    };
    for (int line = 4; line < 204; ++line) {
        overflows += line % 2 == 0 ? "(f 1)\n" : "(copy-tree *deep*)\n";
        fails(line);
    }
    overflows +=
        R"((sd-display-message (princ-to-string (loop repeat 2 collect (handler-case (f 1) (ext:stack-overflow () :caught)))))
(mp:without-interrupts (f 1))
(mp:without-interrupts (copy-tree *deep*))
(mp:process-join (mp:process-run-function "w" (lambda () (copy-tree *deep*))))
(sd-display-message "alive")
)";
    expected += "message: (CAUGHT CAUGHT)\n";
    fails(205);
    fails(206);
    expected += "Lisp thread w: " + std::string{too_deep} + "\nmessage: alive\n";
    write("overflows.lisp", overflows);

    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    // As a shell sets them: the hard limit equal to the soft one. Each host runs beside the others.
    std::vector<std::string> limits{"1024", "7000", "8192"};
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= rlim_t{65536} << 10) limits.emplace_back("65536");
    if (limit.rlim_max == RLIM_INFINITY) limits.emplace_back("unlimited");
    std::string hosts;
    for (const std::string& size : limits) {
        hosts += "(ulimit -s " + size + " && " CONDUVA_HOST " --batch overflows.lisp > under." + size +
                 " 2>&1; echo $? >> under." + size + ") & ";
    }
    run_process("{ " + hosts + "wait; }");
    for (const std::string& size : limits) {
        EXPECT_EQ(run_process("cat under." + size).output, expected + "1\n") << "ulimit -s " << size;
    }
}

// The body of MP:WITHOUT-INTERRUPTS is Lisp, which an error may leave at any call. A section that keeps interrupts out
// in any other way cannot be told from one of ECL's own, which no jump may leave.
TEST_F(Overflow, AnOverflowWithoutInterruptsIsAnErrorInTheMacrosOwnSectionsOnly) {
    for (const char* form : {"(mp:without-interrupts (copy-tree *deep*))",
                             "(mp:without-interrupts (mp:without-interrupts (length (copy-tree *deep*))))",
                             "(mp:without-interrupts (mp:with-restored-interrupts (copy-tree *deep*)))",
                             "(mp:with-lock ((mp:make-lock)) (copy-tree *deep*))"}) {
        type(std::string{form} + R"( (sd-display-message (princ-to-string si:*interrupts-enabled*)))");
        EXPECT_THAT(errors(), ElementsAre(too_deep)) << form;
        EXPECT_THAT(messages(), ElementsAre("T")) << form;
    }
    write("bound.lisp", R"((defun deep (n) (let ((x nil)) (dotimes (i n x) (setq x (list x i)))))
(let ((si:*interrupts-enabled* nil)) (copy-tree (deep 1000000)))
(sd-display-message "after"))");
    const Outcome ended = run_process("ulimit -c 0 && " CONDUVA_HOST " --batch bound.lisp 2>&1");
    EXPECT_NE(ended.status, 0);
    EXPECT_THAT(ended.output,
                AllOf(StartsWith("error: The calls nest too deeply for the stack, at a point where the host "
                                 "cannot go on.\n"),
                      Not(HasSubstr("after"))));
}

TEST_F(Overflow, AnOverflowInACleanupEndsTheCallAsTheOverflowBeforeIt) {
    type(R"((unwind-protect (copy-tree *deep*) (copy-tree *deep*)) (sd-display-message "next"))");
    EXPECT_THAT(errors(), ElementsAre(too_deep));
    type(R"((unwind-protect (r 1) (unwind-protect (copy-tree *deep*) (r 1))) (sd-display-message "next"))");
    EXPECT_THAT(errors(), ElementsAre(too_deep));
    EXPECT_THAT(messages(), ElementsAre("next", "next"));
    EXPECT_EQ(printed("(length (copy-tree (deep 1000)))"), "2");
}

// Every 0.2 ms, so that many interrupts come in the stack's last frames, where the system cannot push the frame of
// their signal, and while an overflow unwinds.
TEST_F(Overflow, AHostInterruptedEveryFifthOfAMillisecondSurvivesThreeHundredOverflows) {
    const std::string blocked = printed("(signals-blocked)");
    type(R"((defvar *count* 0)
            (defvar *sent* 0)
            (defvar *sending* t)
            (defvar *host* mp:*current-process*)
            (defvar *sender* (mp:process-run-function "i" (lambda ()
              (loop while *sending*
                    do (mp:interrupt-process *host* (lambda () (mp:without-interrupts (incf *count*))))
                       (incf *sent*)
                       (sleep 0.0002))))))");
    for (int overflow = 0; overflow < 300; ++overflow) {
        type(overflow % 2 == 0 ? "(copy-tree *deep*)" : "(r 1)");
        ASSERT_THAT(errors(), ElementsAre(too_deep)) << overflow;
    }
    type(R"((setf *sending* nil) (mp:process-join *sender*) (sd-display-message "alive"))");
    EXPECT_THAT(messages(), ElementsAre("alive"));
    // All but the odd one that an overflow cut short.
    EXPECT_EQ(printed("(list (> *count* 300) (<= (- *sent* *count*) (floor *sent* 100)))"), "(T T)")
        << printed("(list *sent* *count*)");
    EXPECT_EQ(printed("(signals-blocked)"), blocked);
}

TEST_F(Overflow, TheTrapStaysWhenLispAsksForItOnTheHostsThread) {
    EXPECT_EQ(printed("(standin::run-trapped (lambda () (+ 1 2)) nil)"), "3");
    type(R"((copy-tree *deep*) (sd-display-message "next"))");
    EXPECT_THAT(errors(), ElementsAre(too_deep));
    EXPECT_THAT(messages(), ElementsAre("next"));
}

TEST(AThreadThatLispDoesNotKnow, EndsTheProcessWhenItFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto ended_by_the_fault = [](int status) {
        // By the signal, or by the sanitizer's report of it.
        return WIFSIGNALED(status) ? WTERMSIG(status) == SIGSEGV : WEXITSTATUS(status) != 0;
    };
    EXPECT_EXIT(
        {
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            std::thread{[page] { *static_cast<volatile char*>(page) = 1; }}.join();
            std::_Exit(0);
        },
        ended_by_the_fault, "");
}

TEST(AWaitingHost, EndsBySegmentationFaultWhenSentOne) {
    std::array<int, 2> input{};
    std::array<int, 2> shown{};
    ASSERT_EQ(pipe(input.data()), 0);
    ASSERT_EQ(pipe(shown.data()), 0);
    const pid_t host = fork();
    if (host == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(shown[1], STDOUT_FILENO);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        execl(CONDUVA_HOST, CONDUVA_HOST, nullptr);
        _exit(127);
    }
    close(input[0]);
    close(shown[1]);
    std::string output;
    std::array<char, 4096> bytes{};
    pollfd waiting{shown[0], POLLIN, 0};
    while (!output.ends_with("conduva> ") && poll(&waiting, 1, 60'000) > 0) {
        const ssize_t count = read(shown[0], bytes.data(), bytes.size());
        if (count <= 0) break;
        output.append(bytes.data(), static_cast<std::size_t>(count));
    }
    ASSERT_TRUE(output.ends_with("conduva> ")) << output;
    kill(host, SIGSEGV);
    int status = 0;
    waitpid(host, &status, 0);
    close(input[1]);
    close(shown[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
}

}  // namespace

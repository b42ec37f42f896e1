#include <array>
#include <csignal>

#include <poll.h>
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

    /// The host as a program of its own under the given stack limit, with a file of overflows.
    std::string overflows_under(const std::string& limit) {
        write("overflows.lisp", R"((defun deep (n) (let ((x nil)) (dotimes (i n x) (setq x (list x i)))))
    (defvar *deep* (deep 1000000))
    (copy-tree *deep*)
    (copy-tree *deep*)
    (mp:process-join (mp:process-run-function "w" (lambda () (copy-tree *deep*))))
    (sd-display-message "alive")
    )");
        return run_process("ulimit -s " + limit + " && " CONDUVA_HOST " --batch overflows.lisp").output;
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

// ECL's interrupt comes at any point, close to the stack's end included, and runs within Lisp's frames. One that comes
// in the last frames may itself overflow, and end with the call that it interrupted.
TEST_F(Overflow, InterruptsRunWhileTheHostConsesOrOverflowsAndLeaveTheSignalsAsTheyWere) {
    const std::string blocked = printed("(signals-blocked)");
    type(R"((defvar *count* 0)
            (defvar *host* mp:*current-process*)
            (defun interrupt-host (times)
              (mp:process-run-function "i" (lambda ()
                (dotimes (i times) (mp:interrupt-process *host* (lambda () (incf *count*))) (sleep 0.002))))))");
    EXPECT_EQ(printed("(let ((sender (interrupt-host 200)))"
                      "  (loop repeat 100000 until (= *count* 200) do (make-list 1000))"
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
    // All but the few that overflowed themselves.
    EXPECT_EQ(printed("(<= 390 *count* 400)"), "T") << printed("*count*");
    EXPECT_EQ(printed("(signals-blocked)"), blocked);
}

TEST_F(Overflow, TheTrapHoldsWhateverTheStacksLimit) {
    const std::string expected = "error: overflows.lisp:3: " + std::string{too_deep} +
                                 "\nerror: overflows.lisp:4: " + std::string{too_deep} +
                                 "\nLisp thread w: " + std::string{too_deep} + "\nmessage: alive\n";
    // As a shell sets it: the hard limit equal to the soft one.
    EXPECT_EQ(overflows_under("8192"), expected);
    EXPECT_EQ(overflows_under("1024"), expected);
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    if (limit.rlim_max == RLIM_INFINITY) {
        EXPECT_EQ(overflows_under("unlimited"), expected);
    }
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

#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <linux/sched.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/files.hpp"
#include "host/guarded_call.hpp"
#include "host/strings.hpp"
#include "standin/system/commands.hpp"
#include "standin/system/files.hpp"
#include "standin/system/progress.hpp"
#include "standin/system/scope_exit.hpp"
#include "standin/system/text.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

namespace fs = std::filesystem;
using System = Story;

TEST(Texts, KeepTheirContracts) {
    EXPECT_THAT(oli::sd_string_split("|a||", "|"), ElementsAre("", "a", "", ""));
    EXPECT_EQ(oli::sd_string_replace("aaa", "aa", "a"), "aa");
    EXPECT_EQ(oli::sd_string_replace("abc", "", "x"), "abc");
    EXPECT_EQ(oli::sd_string_downcase("RÖHRE"), "röhre");
    EXPECT_TRUE(oli::sd_string_match_pattern_p("a*[?]*c", "ab[?]c"));
    EXPECT_FALSE(oli::sd_string_match_pattern_p("ab*bc", "abc"));
    // A reason of megabytes, as a hostile file can make, is shown in a line.
    EXPECT_EQ(standin::first_line("It is damaged.\n" + std::string(3 << 20, 'x'), 300), "It is damaged.");
    EXPECT_EQ(standin::first_line(std::string(299, 'a') + "äbc", 300), std::string(299, 'a') + "…");
}

/// Whether the process lives: one that has ended but is not yet reaped does not.
bool alive(pid_t pid) {
    std::ifstream stat{"/proc/" + std::to_string(pid) + "/stat"};
    std::string number, name, state;
    return stat >> number >> name >> state && state != "Z";
}

TEST(Progress, AWordIsTakenOnlyWhereItIsACountAndSaidInTheHostsWords) {
    using standin::progress::Count;
    using enum standin::progress::Stage;
    const std::uint64_t stage = std::uint64_t{1} << 56U;
    const std::pair<std::uint64_t, std::optional<std::string>> words[] = {
        {standin::progress::packed({.stage = reading, .done = 3, .total = 25}), "3 of 25 parts read"},
        {standin::progress::packed({.stage = reading}), "reading"},
        {standin::progress::packed({.stage = using_parts, .done = 24, .total = 24}), "24 of 24 parts used"},
        {standin::progress::packed({.stage = meshing, .total = 1}), "0 of 1 parts meshed"},
        {standin::progress::packed({.stage = drawing, .done = 1, .total = 2}), "1 of 2 parts drawn"},
        {standin::progress::packed({.stage = none}), ""},
        // What a child that the host does not trust may write: more done than there are, or no stage.
        {3 * stage + 5, std::nullopt},
        {5 * stage, std::nullopt},
        {~std::uint64_t{0}, std::nullopt},
    };
    for (const auto& [word, said] : words) {
        const std::optional<Count> count = standin::progress::unpacked(word);
        EXPECT_EQ(count.has_value(), said.has_value()) << word;
        if (count && said) {
            EXPECT_EQ(standin::progress::said(*count), *said) << word;
        }
    }
    // A count too large for the word is bounded, and never carries into the total.
    const Count largest = *standin::progress::unpacked(
        standin::progress::packed({.stage = drawing, .done = 1U << 30U, .total = 1U << 30U}));
    EXPECT_EQ(largest.total, standin::progress::largest_count);
    EXPECT_EQ(largest.done, standin::progress::largest_count);
}

TEST(Progress, ThreadsThatCountAtOnceLoseNoneAndNeverPassTheTotal) {
    std::atomic<std::uint64_t> board{0};
    standin::progress::count_on(&board);
    const standin::ScopeExit done_counting{[] { standin::progress::count_on(nullptr); }};
    for (const std::size_t total : {std::size_t{8'000}, std::size_t{5'000}}) {
        standin::progress::start(standin::progress::Stage::using_parts, total);
        {
            std::vector<std::jthread> threads;
            for (int thread = 0; thread < 8; ++thread) {
                threads.emplace_back([] {
                    for (int i = 0; i < 1'000; ++i) standin::progress::advance();
                });
            }
        }
        const auto count = standin::progress::unpacked(board);
        ASSERT_TRUE(count);
        EXPECT_EQ(count->done, std::min<std::size_t>(total, 8'000)) << total;
        EXPECT_EQ(count->total, total);
    }
}

TEST_F(System, LoadsAndPicturesWithTheLineLeaveNoDescriptorOrThreadBehind) {
    int terminal = -1, screen = -1;
    ASSERT_EQ(openpty(&terminal, &screen, nullptr, nullptr, nullptr), 0);
    standin::ProgressLine::show_on(screen);
    const standin::ScopeExit shown_no_more{[&] {
        standin::ProgressLine::show_on(-1);
        close(screen);
        close(terminal);
    }};
    type(R"((make-box "/box" 0,0,0 10,20,30 :round 2) (save-package "/box" "$DIR/box.step"))");
    const auto count = [](const char* folder) {
        return std::distance(fs::directory_iterator{folder}, fs::directory_iterator{});
    };
    // The reader and its threads are there after the first.
    type(R"((load-package "$DIR/box.step") (snapshot "$DIR/box.svg"))");
    const auto descriptors = count("/proc/self/fd"), threads = count("/proc/self/task");
    for (int round = 0; round < 20; ++round) type(R"((load-package "$DIR/box.step") (snapshot "$DIR/box.svg"))");
    EXPECT_EQ(count("/proc/self/fd"), descriptors);
    EXPECT_EQ(count("/proc/self/task"), threads);
    EXPECT_EQ(standin::ProgressLine::board_descriptor(), -1);
}

TEST_F(System, AReaderEndsWithTheHostThatStartedIt) {
    // The test takes in the orphans of the host, as an init or service manager does; otherwise a stopped reader would
    // be sent a hangup once its host has gone, and end of that.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const standin::ScopeExit no_longer{[] { prctl(PR_SET_CHILD_SUBREAPER, 0); }};
    // A host that has read a file from elsewhere, and so started its reader, waits.
    type(R"((make-box "/box" 0,0,0 1,1,1) (save-package "/box" "$DIR/box.step"))");
    write("wait.lsp", R"((load-package "$DIR/box.step") (save-package "/box" "$DIR/loaded.pkg") (sleep 600))");
    const std::string command = "'" CONDUVA_HOST "' --batch wait.lsp </dev/null >/dev/null 2>&1 & echo $!";
    const pid_t host = std::stoi(run_process(command).output);
    for (int waited = 0; !fs::exists(path("loaded.pkg")) && waited < 600; ++waited) usleep(100'000);
    std::vector<pid_t> reader = child_processes(host);
    ASSERT_THAT(reader, SizeIs(1));
    for (int waited = 0; child_processes(reader.front()).empty() && waited < 600; ++waited) usleep(100'000);
    // The reader and its children stand still, as a child that works on a long file does: none of them notices that
    // the host has gone. They end all the same.
    for (const pid_t child : child_processes(reader.front())) reader.push_back(child);
    ASSERT_THAT(reader, SizeIs(Gt(1)));
    for (const pid_t pid : reader) kill(pid, SIGSTOP);
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    const auto gone = [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid || !alive(pid); };
    for (int waited = 0; !std::ranges::all_of(reader, gone) && waited < 300; ++waited) usleep(100'000);
    for (const pid_t pid : reader) {
        EXPECT_TRUE(gone(pid)) << pid;
        if (!gone(pid)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

TEST_F(System, APathIsFoundWithBackslashesAndInAnotherCase) {
    write("Parts/Elbow.CCF", "\xEF\xBB\xBFtext");
    write("Parts/notes.txt", "");
    EXPECT_EQ(host::read_text_file(path("parts\\elbow.ccf")), "text");
    oli::sd_copy_file(path("parts/elbow.ccf"), path("PARTS/NOTES.txt"));
    EXPECT_EQ(host::read_text_file(path("Parts/NOTES.txt")), "text");
    EXPECT_EQ(host::read_text_file(path("Parts/notes.txt")), "");
    EXPECT_THAT(host::directory(path("parts"), "*.ccf"), ElementsAre(path("Parts/Elbow.CCF")));
    EXPECT_THAT(host::directory(path("none"), "*"), IsEmpty());
    EXPECT_THROW(host::write_text_file(path("none/file"), ""), host::Error);
}

TEST_F(System, APathWithANulIsRefusedAndAListingNamesOnlyFilesInItsFolder) {
    type(R"((make-box "/box" 0,0,0 1,1,1))");
    const std::string nul = R"((format nil "~a~a~a" "$DIR/a" (code-char 0) ".step"))";
    for (const std::string& form :
         {"(save-package \"/box\" " + nul + ")", "(load-package " + nul + ")", "(snapshot " + nul + ")",
          "(load " + nul + ")", "(sd-make-directory " + nul + ")", "(vault-add " + nul + ")"}) {
        type(form);
        EXPECT_THAT(errors(), ElementsAre(HasSubstr(R"(a\0.step" holds a NUL character.)"))) << form;
    }
    write("x", "");
    EXPECT_THAT([&] { oli::sd_copy_file(path("x"), path("a") + '\0' + ".step"); },
                ThrowsMessage<host::Error>(HasSubstr("NUL")));
    type(R"((sd-sys-background-job (format nil "touch a~ab" (code-char 0))))");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("NUL")));
    EXPECT_THAT((std::vector<fs::path>{fs::directory_iterator{path()}, {}}), ElementsAre(path("x")));

    write("secret.ccf", "outside");
    write("lib/..\\secret.ccf", "inside");
    write("lib/pumps.ccf", "pumps");
    EXPECT_THAT(host::directory(path("lib"), "*.ccf"), ElementsAre(path("lib/pumps.ccf")));
}

TEST_F(System, AStartingHostRemovesOnlyTheTemporaryFoldersOfHostsThatHaveEnded) {
    write("tmp/conduva-ended1/.running", "");
    write("tmp/conduva-ended1/menu.lsp", "");
    write("tmp/conduva-living/.running", "");
    write("tmp/conduva-nolock/menu.lsp", "");
    write("tmp/conduva-abcde/.running", "");
    write("tmp/notours-aaaaaa/.running", "");
    write("tmp/conduva-file01", "");
    write("elsewhere/.running", "");
    fs::create_directory_symlink(path("elsewhere"), path("tmp/conduva-linked"));
    const int living = open(path("tmp/conduva-living/.running").c_str(), O_RDWR);
    ASSERT_EQ(flock(living, LOCK_EX), 0);

    // A host that is killed leaves its folder behind, and the next one to start removes it.
    const std::string kept =
        "conduva-abcde\nconduva-file01\nconduva-linked\nconduva-living\nconduva-nolock\nnotours-aaaaaa\n";
    const auto killed =
        run_process("mkfifo in && (TMPDIR=tmp " CONDUVA_HOST
                    " <in >out & echo $! >pid) && exec 3>in && "
                    "until grep -q conduva out; do sleep 0.01; done && kill -9 $(cat pid) && ls -A tmp");
    EXPECT_THAT(killed.output, Not(HasSubstr("ended1")));
    EXPECT_THAT(killed.output, SizeIs(kept.size() + 15));
    const auto next = run_process("TMPDIR=tmp " CONDUVA_HOST " --batch && ls -A tmp");
    EXPECT_EQ(next.output, kept);
    EXPECT_TRUE(fs::exists(path("elsewhere/.running")));
    close(living);
}

TEST_F(System, ATextFileIsReadAsUtf8OrElseAsWindows1252) {
    const std::pair<std::string, std::string> files[] = {
        {"R\xC3\xB6hre \xE2\x82\xAC", "Röhre €"},
        {"R\xF6hre \x80", "Röhre €"},
        {"\xEF\xBB\xBFR\xF6hre", "Röhre"},
    };
    for (const auto& [bytes, text] : files) {
        write("text.txt", bytes);
        EXPECT_EQ(host::read_text_file(path("text.txt")), text) << bytes;
    }
}

// A large file reaches Lisp in pieces; a form, a comment or a token that runs across the end of one is still read
// whole, and each form is run once.
TEST_F(System, ALargeFileLoadsEachOfItsFormsOnce) {
    constexpr std::size_t piece = 1 << 20;
    for (const std::string token : {"long-name-variable", "10,20", "#\\Newline", "-12.5"}) {
        std::string text = "(defparameter counted 0) (defvar long-name-variable 7)";
        int increments = 0;
        for (; text.size() < piece - 100; ++increments) text += " (incf counted)";
        text.resize(piece - token.size() / 2, ' ');
        text += token + " #| a comment\n(incf counted) |# (defparameter kept \"";
        for (int i = 0; i < 20'000; ++i) text += "\n(x)";
        text += "\") (incf counted)";
        write("large.lsp", text);
        type("(load \"" + path("large.lsp") + "\")");
        EXPECT_THAT(errors(), IsEmpty()) << token;
        EXPECT_EQ(evaluate("counted"), host::Value(increments + 1)) << token;
        EXPECT_EQ(evaluate("(length kept)"), host::Value(80'000)) << token;
    }
}

TEST_F(System, TheGuardedCallTellsFailureFromAnEmptyAnswer) {
    const auto command = [] {
        const standin::Command running{"look"};
        return std::vector<int>{};
    };
    EXPECT_THAT(host::guarded(command), Optional(IsEmpty()));
    host().commands.fail_nth(1);
    EXPECT_FALSE(host::silently(command));
    EXPECT_THAT(errors(), IsEmpty());
    type("(setf frame2::*action-call-allowed* nil)");
    EXPECT_FALSE(host::guarded(command));
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("illegal-call")));
}

TEST_F(System, AnOlderControlLivesOnWhenItsNameIsTakenAgain) {
    type(R"((defun menu (name)
              (sd-create-dialog-shell name :title name)
              (sd-append-area "column" (format nil "~a-AA" name))
              (sd-append-grid-area "cell" "column" :title " Elbow " :cellSize 10,10)
              (sd-create-pushbutton-control "button" "cell" :pushAction `(sd-display-message ,name)))
            (menu "old") (menu "new") (menu "new") (sd-destroy-dialog-shell "none")
            (sd-show-dialog-shell "old") (press "Elbow") (press "button") (close-shell "old") (press "Elbow"))");
    EXPECT_THAT(output(), ElementsAre("== old (old) ==", "  [Elbow]"));
    EXPECT_THAT(messages(), ElementsAre("old", "old"));
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("No shown shell")));
}

}  // namespace

namespace {

/// A process of the given number, in a group and session of its own, as an unrelated program that took the number
/// would be. Needs the right to choose a number; 0 without it.
pid_t process_numbered(pid_t number) {
    clone_args arguments{};
    arguments.exit_signal = SIGCHLD;
    std::uint64_t wanted = static_cast<std::uint64_t>(number);
    arguments.set_tid = reinterpret_cast<std::uint64_t>(&wanted);
    arguments.set_tid_size = 1;
    // The number is taken as long as the group that it names holds the children that the reader left.
    long pid = -1;
    for (int tries = 0; pid < 0 && tries < 1000; ++tries) {
        pid = syscall(SYS_clone3, &arguments, sizeof arguments);
        if (pid < 0 && errno != EEXIST) break;
        if (pid < 0) usleep(10'000);
    }
    if (pid == 0) {
        setsid();
        while (true) pause();
    }
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

TEST_F(System, ABackgroundJobReapsOnlyItsOwnAndTheReaderIsSignalledOnlyByItsDescriptor) {
    type(R"((make-box "/box" 0,0,0 1,1,1) (save-package "/box" "$DIR/box.step") (load-package "$DIR/box.step"))");
    const pid_t reader = host().package_reader.server();
    ASSERT_NE(reader, 0);
    kill(reader, SIGKILL);
    for (int waited = 0; alive(reader) && waited < 600; ++waited) usleep(10'000);
    type(R"((sd-sys-background-job "/bin/true") (sd-sys-background-job "/bin/true"))");
    // The host's own reader is still the host's to reap: its number is not free.
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(reader)));
    // Were it reaped by another, a program could take its number, and its group's.
    ASSERT_EQ(waitpid(reader, nullptr, 0), reader);
    const pid_t other = process_numbered(reader);
    if (other == 0) GTEST_SKIP() << "No process can be given the reader's number here: " << strerror(errno);
    const standin::ScopeExit ended{[other] {
        kill(other, SIGKILL);
        waitpid(other, nullptr, 0);
    }};
    type(R"((load-package "$DIR/box.step"))");
    EXPECT_THAT(children_of("/"), SizeIs(3));
    EXPECT_TRUE(alive(other));
    EXPECT_NE(host().package_reader.server(), other);
}

TEST_F(System, ABackgroundJobGetsNoneOfTheHostsFiles) {
    // The Lisp opens a file for the user, which the job would inherit.
    type(R"((defvar *log* (open "$DIR/module.log" :direction :output)) (sd-sys-background-job "/bin/sleep 30"))");
    const auto is_the_job = [](pid_t child) {
        std::error_code ignored;
        return std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ignored) == "/usr/bin/sleep";
    };
    std::vector<pid_t> jobs;
    for (int waited = 0; jobs.empty() && waited < 1000; ++waited) {
        std::ranges::copy_if(child_processes(getpid()), std::back_inserter(jobs), is_the_job);
        if (jobs.empty()) usleep(10'000);
    }
    ASSERT_THAT(jobs, SizeIs(1));
    const standin::ScopeExit ended{[&] {
        kill(jobs[0], SIGKILL);
        waitpid(jobs[0], nullptr, 0);
    }};
    // Once it sleeps, the files that it opens for itself as it starts, to find its language say, are closed.
    const auto sleeping = [job = jobs[0]] {
        std::ifstream stat{"/proc/" + std::to_string(job) + "/stat"};
        std::string number, name, state;
        return stat >> number >> name >> state && state == "S";
    };
    for (int waited = 0; !sleeping() && waited < 1000; ++waited) usleep(10'000);
    std::vector<std::string> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator{"/proc/" + std::to_string(jobs[0]) + "/fd"}) {
        std::error_code gone;
        descriptors.push_back(entry.path().filename().string() + " " + fs::read_symlink(entry.path(), gone).string());
    }
    std::ranges::sort(descriptors);
    EXPECT_THAT(descriptors, ElementsAre("0 /dev/null", StartsWith("1 "), StartsWith("2 ")));
    type("(close *log*)");
}

}  // namespace

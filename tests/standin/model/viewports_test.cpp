/*
 * Checks viewports through the Lisp commands and host calls that a user's module would use, and
 * reads the results back from draw lists, fitted boxes and SVG snapshots. Pictures are compared as
 * whole files, so equal bytes stand for an unchanged drawing. One test also follows the separate
 * process that draws, a child of the package reader's server, and kills it both at work and at
 * rest. The tests share a small model, and several change it and then return to a checkpoint to
 * see what comes back.
 */
#include "host/viewports.hpp"

#include <csignal>
#include <fstream>
#include <thread>

#include "host/checkpoints.hpp"
#include "host/coordinate_systems.hpp"
#include "host/modelling.hpp"
#include "standin/host.hpp"
#include "standin/model/viewports.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

class Viewports : public Story {
protected:
    Viewports() { type(R"((make-assembly "/a") (make-box "/a/box" 0,0,0 10,10,10) (make-profile "/a/w"))"); }

    // Each call writes the same file anew and returns its bytes, so a caller keeps the returned
    // string to compare with a later picture.
    std::string picture() {
        type(R"((snapshot "$DIR/view.svg"))");
        return standin::read_bytes(path("view.svg"));
    }

    // Initialized before the constructor's body runs, so it names the viewport that was current
    // before the fixture typed anything or a test created another.
    const std::string first = oli::sd_inq_current_vp();
};

/// Whether a thread of the process is running, as when it draws, rather than all waiting, as for its input.
bool running(pid_t process) {
    // With an error code the iterator of a process that has gone is simply at its end, and the
    // answer is false instead of an exception.
    std::error_code missing;
    for (const auto& thread :
         std::filesystem::directory_iterator{"/proc/" + std::to_string(process) + "/task", missing}) {
        // A thread that ends meanwhile leaves the stream unreadable and the state empty, so it
        // does not count as running.
        std::ifstream status{thread.path() / "stat"};
        std::string pid, name, state;
        status >> pid >> name >> state;
        if (state == "R") return true;
    }
    return false;
}

void wait_for_end(pid_t process) {
    // An ended process keeps its entry in /proc until its parent reaps it, so this waits for the
    // reaping too. It gives up silently after about 10 seconds (1000 times 10 ms).
    for (int tries = 0; tries < 1000 && std::filesystem::exists("/proc/" + std::to_string(process)); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
}

// The drawing keeps the facets of the last picture's shapes, which it spends most of its time on, for the next.
TEST_F(Viewports, TheDrawingStaysForTheNextPictureAndOneThatIsKilledFailsAloneAndTheModelStays) {
    // Bent tubes take the drawing a while.
    type(R"((dotimes (i 4) (make-tube (format nil "/a/t~a" i)
                                        (list (standin::make-point (list (* 30 i) 0 0))
                                              (standin::make-point (list (* 30 i) 60 40))
                                              (standin::make-point (list (+ (* 30 i) 10) 0 90)))
                                        :outer 12 :inner 8)))");
    const std::string drawn = picture();
    const int server = host().package_reader.server();
    ASSERT_NE(server, 0);
    const std::vector<pid_t> drawing = drawing_children(server);
    ASSERT_THAT(drawing, SizeIs(1));
    EXPECT_EQ(picture(), drawn);
    // The same process number shows that the second picture came from the process that was kept,
    // not from a new one.
    EXPECT_EQ(drawing_children(server), drawing);

    // Beside the parts that the drawing holds, one that it has not seen, in an assembly of its own that moves it.
    type(R"((make-assembly "/c" :origin 0,0,100 :normal 1,0,0)
            (make-tube "/c/t" '(0,0,0 0,60,40 10,0,120) :outer 16 :inner 8))");
    const std::string changed = picture();
    EXPECT_NE(changed, drawn);
    const Lines tree = children_of("/a");
    std::atomic<bool> killed = false;
    // The snapshot below blocks this thread, so the kill must come from another, started first. It
    // waits for a running thread so that the signal lands during drawing rather than between
    // pictures. The minute's limit lets the join return even if no drawing is ever seen.
    std::thread killer{[&] {
        for (const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes{1};
             !killed && std::chrono::steady_clock::now() < patience;) {
            if (running(drawing.front())) killed = kill(drawing.front(), SIGKILL) == 0;
        }
    }};
    type(R"((snapshot "$DIR/killed.svg"))");
    killer.join();
    ASSERT_TRUE(killed);
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("The picture cannot be drawn. Its reader was killed")));
    EXPECT_FALSE(std::filesystem::exists(path("killed.svg")));
    EXPECT_EQ(children_of("/a"), tree);
    // A fresh drawing, which holds nothing, draws what the one that held the earlier parts drew.
    EXPECT_EQ(picture(), changed);
    EXPECT_THAT(errors(), IsEmpty());

    // One that has ended between pictures is replaced without a word.
    const std::vector<pid_t> fresh = drawing_children(server);
    ASSERT_THAT(fresh, SizeIs(1));
    EXPECT_NE(fresh, drawing);
    kill(fresh.front(), SIGKILL);
    // Without this wait the next picture might start while the killed process is still there,
    // which is not the case meant here.
    wait_for_end(fresh.front());
    EXPECT_EQ(picture(), changed);
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(Viewports, NewObjectsEnterEveryDrawListAndNothingElseDoes) {
    frame2_ui::create_vp({"preview"});
    elan::change_pa_owner(object_at("/a"), elan_ui::create_assembly({.name = "new"}));
    EXPECT_THAT(drawn_in("preview"), IsEmpty());

    // The copies are new objects and enter the list, whereas moving the existing parts under
    // another owner above did not add them.
    elan_ui::create_multiple_pa(object_at("/new/a"), {.name = "copy"}, host::Translation{});
    EXPECT_THAT(drawn_in("preview"), ElementsAre("/copy/box", "/copy/w"));

    // The checkpoint holds the copy, but the draw lists are changed after it. Returning brings the
    // copy back to the first viewport only: the preview keeps the list set since, so a restored
    // object does not count as new.
    const host::Checkpoint checkpoint = oli::sd_set_model_checkpoint();
    elan_ui::remove_from_vp_drawlist(first, object_at("/new"));
    elan_ui::set_vp_drawlist("preview", object_at("/new/a/box"));
    type(R"((delete-object "/copy"))");
    oli::sd_return_to_model_checkpoint(checkpoint);
    EXPECT_THAT(drawn_in(first), ElementsAre("/copy/box", "/copy/w"));
    EXPECT_THAT(drawn_in("preview"), ElementsAre("/new/a/box"));
}

std::vector<double> fitted(std::string_view viewport) {
    // Throws if the viewport has no fitted box, so a missing fit fails the test.
    const host::Box box = standin::Viewports::get().at(viewport).view.fitted.value();
    return {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
}

// A fit takes what a viewport draws: all of a model that came after it, or what was put into it and what came since.
TEST_F(Viewports, AFitTakesInWhatIsDrawn) {
    type(R"((make-box "/far" 100,0,0 110,10,10))");
    frame2_ui::fit_vp(first);
    EXPECT_THAT(fitted(first), IsBox({0, 0, 0}, {110, 10, 10}, 0.1));

    frame2_ui::create_vp({"preview"});
    elan_ui::set_vp_drawlist("preview", object_at("/a/box"));
    // No explicit fit comes before this: setting the draw list has already fitted the view to the
    // box.
    EXPECT_THAT(fitted("preview"), IsBox({0, 0, 0}, {10, 10, 10}, 0.1));
    type(R"((make-box "/later" 0,0,-20 5,5,-10))");
    const host::Checkpoint checkpoint = oli::sd_set_model_checkpoint();
    // Once moved under the assembly, the far box counts in the preview's fit and takes x to 110.
    // Returning to the checkpoint takes x back to 10, while z stays at -20 because the later box
    // was made before the checkpoint.
    elan::change_pa_owner(object_at("/far"), object_at("/a"));
    frame2_ui::fit_vp("preview");
    EXPECT_THAT(fitted("preview"), IsBox({0, 0, -20}, {110, 10, 10}, 0.1));

    oli::sd_return_to_model_checkpoint(checkpoint);
    frame2_ui::fit_vp("preview");
    EXPECT_THAT(fitted("preview"), IsBox({0, 0, -20}, {10, 10, 10}, 0.1));

    // What a load adds is drawn too.
    type(R"((make-box "/low" 0,0,-40 5,5,-30) (save-package "/low" "$DIR/low.pkg") (delete-object "/low")
            (load-package "$DIR/low.pkg"))");
    frame2_ui::fit_vp("preview");
    EXPECT_THAT(fitted("preview"), IsBox({0, 0, -40}, {10, 10, 10}, 0.1));
}

TEST_F(Viewports, FacesOfDrawnPartsAreSelectedFirst) {
    // The lid stands on the box, so the lid's bottom and the box's top both pass through the point
    // 5,5,10. Which of them is picked depends on what is drawn.
    type(R"((make-box "/lid" 0,0,10 10,10,20))");
    const host::Face of_box = face_at({5, 5, 10});
    elan_ui::remove_from_vp_drawlist(first, object_at("/a"));
    EXPECT_NE(face_at({5, 5, 10}), of_box);
}

TEST_F(Viewports, ThereIsAlwaysACurrentOne) {
    frame2_ui::create_vp({"preview"});
    EXPECT_EQ(oli::sd_inq_current_vp(), "preview");
    frame2_ui::delete_vp("preview");
    EXPECT_EQ(oli::sd_inq_current_vp(), first);
    // The last viewport cannot be deleted, which is what keeps a current one in existence.
    EXPECT_THROW(frame2_ui::delete_vp(first), host::Error);
    EXPECT_THROW(oli::sd_maximize_vp("preview"), host::Error);
}

TEST_F(Viewports, ASnapshotHidesWhatLiesBehind) {
    const std::string cube = picture();
    // A cube seen from a corner shows 9 of its 12 edges, as the three that meet at the far corner
    // are hidden. Each visible edge gives one line command, L, in the SVG.
    EXPECT_EQ(std::ranges::count(cube, 'L'), 9);

    type(R"((make-box "/inside" 2,2,2 8,8,8))");
    // The inner box lies wholly within the cube, so it must not change a single byte.
    EXPECT_EQ(picture(), cube);

    ui::uic_store_vp_view();
    ui::uic_set_vp_dir({0, 0, 1});
    EXPECT_NE(picture(), cube);
    ui::uic_recall_vp_view();
    EXPECT_EQ(picture(), cube);
}

TEST_F(Viewports, ASnapshotShowsArrowsAndCoordinateSystemsWhileTheyExist) {
    const std::string plain = picture();
    elan_ui::set_default_color_coordinate_system(0xff0000);
    const auto system = elan_ui::pos_create_coordinate_system({object_at("/a/box"), {}, {0, 0, 1}});
    const auto arrow = oli::sd_start_direction_feedback({.direction = {1, 0, 0}, .color = 0x0000ff});
    // The two colours differ from each other, so each proves that its own object was drawn.
    EXPECT_THAT(picture(), AllOf(HasSubstr("#ff0000"), HasSubstr("#0000ff")));

    elan::delete_3d(system);
    oli::sd_end_feedback(arrow);
    EXPECT_EQ(picture(), plain);
}

}  // namespace

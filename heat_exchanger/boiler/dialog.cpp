/*
 * Collects a workplane and the measures of a tube grid, and draws the tubes through `pipe_layout`
 * when Next is pushed. The workplane is checked as soon as it is entered and dropped if it has no
 * valid profile, so the push only has to test that there is one. The push runs through `attempt`,
 * which turns a grid refused for its size into a message.
 */
#include "heat_exchanger/boiler/dialog.hpp"

#include "heat_exchanger/boiler/layout.hpp"
#include "heat_exchanger/module/refusal.hpp"
#include "host/profiles.hpp"
#include "host/variables.hpp"
#include "host/workplanes.hpp"

namespace orv_cv {
namespace {

namespace var = host::var;

// Shown in two cases: for a workplane turned down on input, and for Next pushed without one.
constexpr const char* invalid_workplane =
    "Workplane is not valid !\nThere should be a valid closed profile on the WP !";

class Boiler : public host::Dialog {
    void initial_action() override {
        host::guarded([] { ppg_ui::geometry_mode(ppg_ui::GeometryMode::real); });
    }

    // Emptying the variable after a failed check is what lets `lay_tubes` take a workplane that is
    // there as one that passed.
    void accept_profile() {
        if (oli::sd_basic_wp_profile_check_p(*profwp)) {
            host::guarded([this] { elan::current_wp(*profwp); });
        } else {
            oli::sd_display_message(invalid_workplane);
            profwp.clear();
        }
    }

    void lay_tubes() {
        if (!profwp) return oli::sd_display_message(invalid_workplane);
        // `refpnt` goes in as an optional, because the grid can do without it and then starts from
        // the profile's box. The other measures are dereferenced, and each has an initial value.
        attempt([this] { pipe_layout(*profwp, {*pipedia, *delx, *dely, *xshift, refpnt.get()}); });
    }

    var::Workplane profwp{*this,
                          {.name = "profwp",
                           .title = "Workplane",
                           .prompt = "Select workplane with closed profile",
                           .after_input = &Boiler::accept_profile}};
    // With the initial values, tubes of 20 stand 30 apart in a row, which leaves 10 between their
    // outlines.
    var::PositiveNumber pipedia{*this,
                                {.name = "pipedia",
                                 .title = "Pipe Dia",
                                 .prompt = "Enter pipe diameter",
                                 .initial = 20,
                                 .persistent = true,
                                 .proposals = {10, 12, 14, 16, 18, 20, 24, 26, 30}}};
    var::PositiveNumber delx{*this,
                             {.name = "delx",
                              .title = "Delta x",
                              .prompt = "Enter x distance between pipes",
                              .initial = 30,
                              .persistent = true}};
    var::PositiveNumber dely{*this,
                             {.name = "dely",
                              .title = "Delta y",
                              .prompt = "Enter y distance between pipes",
                              .initial = 30,
                              .persistent = true}};
    // Moves every second row towards negative x. At a Delta x of 30, the initial 20 puts a shifted
    // row's tubes 10 to the right of the nearest ones in the row below.
    var::PositiveNumber xshift{*this,
                               {.name = "xshift",
                                .title = "Shift x",
                                .prompt = "Enter shift distance between rows",
                                .initial = 20,
                                .persistent = true}};
    var::Point2d refpnt{*this, {.name = "refpnt", .title = "Ref Point", .prompt = "Select start point"}};
    var::Separator separator{*this, {.name = "title-205", .title = "Title-205"}};
    var::Push next{*this, {.name = "next", .title = "Next", .action = &Boiler::lay_tubes}};
};

}  // namespace

void define_boiler() {
    host::define_dialog<Boiler>({.name = "orv-boiler", .title = "Conduva Boiler"});
}

}  // namespace orv_cv

/*
 * Registers the pipe-around-box dialog and the boiler dialog when the module's entry point is
 * called.
 */
#include "heat_exchanger/boiler/dialog.hpp"
#include "heat_exchanger/pipe_around_box/dialog.hpp"
#include "host/module.hpp"

extern "C" void cv_heat_exchanger_initialize(char* /*data*/, int /*size*/, LAOBJ* /*module*/) {
    orv_cv::define_pipe_around_box();
    orv_cv::define_boiler();
}

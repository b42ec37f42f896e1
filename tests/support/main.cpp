#include <gmock/gmock.h>

#include "standin/lisp/lisp.hpp"

// The tests run on the host's own thread, as the host does.
int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    return standin::run_on_host_thread([] { return RUN_ALL_TESTS(); });
}

#include "host/strings.hpp"
#include "tests/support/story.hpp"

namespace {

using Modules = Story;

TEST_F(Modules, EachExportsItsInitialiserAloneAndNeedsOnlyTheRuntime) {
    for (const std::string name : {"kw_library_for_cv", "cv_heat_exchanger"}) {
        const std::string file = " '" CONDUVA_MODULE_DIR "/" + name + ".so'";
        EXPECT_EQ(run_process("nm -D --defined-only -j" + file).output, name + "_initialize\n");
        const std::string needed = run_process("objdump -p" + file + " | awk '/NEEDED/ { print $2 }'").output;
        EXPECT_THAT(oli::sd_string_split(oli::sd_string_trim(needed), "\n"),
                    Each(MatchesRegex("lib(stdc\\+\\+|gcc_s|c|m|asan|ubsan)\\.so.*")));
    }
}

TEST_F(Modules, TheBuildRefusesAnIncludeThatPointsTheWrongWay) {
    const std::string check = "cmake -DROOT=\"$PWD\" -P '" CONDUVA_SOURCE_DIR "/cmake/check_includes.cmake' 2>&1";
    write("library/a.cpp", "#include <vector>\n#include \"host/value.hpp\"\n");
    EXPECT_EQ(run_process(check).status, 0);
    for (const char* header : {"\"standin/host.hpp\"", "<ecl/ecl.h>", "\"library/../standin/host.hpp\""}) {
        write("library/a.cpp", std::string{"#include "} + header + "\n");
        EXPECT_NE(run_process(check).status, 0) << header;
    }
}

}  // namespace

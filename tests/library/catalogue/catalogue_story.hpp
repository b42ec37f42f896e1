#pragma once

#include <fstream>
#include <sstream>

#include "tests/support/story.hpp"

/// A story whose catalogue folder is the test's own, and holds the package "parts/elbow.pkg".
class CatalogueStory : public Story {
protected:
    CatalogueStory() {
        write("parts/elbow.pkg", "");
        use_own_folder();
    }

    void use_own_folder() {
        type(R"((setf ccflistdir "$DIR" hf_ccffilesdir "$DIR/second"
                      kw_default_ccf_file "$DIR/pipes.ccf" kw_default_hf_ccf_file "$DIR/second/hoses.ccf"))");
    }

    /// The twelve header lines.
    static std::string header(const std::string& name = "Pipes") {
        return name + "\nFirst\nSecond\nThird\nFourth\nPipe parts\n100\n80\n10\n10\n9\n7\n";
    }

    /// Gives the generator the file "pipes.ccf" with that text.
    void generate(const std::string& catalogue) {
        write("pipes.ccf", catalogue);
        type(R"(cx_set_e_library :fnamefull "$DIR/pipes.ccf")");
    }

    Lines shown_shells() { return host().shells.shown(); }

    static std::string contents_of(const std::string& file) {
        std::ostringstream bytes;
        bytes << std::ifstream{file, std::ios::binary}.rdbuf();
        return bytes.str();
    }
};

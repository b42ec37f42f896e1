#pragma once

#include <string>

#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

/// A story with a small parts library, as packages in its folder and in the vault:
/// "block", (0,0,0) to (10,20,40); "beam", (0,0,0) to (200,50,30); and "valve", an assembly of "body" and "trim/stem".
class LibraryStory : public Story {
protected:
    LibraryStory() { stock_library(); }

    void stock_library();

    /// Sets the load request, as a menu cell does.
    void request_file(const std::string& name);
    void request(int mm_loadtype, int elib_loadtype, const std::string& libpartelid);

    /// The inputs of a whole target frame. The x direction comes last, since the origin may set the z direction.
    static std::string at(const std::string& origin, const std::string& z = "0,0,1", const std::string& x = "1,0,0") {
        return " :conori_rawpick " + origin + " :condir1 " + z + " :condir2 " + x + " ";
    }

    /// No dialog is open, and no arrow, handler or changed default is left of it.
    void expect_at_rest();
};

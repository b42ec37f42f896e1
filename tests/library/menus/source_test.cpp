#include <cstdlib>

#include "host/files.hpp"
#include "host/strings.hpp"
#include "library/menus/grid.hpp"
#include "library/menus/menu_tree.hpp"
#include "tests/library/catalogue/catalogue_story.hpp"

namespace {

class GeneratedSource : public CatalogueStory {
protected:
    /// scripts/refresh-golden rewrites the expected files.
    void expect_golden(const std::string& name) {
        const std::string golden = CONDUVA_SOURCE_DIR "/tests/library/menus/golden/" + name;
        generate(contents_of(golden + ".ccf"));
        const std::string source = oli::sd_string_replace(contents_of(path("LIB_LSP/pipes.lsp")), path(), "$DIR");
        if (std::getenv("CONDUVA_REFRESH_GOLDEN")) host::write_text_file(golden + ".lsp", source);
        EXPECT_EQ(source, contents_of(golden + ".lsp"));
    }
};

TEST_F(GeneratedSource, GoldenCatalogueWithEveryKindOfCell) {
    expect_golden("pipes");
    EXPECT_EQ(host().shells.images.at("Pipes_MAIN_Image0"), path("parts/bends~1.bmp"));
    EXPECT_EQ(host().shells.find("Pipes_0_1")->title, "Bends \\ elbows");
}

TEST_F(GeneratedSource, GoldenCatalogueForSlot3InEditMode) {
    type("(setf ccf_code 3 ccf_for_ccfdefinition t)");
    expect_golden("terminals");
}

TEST(MenuTree, ASubmenuIsNamedAfterItsPlaceAndHoldsTheRecordsJustBelowIt) {
    using namespace orv_cv;
    std::vector<Record> records;
    for (const char* text : {" Lost||S|no parent", "  x", "Pipes||S|P", " Elbow", " Tees||s", "  Small||S|T|0_2",
                             "   a", " Cap", "Flange", " below a plain cell", " Orphan||S|O", "  z", "Valves||S|V"}) {
        records.emplace_back(Line{0, text});
    }
    std::vector<std::string> outline;
    for (const Menu& menu : collect_menus(name_submenus(records), "Top")) {
        outline.push_back(menu.name + " '" + menu.title + "':");
        for (const Cell& cell : menu.cells) outline.back() += cell.title + ",";
    }
    EXPECT_THAT(outline, ElementsAre("MAIN 'Top':Pipes,Flange,Valves,", "0_1 'P': Elbow, Tees, Cap,",
                                     "0_1_2 '':  Small,", "0_1_2_1 'T':   a,", "0_2 'V':"));
}

TEST(MenuGrid, SmallGridsComeFromATableAndLargeOnesAreNearlySquare) {
    const std::pair<int, orv_cv::Grid> cases[] = {{0, {0, 0}},  {5, {1, 5}},  {7, {2, 4}},    {9, {2, 5}},
                                                  {21, {3, 7}}, {37, {5, 8}}, {50, {5, 10}},  {51, {7, 8}},
                                                  {57, {7, 9}}, {64, {8, 8}}, {101, {10, 11}}};
    for (const auto& [cells, grid] : cases) EXPECT_EQ(orv_cv::split_into_rows_colums(cells), grid) << cells;
}

}  // namespace

/*
 * Feeds load requests to both loading dialogs and checks which element arrives, or what is said
 * when none does. A request consists of Lisp variables that are set before the dialog starts; the
 * dialog reads them, loads the element and shows it in its field. The tests run once for each
 * dialog name.
 */
#include "host/modelling.hpp"
#include "host/objects.hpp"
#include "tests/support/library_story.hpp"
#include "tests/support/step_files.hpp"

namespace {

/// Both loading dialogs take the same requests.
class Requests : public LibraryStory, public WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Dialog, Requests, Values("orv_kw_load_libpart", "orv_kw_load_pipehanger"));

TEST_P(Requests, EachDatabaseTypeLoadsItsElement) {
    // Two vault documents share the name block and differ in type, so only the type decides which
    // of the packages is loaded.
    type(
        R"((vault-add "$DIR/beam.pkg" :name "block" :type "LIBRARY") (vault-add "$DIR/valve.pkg" :name "block" :type "Own"))");
    const struct {
        int type;
        const char *identifier, *setting, *loaded;
    } cases[] = {
        {0, "block", "", "/block"},          {1, "E-valve|unused|unused", "", "/valve"},
        {2, "block|model|M1", "", "/block"}, {2, "block|Library|", "", "/beam"},
        {2, "block|Own|", "", "/valve"},     {0, "block", "(setf kw_mm_doctype \"LIBRARY\")", "/beam"},
    };
    // The identifier's fields are split at the bar: with type 1 the first is enough, with type 2
    // the second picks the document type, and "Library" matches LIBRARY. Nothing here resets
    // kw_mm_doctype, so the case that sets it has to come last.
    for (const auto& [load_type, identifier, setting, loaded] : cases) {
        request(load_type, 2, identifier);
        type(std::string{setting} + GetParam());
        EXPECT_THAT(row("fname"), EndsWith(identifier));
        type("ok");
        EXPECT_THAT(children_of("/"), ElementsAre(loaded)) << identifier;
        type("(mapc 'delete-object (children \"/\"))");
    }
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_P(Requests, ABadRequestSaysWhyAndLeavesTheModelAlone) {
    type(R"((make-box "/mine" 0,0,0 1,1,1))");
    const std::string package = standin::read_bytes(path("block.pkg"));
    // Half of a real package starts like a valid one and breaks off, unlike the text file, which
    // is wrong from its first byte.
    write("short.pkg", package.substr(0, package.size() / 2));
    write("text.pkg", "no package");
    write("wires.step", wireframe_step("sketch"));
    elan_ui::create_part({.name = "empty"});
    type(R"((save-package "/empty" "$DIR/empty.pkg") (delete-object "/empty"))");
    const std::string missing = text(43) + " 'none' " + text(44) + "\n\n" + text(45);

    // The order matters, because variables set by one case stay set for the next: the load type of
    // -2 serves the package cases after it, until elib_pkg is cleared and type 2 takes over.
    const struct {
        const char* request;
        Matcher<Lines> messages;
        int errors = 0;
        bool stays_open = false;
    } cases[] = {
        {"", IsEmpty()},
        {R"(elib_pkg "$DIR/block.pkg")", ElementsAre("MM Loadtype is not defined !")},
        {R"(mm_loadtype -2 elib_pkg "none.pkg")", ElementsAre(text(31) + " :'none.pkg'")},
        {"elib_pkg nil", ElementsAre(StartsWith(text(50)))},
        {R"(elib_pkg "$DIR/short.pkg")", IsEmpty(), 1},
        {R"(elib_pkg "$DIR/text.pkg")", IsEmpty(), 1},
        {R"(elib_pkg "$DIR/empty.pkg")", ElementsAre(EndsWith("empty.pkg\" holds no solid."))},
        {R"(elib_pkg "$DIR/wires.step")", ElementsAre(EndsWith("wires.step\" holds no solid.")), 0, true},
        {R"(elib_pkg nil mm_loadtype 2 libpartelid "a|b")", IsEmpty()},
        {R"(libpartelid "none|MODEL|")", ElementsAre(StartsWith(text(125)), missing), 0, true},
        {R"(libpartelid "block|MODEL|other")", ElementsAre(StartsWith(text(46)))},
        {R"(mm_loadtype 0 elib_loadtype 2 libpartelid "none")", ElementsAre(_, missing, StartsWith(text(46)))},
        {"elib_loadtype 1", IsEmpty(), 0, true},
    };
    for (const auto& bad : cases) {
        type(std::string{"(setf "} + bad.request + ") " + GetParam());
        EXPECT_THAT(messages(), bad.messages) << bad.request;
        EXPECT_THAT(errors(), SizeIs(bad.errors)) << bad.request;
        // Some failures end the dialog and others leave it waiting; one that stays has to be
        // cancelled before the next case can start it.
        EXPECT_EQ(open_dialog() == GetParam(), bad.stays_open) << bad.request;
        if (bad.stays_open) type("cancel");
        EXPECT_THAT(children_of("/"), ElementsAre("/mine")) << bad.request;
        expect_at_rest();
    }
    // An identifier such as "a|b" has two fields of the three needed. That is told in the output
    // only, so its case above expects no message.
    EXPECT_THAT(output(), Contains("3 Values expected for MM loading !"));
}

}  // namespace

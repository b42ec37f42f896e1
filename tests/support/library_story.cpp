/*
 * Sets up a small parts library and the requests to load from it by typing Lisp at the host's
 * console, and reads the host's state directly to check that a dialog has left nothing behind.
 */
#include "tests/support/library_story.hpp"

// Each part is deleted once it is saved, so a story starts with the three only as packages and as
// the vault's E-block, E-beam and E-valve.
void LibraryStory::stock_library() {
    type(R"((make-box "/block" 0,0,0 10,20,40) (make-box "/beam" 0,0,0 200,50,30)
            (make-assembly "/valve") (make-box "/valve/body" 0,0,0 10,10,10)
            (make-assembly "/valve/trim") (make-box "/valve/trim/stem" 4,4,10 6,6,30)
            (dolist (name '("block" "beam" "valve"))
              (let ((path (format nil "/~a" name)) (file (format nil "$DIR/~a.pkg" name)))
                (save-package path file)
                (delete-object path)
                (vault-add file :elid (format nil "E-~a" name) :masterdata "M1"))))");
}

void LibraryStory::request_file(const std::string& name) {
    type("(setf mm_loadtype -2 elib_loadtype 1 libpartelid nil elib_pkg \"$DIR/" + name + ".pkg\")");
}

// Clears elib_pkg, as request_file clears libpartelid, so that a request never keeps the key of
// the other kind.
void LibraryStory::request(int mm_loadtype, int elib_loadtype, const std::string& libpartelid) {
    type("(setf elib_pkg nil mm_loadtype " + std::to_string(mm_loadtype) + " elib_loadtype " +
         std::to_string(elib_loadtype) + " libpartelid \"" + libpartelid + "\")");
}

void LibraryStory::expect_at_rest() {
    EXPECT_EQ(open_dialog(), "");
    EXPECT_THAT(host().arrows.shown(), IsEmpty());
    EXPECT_THAT(host().events.handlers(oli::Event::interactive), IsEmpty());
    EXPECT_THAT(host().events.handlers(oli::Event::change_object_tree), IsEmpty());
    EXPECT_FALSE(host().peer.in_conversation());
    EXPECT_EQ(host().model_settings.coord_sys_size, 20);
}

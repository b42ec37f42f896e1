#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/variables.hpp"
#include "library/common/load_request.hpp"

// What the two loading dialogs share.
namespace orv_cv {

/// One run's load: what it brought, and how the host was before.
class Loader {
public:
    /// Takes the checkpoint and hides the menu. When there can be no way back it ends the dialog and answers false.
    bool begin();

    /// Loads from the file system or from the database. After most failures it ends the dialog; a request that names
    /// no source, or an element of the types 1 and 2 that does not exist, leaves it open without a part.
    void load(const LoadRequest& request);

    /// The objects that the load put under the root.
    const std::vector<host::Object>& highlevel() const { return highlevel_; }
    /// The first of them.
    std::optional<host::Object> term1part() const;
    std::optional<host::Checkpoint> all_back() const { return all_back_; }

    /// For every end: puts back the size of coordinate systems, and the menu where the settings ask for that.
    void restore_surroundings() const;
    /// Returns the model to what it was before the load.
    void undo_all() const;
    /// Deletes all that the load brought, and nothing else. Only while none of it is placed: a placed object is the
    /// user's.
    void delete_loaded() const;
    /// For OK: a single loaded object can ask, by an attribute, to be handed to the auto-copy dialog.
    void offer_auto_copy() const;

private:
    bool load_preview_now(const LoadRequest& request);

    std::optional<host::Checkpoint> all_back_;
    double nowsize_ = 0;
    std::vector<host::Object> highlevel_;
};

/// The hidden row that ends a loading dialog as Cancel.
host::Declaration stop_button(host::Dialog& dialog);
/// Presses it when the current step has returned.
void stop_dialog();

/// Makes the picture beside the package, or else a blank one, the image "Picture". Answers its file.
std::string show_picture(const std::string& package);

}  // namespace orv_cv

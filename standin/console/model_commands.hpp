#pragma once

namespace standin {

/// The forms that stand for a user's own modelling: make-box, attach, load-package and the like.
void define_model_commands();

/// The forms that show the model: children, info, tree and snapshot.
void define_model_inquiries();

}  // namespace standin

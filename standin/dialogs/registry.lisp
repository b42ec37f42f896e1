;;; The dialog framework's registries, which outside code may read and extend.

(in-package :pers)

(defvar *actions* nil "The names of the terminating and the interrupt dialogs.")
(defvar *subactions* nil)
(defvar frame2::*gui-update-table* (make-hash-table :test 'equal)
  "From a transition key to the functions that bring the panel up to date.")

(defun register-dialog (name kind updates)
  (shadowing-import name :mei)
  (export name :orv_cv)
  (import name :oli)
  (export name :oli)
  (if (eq kind 'frame2::subaction) (pushnew name *subactions*) (pushnew name *actions*))
  (setf (get name 'frame2::action-eval) (list kind 0)
        (get name 'frame2::frame-type) (if (eq kind 'frame2::terminateal) :user-frame :no-frame))
  (loop for (key update) in updates
        do (setf (gethash key frame2::*gui-update-table*) (list update))))

(defun set-dialog-ui-data (name &rest ui-data)
  "UI-DATA is the panel's description: keywords and their values."
  (setf (get name 'dialog-ui-data) ui-data)
  name)

(defun dialog-ui-data (name)
  "What the dialog of that name, a symbol or a text in any case, was registered with."
  (let ((symbol (if (symbolp name) name (find-symbol (string-upcase name) :orv_cv))))
    (and symbol (get symbol 'dialog-ui-data))))

(defun get-dialog-title (name)
  (getf (get name 'dialog-ui-data) :dialog-title))

;;; What a selection offers before the user picks: the host's selection types, and a focus made of one.

(defvar elan::s_part :part)
(defvar elan::s_assembly :assembly)
(defvar elan::s_workplane :workplane)
(defvar oli::*sd-plane-seltype* :plane)

(defun create-general-focus (selection-type)
  (list :general-focus selection-type))

(defun run-gui-updates (key)
  (dolist (update (gethash key frame2::*gui-update-table*))
    (funcall update)))

(defun add-dialog-callback (name kind function)
  "FUNCTION is called with a property list of the dialog's values. KIND is :before-ok-action, where NIL refuses the OK,
:after-ok-action, where :defer-dialog-termination keeps the dialog open, :after-ok-action-defer-termination, :exception,
or a variable's keyword."
  (push function (getf (get name 'callbacks) kind))
  name)

(defun dialog-callbacks-exist-p (name kind)
  (and (getf (get name 'callbacks) kind) t))

(defun call-dialog-callbacks (name kind values)
  (let ((answers (mapcar (lambda (function) (funcall function values)) (reverse (getf (get name 'callbacks) kind)))))
    (or (find :defer-dialog-termination answers) (notany #'null answers))))

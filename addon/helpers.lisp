;;; The functions that the modules find by name.

(defun get_creo_version ()
  "The host's release number."
  (parse-integer (getf (sd-inq-version) :major)))

(defun orv_make_current_wp (workplane)
  "NIL stands for no workplane, and changes nothing."
  (when workplane
    (elan::current_wp workplane)))

(defun from_wm_back (code)
  "Goes back to the menu after WorkManager has not found a part."
  (declare (ignore code))
  (when (boundp '*kw_current_main_menu*)
    (pop_last_kw_ui_meu)))

(defun read_the_ccffile (path verbose)
  "Generates the catalogue's menus."
  (cx_set_e_library :verbose (if verbose :on :off) :fnamefull path)
  t)

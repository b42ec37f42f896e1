;;; The settings. The host has set cv_path to this folder; a script may set any of them again.

;; Catalogues
(setf ccflistdir (format nil "~a/examples/library" (subseq cv_path 0 (position #\/ cv_path :from-end t)))
      hf_ccffilesdir ccflistdir
      ccffilesprefix ""
      kw_default_ccf_file (format nil "~a/piping.ccf" ccflistdir)
      kw_default_hf_ccf_file kw_default_ccf_file)

;; NIL shows the menu again after a part is placed.
(setf kw_close_menu_always nil)

;; The start of a re-routed hose's name.
(setf flexpipe_name "hose")

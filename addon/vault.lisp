;;; Puts the example library's valve into the stand-in's vault, once its package has been made.

(let ((valve (format nil "~a/parts/valve.pkg" ccflistdir)))
  (when (sd-inq-file-status valve :existence)
    (vault-add valve :elid "BZ4711" :name "VALVE-DN50")))

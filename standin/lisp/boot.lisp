;;; The Lisp side of the boundary. It is loaded once a process; RESET-WORLD starts afresh for each host.

(defpackage :standin (:use :cl))
(in-package :standin)

(setf *read-default-float-format* 'double-float
      *print-pretty* nil
      *load-verbose* nil)

;;; Values that C++ knows

(defstruct (point (:constructor make-point (coordinates))
                  (:print-object (lambda (point stream) (format stream "~{~a~^,~}" (point-coordinates point)))))
  coordinates)

(defstruct (handle (:constructor make-handle (kind id))
                   (:print-object (lambda (handle stream) (format stream "#<handle ~a>" (handle-id handle)))))
  kind id)

(defvar *handles* (make-hash-table :test 'eql :weakness :value)
  "By a number made of the id and the kind, which is cheaper to look up than a pair of them.")

(defun handle-key (kind id)
  (logior (ash id 3) kind))

(defun find-handle (kind id)
  "One object for each handle, so that EQ compares them."
  (let ((key (handle-key kind id)))
    (or (gethash key *handles*) (setf (gethash key *handles*) (make-handle kind id)))))

(defvar *held* (make-hash-table)
  "What C++ refers to: the collector does not see the C++ heap.")

;;; Reading

(defvar *deepest-input* most-positive-fixnum
  "How deep a form may nest: C++ sets the console's limit once this file is loaded.")

(defvar *input-depth* 0)

(defvar *in-list* nil
  "Whether the innermost macro character that reads is the list's, which takes a lone dot for its consing dot.")

(defun counting-depth (reader &optional list)
  "The reader recurses in C for each form inside a form, without looking at the stack, so that a deep enough text
overflows it. Each macro character that reads such a form counts the levels, and refuses past the limit."
  (lambda (stream &rest arguments)
    (let ((*input-depth* (1+ *input-depth*))
          (*in-list* list))
      (when (> *input-depth* *deepest-input*)
        (error "The input is nested more than ~d deep; it is not read." *deepest-input*))
      (apply reader stream arguments))))

(defun count-depth (readtable)
  (dotimes (code 128)
    (let* ((char (code-char code))
           (reader (and char (get-macro-character char readtable))))
      (cond ((null reader))
            ((char= char #\#)
             (dotimes (code 128)
               (let ((dispatch (get-dispatch-macro-character #\# (code-char code) readtable)))
                 ;; A sub-character's lower case is its upper case, which is wrapped already.
                 (when (and dispatch (not (lower-case-p (code-char code))))
                   (set-dispatch-macro-character #\# (code-char code) (counting-depth dispatch) readtable)))))
            (t (multiple-value-bind (reader non-terminating) (get-macro-character char readtable)
                 (set-macro-character char (counting-depth reader (char= char #\()) non-terminating readtable)))))))

;; The standard readtable is what COPY-READTABLE and WITH-STANDARD-IO-SYNTAX start from; the current one was copied
;; from it before.
(let ((standard (si::standard-readtable)))
  (si::readtable-lock standard nil)
  (count-depth standard)
  (si::readtable-lock standard t)
  (count-depth *readtable*))

;;; Numbers. Each character that may begin a number is a macro character, READ-NUMBER or READ-NUMBER-OR-POINT
;;; (defined by C++ with READ-TOKEN and the CHECKED- readers), in every readtable that reads: it takes the token as the
;;; reader would, and refuses a number that costs far more to read than its length or that no float can hold. Such a
;;; readtable makes the printer write every symbol with a digit or a sign in it between bars, so the host's own
;;; readtable is bound only while the host reads, and the functions that read for a user's code read through a checked
;;; copy of the readtable they were given, made once for each.

(define-condition unreadable-number (simple-error) ())

(defun refuse-number (control &rest arguments)
  (error 'unreadable-number :format-control control :format-arguments arguments))

(defvar *plain-readtable* (copy-readtable nil)
  "Reads a token by the standard syntax, the numbers' own readers left out.")

(defun reading-radix (reader)
  "#X and its kind read the token that follows by the standard syntax, in which no digit or sign begins a macro."
  (lambda (stream char argument)
    (let ((token (read-token stream)))
      (cond (*read-suppress* nil)
            ((> (length token) 10000)
             (refuse-number "A number of ~d characters is too long; it is not read." (length token)))
            (t (let ((*readtable* *plain-readtable*))
                 (funcall reader (make-string-input-stream token) char argument)))))))

(defun feature-p (feature)
  (if (consp feature)
      (case (first feature)
        (:and (every #'feature-p (rest feature)))
        (:or (some #'feature-p (rest feature)))
        (:not (not (feature-p (second feature)))))
      (and (member feature *features*) t)))

(define-condition unreadable-feature (simple-error) ()
  (:documentation "A feature that cannot be read without running anything, which leaves the extent of a form unknown."))

(defun reading-feature (reader wanted)
  "While the reader only skips, as when the extent of an input is sought, #+ and #- still test their feature, so that
a form they keep is one form and not nothing. The feature is then read without running anything."
  (lambda (stream char argument)
    (if *read-suppress*
        (let ((feature (handler-case (let ((*package* (find-package :keyword)) (*read-suppress* nil) (*read-eval* nil))
                                       (read stream t nil t))
                         (end-of-file (condition) (error condition))
                         (error (condition)
                           (error 'unreadable-feature
                                  :format-control "A feature in the input cannot be read, so none of it is: ~a"
                                  :format-arguments (list (condition-text condition)))))))
          (read stream t nil t)
          (if (eq (feature-p feature) wanted) nil (values)))
        (funcall reader stream char argument))))

(defun check-numbers (readtable points)
  (loop for first across (if points "0123456789+-" "0123456789+-.")
        do (set-macro-character first (if points #'read-number-or-point #'read-number) t readtable))
  (unless points
    (loop for char across "XBOR"
          do (set-dispatch-macro-character #\# char (reading-radix (get-dispatch-macro-character #\# char readtable))
                                           readtable))
    (loop for char across "+-"
          for wanted in '(t nil)
          do (set-dispatch-macro-character
              #\# char (reading-feature (get-dispatch-macro-character #\# char readtable) wanted) readtable)))
  readtable)

(defvar *point-readtable* nil
  "What the host reads its input with.")

(defvar *checked-readtables* (make-hash-table :test 'eq :weakness :key :synchronized t)
  "The checked copy of each readtable that has been read with.")

(defvar *last-checked* nil
  "The readtable that was last read with and its checked copy, as a pair.")

(defun make-checked-readtable (readtable)
  (setf (gethash readtable *checked-readtables*) (check-numbers (copy-readtable readtable) nil)))

(defun forget-checked (readtable)
  (let ((last *last-checked*))
    (when (and (consp last) (eq (car last) readtable))
      (setf *last-checked* nil)))
  (remhash readtable *checked-readtables*))

(defun check-readers ()
  "Every reader reads through a checked readtable from now on, LOAD included, and a readtable that changes is copied
again when it is next read with."
  (setf *point-readtable* (check-numbers (check-numbers (copy-readtable nil) nil) t))
  (let ((common-lisp (find-package :cl)))
    (si::package-lock common-lisp nil)
    (setf (fdefinition 'read) #'checked-read
          (fdefinition 'read-preserving-whitespace) #'checked-read-preserving-whitespace
          (fdefinition 'read-from-string) #'checked-read-from-string
          (fdefinition 'read-delimited-list) #'checked-read-delimited-list)
    (dolist (name '(set-macro-character set-dispatch-macro-character make-dispatch-macro-character
                    set-syntax-from-char si::readtable-case-set copy-readtable))
      (let ((changing (fdefinition name)))
        (setf (fdefinition name)
              (lambda (&rest arguments)
                (multiple-value-prog1 (apply changing arguments)
                  (mapc #'forget-checked (changed-readtables name arguments)))))))
    ;; LOAD reads source in C, in SI:LOAD-SOURCE, which it calls by name only for the types of file that it knows.
    (let ((load #'load))
      (setf (fdefinition 'si:load-source) #'load-checked
            (fdefinition 'load)
            (lambda (source &rest options &key verbose print (external-format :default) &allow-other-keys)
              (if (streamp source)
                  (let ((*package* *package*) (*readtable* *readtable*) (*load-pathname* nil) (*load-truename* nil))
                    (load-checked source verbose print external-format)
                    source)
                  (let* ((type (pathname-type source))
                         (ext:*load-hooks* (if (and (stringp type) (not (assoc type ext:*load-hooks* :test #'equal)))
                                               (acons type 'si:load-source ext:*load-hooks*)
                                               ext:*load-hooks*)))
                    (apply load source options))))))
    (si::package-lock common-lisp t)))

(defun changed-readtables (name arguments)
  "The readtables that a call of NAME with ARGUMENTS changes."
  (case name
    ((set-macro-character make-dispatch-macro-character) (list (or (third arguments) *readtable*)))
    (set-dispatch-macro-character (list (or (fourth arguments) *readtable*)))
    (set-syntax-from-char (list (or (third arguments) *readtable*)))
    (si::readtable-case-set (list (first arguments)))
    (copy-readtable (and (second arguments) (list (second arguments))))))

(defun load-checked (source verbose print external-format)
  "What LOAD does with source, each form read by the checked reader. Nil stands for success."
  (declare (ignore verbose))
  (flet ((load-from (stream)
           (loop with end = stream
                 for form = (read stream nil end)
                 until (eq form end)
                 do (let ((values (multiple-value-list (eval form))))
                      (when print (format t "~&~{~s~^, ~}~%" values))))))
    (if (streamp source)
        (load-from source)
        (with-open-file (stream source :external-format external-format)
          (load-from stream))))
  nil)

(defun read-input (stream &optional (end nil end-p))
  (let ((*readtable* *point-readtable*))
    (read-preserving-whitespace stream (not end-p) end)))

(defun read-text (text)
  (read-input (make-string-input-stream text)))

(defun first-input (text)
  "The start of TEXT up to the end of its first input, or NIL when that is not complete. Nothing is interned or run."
  (let ((stream (make-string-input-stream text))
        (*read-suppress* t))
    (handler-case (read-input stream)
      (end-of-file () (return-from first-input nil))
      (unreadable-feature (condition) (error condition))
      ;; The real reading reports it.
      (error ()))
    (subseq text 0 (max 1 (file-position stream)))))

(defun read-first-input (text)
  "Like FIRST-INPUT, as a list of the input's text and what it reads as. Reading it must not run anything, since the
input may not be whole yet: one that would, or that is no good, comes back as its text alone and is read when taken.
One whose extent cannot be found without running anything comes back as :UNREADABLE and why."
  (let ((stream (make-string-input-stream text)))
    (handler-case (let ((object (let ((*read-eval* nil)) (read-input stream))))
                    (list (subseq text 0 (max 1 (file-position stream))) object))
      (end-of-file () nil)
      (error ()
        (handler-case (let ((extent (first-input text))) (and extent (list extent)))
          (unreadable-feature (condition) (list :unreadable (princ-to-string condition))))))))

;; NEXT-PIECE is defined by C++.
(defun read-whole-form (stream last)
  "The next form of STREAM, or STREAM at its end. Unless it is the LAST piece, a form that may run on into the next
piece is not taken either, nor one that fails at the piece's end, which may have cut a token."
  (if last
      (handler-case (read-input stream stream)
        (end-of-file () (error "A form or a text is not closed.")))
      (handler-case (let ((form (read-input stream stream)))
                      (if (peek-char nil stream nil) form stream))
        (end-of-file () stream)
        (error (condition) (if (peek-char nil stream nil) (error condition) stream)))))

(defun load-pieces ()
  "Evaluates every form of the text that NEXT-PIECE hands out. What is left of a piece is read again with the next; the
last piece is read to its end, so that a text of one piece has each of its forms read once."
  (loop with rest = ""
        for piece = (next-piece 0) then following
        for following = (and piece (next-piece (length rest)))
        for text = (concatenate 'string rest (or piece ""))
        do (loop with stream = (make-string-input-stream text)
                 for start = (file-position stream)
                 for form = (read-whole-form stream (null following))
                 until (eq form stream)
                 do (eval form)
                 finally (setf rest (subseq text start)))
        while following))

(defun evaluate-text (text)
  (eval (read-text text)))

(defun holds-cycle-p (object)
  "Whether printing the object would run round for ever. Parts that are only shared, as a box's equal numbers are, are
no cycle. The walk keeps its own stack of (part . elements still to visit), since a long list or a deep nesting would
exhaust the interpreter's."
  (let ((state (make-hash-table :test #'eq))
        (stack '()))
    (labels ((container-p (x)
               (or (consp x) (and (arrayp x) (not (stringp x)) (eq (array-element-type x) t))))
             (enter (x)
               (setf (gethash x state) :open)
               (push (cons x (if (consp x)
                                 (list (car x) (cdr x))
                                 (loop for i below (array-total-size x) collect (row-major-aref x i))))
                     stack)))
      (when (container-p object) (enter object))
      (loop while stack
            do (let ((top (first stack)))
                 (if (null (cdr top))
                     (setf (gethash (car (pop stack)) state) :done)
                     (let ((child (pop (cdr top))))
                       (when (container-p child)
                         (case (gethash child state)
                           (:open (return-from holds-cycle-p t))
                           (:done nil)
                           (t (enter child))))))))
      nil)))

(defun printed (object escape)
  (write-to-string object :escape escape :circle (holds-cycle-p object)))

(defun evaluate-form (form)
  "Its value stays in Lisp, as that of a loaded form does."
  (eval form)
  nil)

(defun evaluate-form-for-prompt (form)
  (let ((values (multiple-value-list (eval form))))
    (and values (printed (first values) t))))

(defun evaluate-for-prompt (text)
  (evaluate-form-for-prompt (read-text text)))

;;; Calls across the boundary

(defvar *output* (make-array 0 :element-type 'character :adjustable t :fill-pointer 0)
  "What Lisp has printed and C++ has not yet shown.")

(let ((silence (make-concatenated-stream))
      (output (si:make-string-output-stream-from-string *output*)))
  (setf *terminal-io* (make-two-way-stream silence output)
        *debug-io* *terminal-io*
        *query-io* *terminal-io*
        *standard-input* silence
        *standard-output* output
        *error-output* output
        *trace-output* output))

(defun reader-error-text (condition)
  "The reader's own text names its stream by address, which tells the user nothing: keep only what went wrong."
  (let* ((simple (typep condition 'simple-condition))
         (control (and simple (simple-condition-format-control condition)))
         (arguments (and simple (simple-condition-format-arguments condition)))
         (break (and (stringp control) (search "~%" control))))
    (if (and break (integerp (second arguments)))
        (format nil "The input cannot be read at position ~d: ~?"
                (second arguments) (subseq control (+ break 2)) (cddr arguments))
        "The input cannot be read.")))

(defun condition-text (condition)
  (let ((*print-level* 4) (*print-length* 8))
    (typecase condition
      (ext:stack-overflow "The calls nest too deeply: is there an endless recursion?")
      (reader-error (reader-error-text condition))
      (end-of-file "Unexpected end of file: a form or a text is not closed.")
      (t (let ((report (ignore-errors (princ-to-string condition))))
           ;; A condition made without a text prints as an unreadable object.
           (if (or (null report) (eql (search "#<" report) 0))
               (format nil "A condition of type ~a was signalled." (type-of condition))
               report))))))

(defun call-safely (function arguments)
  "Answers (value) or, after an error, the error's text."
  (let ((outcome (block call
                   (flet ((give-up (condition &optional hook)
                            (declare (ignore hook))
                            (return-from call condition)))
                     (let ((*package* (or (find-package :orv_cv) *package*))
                           (*debugger-hook* #'give-up)
                           (ext:*invoke-debugger-hook* #'give-up))
                       ;; Where ECL jumps, with no values, when its stack runs out while the handlers of its
                       ;; overflow run.
                       (first (multiple-value-list
                               (catch si::*quit-tag*
                                 (handler-bind ((serious-condition #'give-up))
                                   ;; What interrupted the host while it was not in Lisp runs now.
                                   (si::check-pending-interrupts)
                                   (list (apply function arguments)))))))))))
    (cond ((consp outcome) outcome)
          ((null outcome) "The calls nest too deeply: is there an endless recursion?")
          (t (condition-text outcome)))))

(defun native-function (index)
  "The C++ function signals nothing itself, since no Lisp exit may cross its frames."
  (lambda (&rest arguments)
    (let ((outcome (call-native index arguments)))
      (if (consp outcome) (first outcome) (error "~a" outcome)))))

(defun bind-function (name function parameters)
  (setf (fdefinition name) function
        (get name 'debug) (or parameters '(nil)))
  (when (eq (symbol-package name) (find-package :oli))
    (export name :oli)))

;;; What would end the host, and lose the model: EXT:QUIT leaves by a jump, which the host refuses as it refuses any
;;; jump out of its call, and the others leave the same way.

(defun own-thread-p (id)
  "Whether ID is that of one of the host's threads, the first of which has the process's number. A signal sent to any
of them is the process's."
  (and (si::file-kind (format nil "/proc/self/task/~d" id) nil) t))

(let ((quit #'ext:quit)
      (kill #'si:killpid))
  (setf (fdefinition 'ext:exit) (lambda (&optional (code 0) &rest more)
                                  (declare (ignore more))
                                  (funcall quit code))
        ;; A process number of 0 or less stands for a group of processes, which holds the host.
        (fdefinition 'si:killpid) (lambda (pid signal)
                                    (if (and (/= signal 0) (or (<= pid 0) (own-thread-p pid)))
                                        (funcall quit)
                                        (funcall kill pid signal)))))

;;; The C stack's limits. ECL resets them after its own overflow from the process's limit on the stack, which says
;;; nothing of the threads that Lisp runs on here, whose stacks have a size of their own: on the host's thread and in
;;; the Lisp threads they follow that stack wherever ECL would set them. FOLLOW-THREAD-STACK is defined by C++.

(let ((reset #'si:reset-margin)
      (set-limit #'ext:set-limit))
  (flet ((reset (type)
           (or (and (eq type 'ext:c-stack) (follow-thread-stack)) (funcall reset type))))
    (setf (fdefinition 'si:reset-margin) #'reset
          ;; What ECL calls for each overflow of a stack, the C stack's included.
          (fdefinition 'si::stack-error-handler) (lambda (continue-text datum arguments)
                                                   (unwind-protect
                                                        (si::universal-error-handler continue-text datum arguments)
                                                     (reset (getf arguments :type))))
          ;; A thread's stack keeps its size.
          (fdefinition 'ext:set-limit) (lambda (type size)
                                         (if (and (eq type 'ext:c-stack) (follow-thread-stack))
                                             (ext:get-limit type)
                                             (funcall set-limit type size))))))

;;; Lisp threads

(defvar *process-enable* #'mp:process-enable)

(defun thread-failed (condition &optional hook)
  "A Lisp thread has no prompt: what it does not handle ends it, and says why."
  (declare (ignore hook))
  (format *error-output* "~&Lisp thread ~a: ~a~%" (mp:process-name mp:*current-process*) (condition-text condition))
  (throw 'thread-failed (values)))

;; RUN-TRAPPED and ENABLE-PROCESS are defined by C++.
(defun thread-body (function arguments)
  "What a Lisp thread runs in place of FUNCTION: the end of its stack is caught, and an overflow there is an error in
that thread once its stack is free again."
  (lambda ()
    (catch 'thread-failed
      (let* ((*debugger-hook* #'thread-failed)
             (ext:*invoke-debugger-hook* #'thread-failed)
             (outcome (run-trapped (lambda () (multiple-value-list (apply function arguments))) nil)))
        (case outcome
          (:overflow (error "The calls nest too deeply: is there an endless recursion?"))
          (:left (values))
          (t (values-list outcome)))))))

(defun trap-processes ()
  "Every process that Lisp starts runs as THREAD-BODY says."
  (setf (fdefinition 'mp:process-enable) #'enable-process
        (fdefinition 'mp:process-run-function)
        (lambda (name function &rest arguments)
          (let ((process (if (consp name) (apply #'mp:make-process name) (mp:make-process :name name))))
            (apply #'mp:process-preset process function arguments)
            (mp:process-enable process)))))

;;; The host's packages

(defun reset-world ()
  (let ((names '(:orv_cv :mei :oli :pers :frame2 :frame2-ui :ui :elan :lisp :qualifiers :nx)))
    (dolist (package (remove nil (mapcar #'find-package names)))
      (dolist (user (package-used-by-list package))
        (unuse-package package user))
      (delete-package package))
    (dolist (name names)
      (make-package name :use '(:cl))))
  (use-package :oli :orv_cv)
  (shadow '("FUNCTIONP" "LOAD") :orv_cv)
  ;; Menus ask this of a function's name.
  (setf (fdefinition (find-symbol "FUNCTIONP" :orv_cv))
        (lambda (object) (or (functionp object) (and (symbolp object) (fboundp object) t)))))

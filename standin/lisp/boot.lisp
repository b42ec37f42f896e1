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

(defun counting-depth (reader)
  "The reader recurses in C for each form inside a form, without looking at the stack, so that a deep enough text
overflows it. Each macro character that reads such a form counts the levels, and refuses past the limit."
  (lambda (stream &rest arguments)
    (let ((*input-depth* (1+ *input-depth*)))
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
                 (set-macro-character char (counting-depth reader) non-terminating readtable)))))))

;; The standard readtable is what COPY-READTABLE and WITH-STANDARD-IO-SYNTAX start from; the current one was copied
;; from it before.
(let ((standard (si::standard-readtable)))
  (si::readtable-lock standard nil)
  (count-depth standard)
  (si::readtable-lock standard t)
  (count-depth *readtable*))

(defvar *plain-readtable* (copy-readtable nil))

(defun read-plainly (text)
  (let ((*readtable* *plain-readtable*))
    (values (read-from-string text))))

(defun parse-point (token)
  (let ((coordinates (loop for start = 0 then (1+ end)
                           for end = (position #\, token :start start)
                           collect (ignore-errors (float (read-plainly (subseq token start end)) 1d0))
                           while end)))
    (unless (and (<= 2 (length coordinates) 3) (notany #'null coordinates))
      (error "~a is no point: write x,y or x,y,z without blanks." token))
    (make-point coordinates)))

(defun read-number-or-point (stream first)
  (let ((token (with-output-to-string (out)
                 (write-char first out)
                 (loop for next = (peek-char nil stream nil)
                       while (and next (char> next #\Space) (not (find next "()\"';`")))
                       do (write-char (read-char stream) out)))))
    (cond (*read-suppress* nil)
          ((find #\, token) (parse-point token))
          (t (read-plainly token)))))

(defvar *point-readtable*
  (let ((table (copy-readtable nil)))
    (loop for first across "0123456789+-" do (set-macro-character first #'read-number-or-point t table))
    table))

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
      ;; The real reading reports it.
      (reader-error ()))
    (subseq text 0 (max 1 (file-position stream)))))

(defun read-first-input (text)
  "Like FIRST-INPUT, as a list of the input's text and what it reads as. Reading it must not run anything, since the
input may not be whole yet: one that would, or that is no good, comes back as its text alone and is read when taken."
  (let ((stream (make-string-input-stream text)))
    (handler-case (let ((object (let ((*read-eval* nil)) (read-input stream))))
                    (list (subseq text 0 (max 1 (file-position stream))) object))
      (end-of-file () nil)
      (error () (let ((extent (first-input text))) (and extent (list extent)))))))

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
                       (handler-bind ((serious-condition #'give-up))
                         (list (apply function arguments))))))))
    (if (consp outcome) outcome (condition-text outcome))))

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

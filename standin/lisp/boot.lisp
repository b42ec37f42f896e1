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

(defvar *plain-readtable* (copy-readtable nil)
  "Reads a token by the standard syntax, the numbers' own readers below left out.")

(defun read-plainly (text)
  (setf (readtable-case *plain-readtable*) (readtable-case *readtable*))
  (let ((*readtable* *plain-readtable*))
    (values (read-from-string text))))

;;; Numbers. The reader computes a float's power of ten exactly before it rounds, so 1d999999999 would take minutes
;;; and more memory than the host has, and its time for a whole number grows with the square of the length. Each
;;; character that may begin a number is therefore a macro character in every readtable that reads, which takes the
;;; token as the reader would and refuses such a number before it is read.

(defvar *longest-number* 10000)

(defvar *widest-order* 5000
  "No float holds a number of more powers of ten than this, or of fewer than its negative, not even a long float.")

(define-condition unreadable-number (simple-error) ())

(defun refuse-number (control &rest arguments)
  (error 'unreadable-number :format-control control :format-arguments arguments))

(defun token-end-p (char points)
  (or (member char '(#\Space #\Tab #\Newline #\Return #\Page))
      (and (not (and points (char= char #\,)))
           (multiple-value-bind (reader non-terminating) (get-macro-character char)
             (and reader (not non-terminating))))))

(defun read-token (stream first points)
  "The token that FIRST begins, or that begins at the stream's position when FIRST is NIL, as the reader delimits it,
escapes and all. In a point, commas belong to it."
  (let ((token (make-array 16 :element-type 'character :adjustable t :fill-pointer 0))
        (escaped nil))
    (when first (vector-push-extend first token))
    (loop for next = (peek-char nil stream nil)
          while (and next (or (digit-char-p next) escaped (find next "\\|") (not (token-end-p next points))))
          do (vector-push-extend (read-char stream) token)
             (case next
               (#\| (setf escaped (not escaped)))
               (#\\ (let ((quoted (read-char stream nil)))
                      (when quoted (vector-push-extend quoted token))))))
    token))

(defun float-order (token)
  "For a token of a float's syntax, the power of ten of its first significant digit, or :ZERO when it has none, and
where its exponent's digits begin; NIL for any other token."
  (flet ((digits-end (start)
           (or (position-if-not #'digit-char-p token :start start) (length token))))
    (let* ((end (length token))
           (at (if (and (plusp end) (find (char token 0) "+-")) 1 0))
           (whole (digits-end at))
           (fraction (and (< whole end) (char= (char token whole) #\.) (1+ whole)))
           (marker (if fraction (digits-end fraction) whole))
           (digits (and (< marker end) (find (char token marker) "eEsSfFdDlL")
                        (if (and (< (1+ marker) end) (find (char token (1+ marker)) "+-")) (+ marker 2) (1+ marker)))))
      (unless (and (if (< marker end) (and digits (< digits end) (= (digits-end digits) end)) t)
                   (or (and fraction (> marker fraction)) (and digits (> whole at)))
                   ;; In a base of more than ten, such a token may be a whole number.
                   (notevery (lambda (c) (digit-char-p c *read-base*)) (subseq token at)))
        (return-from float-order nil))
      (let ((exponent (if digits (parse-integer token :start (1+ marker)) 0))
            (first-whole (position-if (lambda (c) (char/= c #\0)) token :start at :end whole))
            (first-fraction (and fraction (position-if (lambda (c) (char/= c #\0)) token :start fraction :end marker))))
        (values (cond (first-whole (+ exponent (- whole first-whole 1)))
                      (first-fraction (- exponent (- first-fraction fraction -1)))
                      (t :zero))
                digits)))))

(defun read-token-plainly (token)
  "What TOKEN reads as, unless it is a number that costs far more to read than its length or one that no float can
hold, which is refused."
  ;; Most numbers are whole and short.
  (when (and (< (length token) 16) (= *read-base* 10) (every #'digit-char-p token))
    (return-from read-token-plainly (values (parse-integer token))))
  (when (and (> (length token) *longest-number*)
             (let ((start (position-if-not (lambda (c) (find c "+-.")) token)))
               (and start (digit-char-p (char token start)))))
    (refuse-number "A number of ~d characters is too long; it is not read." (length token)))
  (multiple-value-bind (order digits) (float-order token)
    (flet ((out-of-range ()
             (refuse-number "The number ~a is out of range." token)))
      (cond ((null order) (read-plainly token))
            ;; Nought times a power of ten is nought, whatever the power.
            ((eq order :zero) (read-plainly (if digits (concatenate 'string (subseq token 0 digits) "0") token)))
            ((> (abs order) *widest-order*) (out-of-range))
            (t (let ((value (handler-case (read-plainly token)
                              (arithmetic-error () (out-of-range)))))
                 (if (and (floatp value) (or (ext:float-infinity-p value) (zerop value)))
                     (out-of-range)
                     value)))))))

(defun read-number (stream first points)
  (let ((token (read-token stream first points)))
    (cond (*read-suppress* nil)
          ((and *in-list* (string= token ".")) (values (intern "." :si)))
          ((and points (find #\, token)) (parse-point token))
          (t (read-token-plainly token)))))

(defun parse-point (token)
  (let ((coordinates (loop for start = 0 then (1+ end)
                           for end = (position #\, token :start start)
                           collect (handler-case (float (read-token-plainly (subseq token start end)) 1d0)
                                     (unreadable-number (condition) (error condition))
                                     (error () nil))
                           while end)))
    (unless (and (<= 2 (length coordinates) 3) (notany #'null coordinates))
      (error "~a is no point: write x,y or x,y,z without blanks." token))
    (make-point coordinates)))

(defun reading-radix (reader)
  "#X and its kind read the token that follows by the standard syntax, in which no digit or sign begins a macro."
  (lambda (stream char argument)
    (let ((token (read-token stream nil nil)))
      (cond (*read-suppress* nil)
            ((> (length token) *longest-number*)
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

(defun reading-feature (reader wanted)
  "While the reader only skips, as when the extent of an input is sought, #+ and #- still test their feature, so that
a form they keep is one form and not nothing."
  (lambda (stream char argument)
    (if *read-suppress*
        (let ((feature (let ((*package* (find-package :keyword)) (*read-suppress* nil)) (read stream t nil t))))
          (read stream t nil t)
          (if (eq (feature-p feature) wanted) nil (values)))
        (funcall reader stream char argument))))

(defun read-numbers (readtable points)
  (loop for first across (if points "0123456789+-" "0123456789+-.")
        do (set-macro-character first (lambda (stream char) (read-number stream char points)) t readtable))
  (unless points
    (loop for char across "XBOR"
          do (set-dispatch-macro-character #\# char (reading-radix (get-dispatch-macro-character #\# char readtable))
                                           readtable))
    (loop for char across "+-"
          for wanted in '(t nil)
          do (set-dispatch-macro-character
              #\# char (reading-feature (get-dispatch-macro-character #\# char readtable) wanted) readtable)))
  readtable)

(defvar *point-readtable*
  (let ((table (read-numbers (copy-readtable nil) nil)))
    (read-numbers table t)
    table))

;; A readtable whose numbers are checked makes the printer write every symbol with a digit or a sign in it between
;; bars, since such a character then begins a macro. So the host's own readtable is bound only while the host reads,
;; and the functions that read for a user's code read through a checked copy of the readtable they were given. The
;; plain readtable, which reads a number once it has passed, is taken as it is.
(defvar *checked-readtable* nil)

(defun reading-checked-numbers (reader)
  (lambda (&rest arguments)
    (if (member *readtable* (list *point-readtable* *checked-readtable* *plain-readtable*))
        (apply reader arguments)
        ;; Copied for each read: the user may have changed the readtable since the last.
        (let* ((*checked-readtable* (read-numbers (copy-readtable *readtable*) nil))
               (*readtable* *checked-readtable*))
          (apply reader arguments)))))

(let ((common-lisp (find-package :cl)))
  (si::package-lock common-lisp nil)
  (dolist (name '(read read-preserving-whitespace read-from-string read-delimited-list))
    (setf (fdefinition name) (reading-checked-numbers (fdefinition name))))
  (si::package-lock common-lisp t))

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
      (error ()))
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

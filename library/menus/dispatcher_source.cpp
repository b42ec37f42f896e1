#include <algorithm>
#include <span>
#include <stdexcept>

#include "library/catalogue/record.hpp"
#include "library/catalogue/slots.hpp"
#include "library/menus/menu_file.hpp"

namespace orv_cv {
namespace {

constexpr std::string_view head = R"lisp(
(defun push_action_{shell} (whattodo actiontext its_own_menu)

      ; S   ... calls a submenu
      ; D   ... calls a dialog
      ; F   ... calls a function
      ; P   ... calls an external program
      ; T   ... calls a table driven part loader
      ; LOS ... loads a pkg file from operating system
      ; LWM ... loads a pkg file from WM
      ; LMM ... loads a pkg file from MM
      ; LOSA ... loads a pkg file from operating system using 'Advanced Loader'
      ; LMMA ... loads a pkg file from MM using 'Advanced Loader'
      ; MIDO  ... loads a pkg file from operating system using mid-to-mid Loader
      ; MIDM  ... loads a pkg file from MM using mid-to-mid Loader

      ; LMMA,LOSA also support owner-selection e.g 'LOSA,2,MyAssy'

      (setf  *KW_LIB_CURRENT_MENU_PAGE* its_own_menu)

      (setf splittedlist (sd-string-split whattodo ","))
      (setf whattodo_extended (nth 0 splittedlist))  
  (cond

)lisp";

constexpr std::string_view plain_code = R"lisp(
    ( (sd-string= whattodo "{code}")
)lisp";

// A code such as "LOSA,2,MyAssy": the letters after the third name a loading dialog, and the rest is left for it.
constexpr std::string_view extended_code = R"lisp(
    ( (AND (> (length splittedlist) 1) (sd-string= (subseq whattodo_extended 0 3) "{code}"))
      (setf *assy_type* (subseq whattodo (length whattodo_extended) ))
      (setf *assy_type* (subseq *assy_type* 1 (length *assy_type*) ))
      (setf code (subseq whattodo_extended 3 (length whattodo_extended) ))
      (setf *visibility_list* (list 0 0 0 0 0 0))
      (setf *only_once_and_never* t)
      (setf *kw_lib_last_created_newwp* nil)
      (setf *kw_lib_last_loaded_pa* nil)
      (setf *kw_lib_last_selected_face* nil)
      (setf *kw_lib_del_before_exit* t)
      (setf *kw_lib_refpnt* nil)
      (setf *kw_lib_refn1* nil)
      (setf *kw_lib_owner* nil)
      (setf *kw_lib_zoffset* nil)
      (setf *kw_lib_NEWPOS* nil)
      (setf *kw_lib_SHOW_IN_VP* nil)
)lisp";

constexpr std::string_view open_submenu = R"lisp(
      (sd-hide-dialog-shell "{shell}")
      (push actiontext {lib}_call_list)
      (setf *KW_CURRENT_MAIN_MENU* actiontext)
      (setf openmenulist {lib}_call_list) 
      (setf CX_MENU_CONTROL actiontext)
      (sd-show-dialog-shell actiontext :position '(:application :center) )
)lisp";

constexpr std::string_view call_dialog = R"lisp(
      (sd-call-dialog actiontext)
)lisp";

constexpr std::string_view call_function = R"lisp(
      ; if actiontext with parameters under quotes - we should split and replace quotes
      (setf alist (sd-string-split actiontext " "))
      ; clean multiple blanks
      (setf blist '())
      (dolist (aa alist)
        (if (sd-string/= (sd-string-trim aa) "")
          (push (sd-string-trim aa) blist)
        )
      )
      (setf blist (reverse blist))
      (if (= (length blist) 1)  ; no parameters
        (progn
          (mei::put-buffer  (format nil "(~a)" actiontext ))
        )
        ;else
        (progn
          (setf aasay 0)
          (dolist (aa blist)
            (if (sd-string= (subseq aa 0 1) "'") 
              (setf (nth aasay blist)
                (format nil "\"~a \"" (subseq aa 1 (- (length aa) 1)))) 
            )
            (incf aasay)
          )
          (setf actiontext "")
          (dolist (aa blist)
               (setf actiontext (format nil "~a ~a" actiontext aa))
          )
          (mei::put-buffer  (format nil "(~a)" actiontext ))
        )  
      )  
)lisp";

constexpr std::string_view start_program = R"lisp(
      ;(sd-display-message (format nil "Here we call external prg :~a" actiontext))
        (setf t1 (oli:sd-string-to-octets actiontext :external-format :legacy))
        (setf actiontext (oli:sd-octets-to-string t1 :external-format :system))
      (setf anix (format nil "\"~a\"" actiontext ))
      (sd-sys-background-job anix)
)lisp";

constexpr std::string_view load_from_table = R"lisp(
      ;(sd-display-message (format nil "Here we call a table driven loader :~a" actiontext))
      (setf KW_TABLE_FILE actiontext)
      (sd-call-dialog "kw_ccf_table_dialog")
)lisp";

constexpr std::string_view request_package = R"lisp(
      (setf elib_pkg actiontext)
)lisp";

constexpr std::string_view request_element = R"lisp(
      (setf elib_pkg nil)
      (setf libpartelid actiontext)
)lisp";

// The load types that each source of parts asks for.
constexpr std::string_view from_file = R"lisp(
      (setf mm_loadtype -2)
)lisp";

constexpr std::string_view as_package = R"lisp(
      (setf elib_loadtype 1)
)lisp";

constexpr std::string_view from_workmanager = R"lisp(
      (setf mm_loadtype -1)
      (setf elib_loadtype 3)
)lisp";

constexpr std::string_view by_name = R"lisp(
      (setf mm_loadtype 0)
      (setf elib_loadtype 2)
)lisp";

constexpr std::string_view by_elid = R"lisp(
      (setf mm_loadtype 1)
)lisp";

constexpr std::string_view by_name_type_and_masterdata = R"lisp(
      (setf mm_loadtype 2)
)lisp";

constexpr std::string_view load_part = R"lisp(
      (sd-call-dialog "orv_kw_load_libpart")
)lisp";

constexpr std::string_view load_terminal = R"lisp(
      (sd-call-dialog "orv_jd_elib_load_terminal")
)lisp";

constexpr std::string_view load_with_own_dialog = R"lisp(
      (setf dialogname (format nil "orv_kw_load_libpart_~a" code))
      (if (not (functionp `,(read-from-string dialogname)))
          (sd-display-message (format nil  "Dialog not defined !~%~%~a" dialogname))  
          ; else
          (sd-call-dialog dialogname)
       )
)lisp";

constexpr std::string_view close_menu = R"lisp(
      (if (AND (boundp 'KW_CLOSE_MENU_ALWAYS) KW_CLOSE_MENU_ALWAYS) (sd-hide-dialog-shell its_own_menu))
)lisp";

constexpr std::string_view clause_end = R"lisp(
    )  

)lisp";

constexpr std::string_view tail = R"lisp(

  ) ; case

)
)lisp";

}  // namespace

void make_dispatcher(Source& source, int catalogue_slot) {
    const auto clause = [&](std::string_view test, const char* code, std::initializer_list<std::string_view> steps) {
        // The catalogue's check says which codes reach no clause, from the same lists.
        using Codes = std::span<const std::string_view>;
        const Codes listed = test == plain_code ? Codes{whole_codes} : Codes{extended_codes};
        if (std::ranges::find(listed, code) == listed.end())
            throw std::logic_error{"Unlisted code " + std::string{code}};
        source.write(test, {{"code", code}});
        for (const std::string_view step : steps) source.write(step);
        source.write(clause_end);
    };
    source.write(head);
    clause(plain_code, "S", {open_submenu});
    clause(plain_code, "D", {call_dialog, close_menu});
    clause(plain_code, "F", {call_function, close_menu});
    clause(plain_code, "P", {start_program});
    clause(plain_code, "T", {load_from_table, close_menu});
    if (catalogue_slot == slot::terminals) {
        clause(plain_code, "LOS", {request_package, from_file, load_terminal});
    } else {
        clause(plain_code, "LOS", {request_package, from_file, as_package, load_part});
    }
    clause(extended_code, "LOS", {request_package, as_package, from_file, load_with_own_dialog, close_menu});
    clause(plain_code, "LWM", {request_element, from_workmanager, load_part});
    clause(extended_code, "LWM", {request_element, from_workmanager, load_with_own_dialog});
    clause(plain_code, "LMM", {request_element, by_name, load_part});
    clause(plain_code, "MME", {request_element, by_elid, load_part});
    clause(plain_code, "MMN", {request_element, by_name_type_and_masterdata, load_part});
    clause(extended_code, "LMM", {request_element, by_name, load_with_own_dialog});
    source.write(tail);
}

}  // namespace orv_cv

// What the sanitizers must be told about ECL and the kernel. These are only called in a build that has them.
extern "C" {

// The collector finds its roots on the real stack, and Lisp measures its depth there.
const char* __asan_default_options() {
    return "detect_stack_use_after_return=0";
}

const char* __lsan_default_options() {
    return "print_suppressions=0";
}

const char* __lsan_default_suppressions() {
    return "leak:libTK\nleak:libecl\nleak:libedit\n";
}
}

#include "standin/host.hpp"

#include <array>
#include <string>

#include <dlfcn.h>
#include <malloc.h>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/globals.hpp"
#include "host/module.hpp"

class LAOBJ {
public:
    void* library;
};

namespace standin {

Host::Host(Screen::Sink sink, bool reader_early) : package_reader{reader_early}, screen{std::move(sink)} {
    // A large buffer that is freed goes back to the system at once. By default the threshold rises to the largest
    // buffer freed so far, and the text of each menu file that is loaded then leaves its size in the heap for good.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

Host::~Host() {
    dialogs.drop_all();
    events.raise(oli::Event::terminate);
}

void Host::load_conduva() {
    showing_errors([this] { load_addon(); });
    for (const char* name : std::array{"kw_library_for_cv", "cv_heat_exchanger"}) {
        showing_errors([&] { load_module(name); });
    }
}

void Host::load_addon() {
    host::setq("cv_path", CONDUVA_ADDON_DIR);
    for (const std::string& file : host::directory(CONDUVA_ADDON_DIR, "*.lisp")) host::load(file);
}

void Host::load_module(std::string_view name) {
    const std::string module_name{name};
    const auto failure = [&](const char* reason) {
        return host::Error{"The module " + module_name + " cannot be loaded: " + reason};
    };

    // It is never unloaded: the host keeps its functions.
    LAOBJ module{dlopen((CONDUVA_MODULE_DIR "/" + module_name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!module.library) throw failure(dlerror());
    void* initializer = dlsym(module.library, (module_name + "_initialize").c_str());
    if (!initializer) throw failure("it has no initialiser.");
    try {
        reinterpret_cast<void (*)(char*, int, LAOBJ*)>(initializer)(nullptr, 0, &module);
    } catch (const std::exception& error) {
        throw failure(error.what());
    }
}

}  // namespace standin

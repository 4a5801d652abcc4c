#include "phone/window/sdl_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace phone {

namespace {

// SDL2's name on Linux, stable across its 2.x releases.
constexpr const char *kSdlLibrary = "libSDL2-2.0.so.0";

struct Opened {
    SdlLibrary library;
    bool usable = false;
    std::string why;
};

Opened Open() {
    Opened opened;
    // Never closed: SDL keeps threads and handlers of the libraries it loads until the process
    // ends.
    void *handle = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *error = dlerror();
        opened.why = std::string("cannot load SDL2 (") + (error ? error : kSdlLibrary) + ")";
        return opened;
    }
#define PHONE_SDL_LOOK_UP(name)                                                                    \
    opened.library.name = reinterpret_cast<decltype(&::SDL_##name)>(dlsym(handle, "SDL_" #name));  \
    if (opened.library.name == nullptr) {                                                          \
        opened.why = std::string("cannot load SDL2 (") + kSdlLibrary + " has no SDL_" #name ")";   \
        return opened;                                                                             \
    }
    PHONE_SDL_FUNCTIONS(PHONE_SDL_LOOK_UP)
#undef PHONE_SDL_LOOK_UP
    opened.usable = true;
    return opened;
}

// Opened on the first call, whichever thread makes it.
Opened &State() {
    static Opened opened = Open();
    return opened;
}

} // namespace

const SdlLibrary *OpenSdl(std::string &why) {
    Opened &opened = State();
    if (!opened.usable) {
        why = opened.why;
        return nullptr;
    }
    return &opened.library;
}

const SdlLibrary &Sdl() {
    Opened &opened = State();
    if (!opened.usable)
        std::abort(); // a call into SDL before OpenSdl succeeded: a fault of the phone
    return opened.library;
}

} // namespace phone

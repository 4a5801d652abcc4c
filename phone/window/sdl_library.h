// SDL2, opened when the first window or loudspeaker opens rather than linked: a phone without a
// window never maps it, nor the forty-odd libraries it brings (X11, Wayland, sound servers,
// codecs), whose loading was most of a headless phone's start.
#pragma once

#include <SDL.h>

#include <string>

namespace phone {

// The SDL2 functions the window and the loudspeaker call, each by its name without "SDL_".
#define PHONE_SDL_FUNCTIONS(F)                                                                     \
    F(AudioStreamAvailable)                                                                        \
    F(AudioStreamFlush)                                                                            \
    F(AudioStreamGet)                                                                              \
    F(AudioStreamPut)                                                                              \
    F(CloseAudioDevice)                                                                            \
    F(CreateRGBSurfaceWithFormatFrom)                                                              \
    F(CreateWindow)                                                                                \
    F(Delay)                                                                                       \
    F(DestroyWindow)                                                                               \
    F(FreeAudioStream)                                                                             \
    F(FreeSurface)                                                                                 \
    F(GetError)                                                                                    \
    F(GetTicks64)                                                                                  \
    F(GetWindowSurface)                                                                            \
    F(HideWindow)                                                                                  \
    F(InitSubSystem)                                                                               \
    F(LockAudioDevice)                                                                             \
    F(NewAudioStream)                                                                              \
    F(OpenAudioDevice)                                                                             \
    F(PauseAudioDevice)                                                                            \
    F(PushEvent)                                                                                   \
    F(Quit)                                                                                        \
    F(QuitSubSystem)                                                                               \
    F(RegisterEvents)                                                                              \
    F(SetHint)                                                                                     \
    F(SetSurfaceBlendMode)                                                                         \
    F(StartTextInput)                                                                              \
    F(UnlockAudioDevice)                                                                           \
    F(UpdateWindowSurface)                                                                         \
    F(UpperBlit)                                                                                   \
    F(WaitEvent)                                                                                   \
    F(WaitEventTimeout)

struct SdlLibrary {
#define PHONE_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    PHONE_SDL_FUNCTIONS(PHONE_SDL_MEMBER)
#undef PHONE_SDL_MEMBER
};

// Opens SDL2 on the first call, and answers every later call as it answered the first: the
// library, or null with the reason when it cannot be opened or lacks one of the functions.
const SdlLibrary *OpenSdl(std::string &why);
// SDL2 as OpenSdl opened it; only once that succeeded.
const SdlLibrary &Sdl();

} // namespace phone

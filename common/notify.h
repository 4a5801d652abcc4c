// Telling the user, without a screen, that a download has ended: a short vibration pulse and a
// sound file.
#pragma once

#include "platform/types.h"

namespace pelkan {

// Ends the vibration pulse; the daemon deletes it when it goes.
extern GBSTMR VibraTimer;

// 1 while the phone's media player plays, else 0.
int IsMediaActive();
// Plays the sound file named by a symbolic path, unless a call is in progress, the media player
// plays, the volume is 0 or the file is missing.
void Play_Sound(const char *path);
// Starts a vibration pulse at CFG_VIBRA_POWER that ends by itself after a third of a second.
void StartVibra();
// Switches the vibration off. The pulse's timer callback; may also be called directly.
void StopVibra(GBSTMR *timer = nullptr);

} // namespace pelkan

// Messages the phone sends of its own accord, beyond what the firmware provides. Every process
// receives them (so the phone's tools and a process that acts on every message see them), but no
// program depends on them: a program written against platform/ alone never names them.
#pragma once

// Sent to every process when a GUI comes to the top of the stack; the first data word is its id.
#define MSG_GUI_FOCUSED 0x6411

// Sent to every process each time the idle screen has redrawn itself (once a second while it is
// on top, and when it comes back to the top): whatever a program painted on it is gone, and a
// program that paints on the idle screen after every message paints again.
#define MSG_IDLE_REDRAWN 0x6410

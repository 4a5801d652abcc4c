// Every firmware service a program may call.
#pragma once

#include "apps.h"
#include "files.h"
#include "gui.h"
#include "memory.h"
#include "net.h"
#include "notify.h"
#include "process.h"
#include "screen.h"
#include "text.h"
#include "timers.h"
#include "types.h"

// What a program on the framework includes, in one line: the host (its settings, the process
// thread and its stop points, the window's hooks and its thread's mailbox, timer slots, the
// frame buffer), the input state, the viewport with its fills and discs, sprites and the
// bitmap font. Each header can still be included on its own.
#pragma once
#include "host/close_request.h"
#include "host/frame_buffer.h"
#include "host/host.h"
#include "host/process.h"
#include "host/timers.h"
#include "host/window.h"
#include "host/window_thread.h"
#include "input/input.h"
#include "render/disc.h"
#include "render/fill.h"
#include "render/viewport.h"
#include "sprite/font.h"
#include "sprite/sprite.h"

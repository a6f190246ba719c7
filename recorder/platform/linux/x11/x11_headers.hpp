#pragma once
// The X11 headers the recorder uses, included first and in one place: Xlib defines
// `Status` as a macro, which would rename vantiro::Status in every line after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#undef Status

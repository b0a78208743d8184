// The Win32 headers as the layer uses them: single-byte text, no min/max macros.
#pragma once

#ifdef UNICODE
#error "The framework layer is built for single-byte text; do not define UNICODE."
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#pragma once
// Registers the read-only built-in variables of the operating system: os_type, os_device, os_version,
// os_browser, browser_width, browser_height.
#include <cstdint>

// The two browser sizes kept by the graphics start-up (0 on a desktop).
extern int32_t g_BrowserWidth, g_BrowserHeight;

void InitOSVariables();

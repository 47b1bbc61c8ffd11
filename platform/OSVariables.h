#pragma once
// Registers the read-only built-in variables of the operating system: os_type, os_device, os_version,
// os_browser, browser_width, browser_height (the back buffer's size).

void InitOSVariables();

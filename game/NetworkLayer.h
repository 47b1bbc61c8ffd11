#pragma once
// Tells networking what it needs of the game (net/NetworkHooks.h): the clock, the "-networkdebug" and
// "-wallpaper" switches, the asynchronous event list and the HTTP requests' place in it, the JSON form of script
// values, and the frame loop's desktop-mouse mode of the live-wallpaper link.

void NetworkLayer_Install();

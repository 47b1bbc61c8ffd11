#pragma once
// Test tooling of the player, off unless a test program sets these environment variables before starting it
// (the frames themselves are written by TAVELL_TEST_FRAME, and TAVELL_TEST_DEVICE_LOSS loses the device, both in
// graphics/GR_D3D.cpp):
//   TAVELL_TEST_DRAW="e:x:y,e:x:y"   the draw phase of every frame draws texture page entry e of the TPAG list at
//                                    (x, y) (GR_TPE_Draw), so that a test game shows its pages without sprites
//   TAVELL_TEST_END_WHEN_LOADED=n    the game ends after the first frame from frame n on that finds no texture
//                                    page request pending (and at frame 20,000 in any case)
//   TAVELL_TEST_CLOCK=n              the player runs on a clock of its own in place of the machine's, so that
//                                    what a game reads of its timing does not depend on the machine's speed: it
//                                    starts at the next whole second; each reading on the main thread moves it on
//                                    by n microseconds (at least 1) and each timer wait of the main thread by the
//                                    time asked. Other threads read it without moving it; their waits are real.

// Reads the variables (start-up).
void TestHooks_Init();
// The draw phase's part (after the room is drawn).
void TestHooks_Draw();
// Before the frame ends: the game's end once its pages are loaded.
void TestHooks_FrameEnd();

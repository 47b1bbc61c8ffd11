#pragma once
// The per-frame audio work: the library tick of the main tick, the events it produced, and the sub-tick of the
// active-list update.
#include <vector>

#include "audio/library/ZQAL.h"

// Ticks the library and posts the end-of-playback, queue, group and recording events of the tick, in that order.
void Audio_Tick();
// Guarded sub-tick of the library.
void Audio_SubTick();
// Posts an Audio Playback event for every finished play-queue buffer and takes its use off the buffer.
void Audio_GenerateQueueEvents();
// Starts the loads of groups whose data files were read.
void Audio_GroupLoadPending();
// The entries of an audio group's data file (null for an entry that is 0 or does not fit in the file); false when the
// tag is not "AUDO", the size word is 0 or the entry table does not fit, with the two words for the message.
bool Audio_GroupFileEntries(const uint8_t* data, uint32_t size, std::vector<const uint8_t*>* entries,
                            uint32_t* tag, uint32_t* sizeWord);

#pragma once
// The saved-game record of an instance: its id, flags, object, sprite and image state, motion values, bounding
// box, alarms, path-and-timeline record, layer and variables, as typed values of a binary buffer.
//
//   Instance_Serialise(inst, &buffer);
//   buffer.Seek(0);
//   if (!Instance_Deserialise(inst, &buffer, true)) ...   // truncated or malformed
#include "instances/CInstance.h"

class Buffer;

// Writes the record at the buffer's position (the bounding box is brought up to date first); false when the
// buffer would not take it.
bool Instance_Serialise(CInstance* instance, Buffer* buffer);
// Reads a record into the instance, joining its object type's lists when join is set. False on a truncated or
// malformed record; the fields read before the failure stay stored.
bool Instance_Deserialise(CInstance* instance, Buffer* buffer, bool join);

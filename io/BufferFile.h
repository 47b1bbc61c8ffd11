#pragma once
// A file held whole in a growable buffer: read in one piece when it is opened, worked on in memory, and written
// back in one piece when it is closed (when it was opened for writing).
//
//   BufferFile* f = BufferFile_Open("scores.txt", "a+");   // loads the file when it exists, position at its end
//   BufferFile_WriteText(f, "one\n");                      // stored as "one\r\n"
//   BufferFile_Close(f);                                   // written to the save area
#include <cstdint>

class Buffer;

struct BufferFile {
    Buffer* data;            // grow buffer, alignment 1, owned
    bool textMode;           // the mode text held 't'
    char* writeBackPath;     // the name the file was opened under (the write rule is applied again on close), or null
    int32_t writeFlag;       // 1 when the file is written back on close
};

// Opens the name with the mode letters 'r' read, 'w' write, 'a' append (read, write and move to the end), '+'
// keep for writing, 't' text (a UTF-8 byte-order mark is skipped), in any order. A file to read is looked for
// at the name's read path, then at its write path. Null when reading was asked, nothing was found and writing
// was not asked.
BufferFile* BufferFile_Open(const char* name, const char* mode);
// Writes the used bytes back to the write path when the file was opened for writing and frees the file. True
// only when it was written back.
bool BufferFile_Close(BufferFile* file);
// Appends a text at the position, each LF that no CR precedes stored as CR LF; the number of bytes written.
int32_t BufferFile_WriteText(BufferFile* file, const char* text);

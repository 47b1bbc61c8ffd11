/*
 * Declares the script-callable entry points for creating, filling, transferring, hashing, encoding
 * and querying buffers, next to the one function that registers them. Since the entry points share
 * one signature, a single function-pointer type fits them all.
 */
#pragma once
// The buffer_* built-ins and their registrar ("Buffers.." group). Buffers reach scripts as "buffer" handles
// (a ref of type 0x8000001 holding the table id); a plain number is accepted as an id.
#include <cstdint>

// Forward declarations are enough here, because the prototypes use these types through references
// and pointers alone.
struct RValue;
class CInstance;

void InitBuffersFunctions();

// Keeps the prototypes in step: BUFFER_BUILTIN(F_BufferCreate) expands to void
// F_BufferCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args).
// The return type is void, so a value for the script goes out through result. The macro is
// undefined after the list to keep it from leaking into including code.
#define BUFFER_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
BUFFER_BUILTIN(F_BufferCreate);
BUFFER_BUILTIN(F_BufferDelete);
BUFFER_BUILTIN(F_BufferWrite);
BUFFER_BUILTIN(F_BufferRead);
BUFFER_BUILTIN(F_BufferPoke);
BUFFER_BUILTIN(F_BufferPeek);
BUFFER_BUILTIN(F_BufferSeek);
BUFFER_BUILTIN(F_BufferSave);
BUFFER_BUILTIN(F_BufferSaveExt);
BUFFER_BUILTIN(F_BufferLoad);
BUFFER_BUILTIN(F_BufferLoadExt);
BUFFER_BUILTIN(F_BufferLoadPartial);
BUFFER_BUILTIN(F_BufferSaveAsync);
BUFFER_BUILTIN(F_BufferLoadAsync);
BUFFER_BUILTIN(F_BufferCopy);
BUFFER_BUILTIN(F_BufferCopyStride);
BUFFER_BUILTIN(F_BufferExists);
BUFFER_BUILTIN(F_BufferGetType);
BUFFER_BUILTIN(F_BufferGetAlignment);
BUFFER_BUILTIN(F_BufferFill);
BUFFER_BUILTIN(F_BufferGetSize);
BUFFER_BUILTIN(F_BufferTell);
BUFFER_BUILTIN(F_BufferResize);
BUFFER_BUILTIN(F_BufferMD5);
BUFFER_BUILTIN(F_BufferSHA1);
BUFFER_BUILTIN(F_BufferCRC32);
BUFFER_BUILTIN(F_BufferBase64Encode);
BUFFER_BUILTIN(F_BufferBase64Decode);
BUFFER_BUILTIN(F_BufferBase64DecodeExt);
BUFFER_BUILTIN(F_BufferSizeof);
BUFFER_BUILTIN(F_BufferGetAddress);
BUFFER_BUILTIN(F_BufferGetSurface);
BUFFER_BUILTIN(F_BufferGetSurfaceDepth);
BUFFER_BUILTIN(F_BufferSetSurface);
BUFFER_BUILTIN(F_BufferSetSurfaceDepth);
BUFFER_BUILTIN(F_BufferGetUsedSize);
BUFFER_BUILTIN(F_BufferSetUsedSize);
BUFFER_BUILTIN(F_BufferCreateFromVertexBuffer);
BUFFER_BUILTIN(F_BufferCreateFromVertexBufferExt);
BUFFER_BUILTIN(F_BufferCopyFromVertexBuffer);
BUFFER_BUILTIN(F_BufferCompress);
BUFFER_BUILTIN(F_BufferDecompress);
#undef BUFFER_BUILTIN

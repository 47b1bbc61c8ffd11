#include "platform/ExternalFunctions.h"

// Extension libraries, native window handles and the clipboard are not built yet: each does nothing and gives no result.

void F_ExternalDefine(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ExternalCall(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ExternalFree(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_WindowHandle(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_WindowDevice(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ClipboardHasText(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ClipboardSetText(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_ClipboardGetText(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

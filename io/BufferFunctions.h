#pragma once
// Built-in registrar of the buffer built-ins ("Buffers.." group).

void InitBuffersFunctions();

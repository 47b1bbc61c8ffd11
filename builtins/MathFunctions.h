#pragma once
// Built-in registrar of the "Math.." group.

void InitMathFunctions();

#pragma once
// The collision event pass of the step.

void HandleCollision();

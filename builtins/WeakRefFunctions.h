#pragma once
// Weak references to objects: weak_ref_create, weak_ref_alive and weak_ref_any_alive, registered in the
// "Math.." group.

void WeakRefFunctions_Register();

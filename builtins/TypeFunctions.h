#pragma once
// What a value is: the is_* tests, typeof, instanceof and is_instanceof, registered in the "Math.." group.
// "Exact" tests compare the whole kind word (flag bits above the kind make them fail); the others look at the
// low 24 bits only.

void TypeFunctions_Register();

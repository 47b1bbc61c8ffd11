#include "instances/Instance.h"

// No instances are made yet: there is nothing to delete.
void Instance_DeleteAll() {}

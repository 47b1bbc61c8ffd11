#include "platform/Machine.h"

#include "os/advapi32/Registry.h"

std::string Machine_GetId() {
    std::string id;
    if (!OS_RegGetMachineString("SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", &id))
        return "NOT SUPPORTED";
    return id;
}

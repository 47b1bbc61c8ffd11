#pragma once
// Registry reads of the local machine's keys. The one key the player reads is answered from the system's
// machine identity: HKLM "SOFTWARE\Microsoft\Cryptography" value "MachineGuid" gives /etc/machine-id (or
// /var/lib/dbus/machine-id) in the registry's GUID form, 8-4-4-4-12 lower-case hexadecimal digits.
#include <string>

// The string value of a HKLM key; false when the key or value does not exist or cannot be read.
bool OS_RegGetMachineString(const char* subKey, const char* valueName, std::string* out);

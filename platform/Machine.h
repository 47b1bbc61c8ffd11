#pragma once
// The machine's identity: the registry's machine GUID text.
#include <string>

// The text of HKLM "SOFTWARE\Microsoft\Cryptography" value "MachineGuid"; "NOT SUPPORTED" when the key or value
// cannot be read (every such machine then shares one identity).
std::string Machine_GetId();

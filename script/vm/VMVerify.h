#pragma once
// The check that bytecode reads its value stack as the kinds of slots it wrote (see VMVerify.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when every path from `start` agrees with itself; else *why and *where say what and where.
bool VM_VerifyCode(const uint8_t* code, uint32_t length, uint32_t start, std::string* why, uint32_t* where);
// The same from a catch position (caught): the stack holds the thrown value, and the code may not read below it.
bool VM_VerifyCodeFrom(const uint8_t* code, uint32_t length, uint32_t start, bool caught, std::string* why,
                       uint32_t* where);
// True with *value when the instruction starting at p, and ending at pos, pushes a constant 32-bit integer
// (push.i.e, or push.i with its operand).
bool VM_PushedConstant(const uint8_t* code, uint32_t p, uint32_t pos, int32_t* value);

// The classes of value-stack slots the check tells apart: 4-byte and 8-byte raw slots, string references, full
// values and with frames.
enum VMSlotClass : uint8_t { kVMSlotW4 = 1, kVMSlotW8 = 2, kVMSlotString = 3, kVMSlotValue = 4, kVMSlotWith = 5 };
uint32_t VM_SlotBytes(uint8_t slotClass);

// The stack at one instruction of well-formed code: its slots from the bottom of the code's stack up, how many of
// them (from the bottom) the instruction leaves untouched, and the stack's bytes after it.
struct VMStackShape {
    std::vector<uint8_t> slots;
    size_t kept = 0;
    uint32_t afterBytes = 0;
};
// The stack before the instruction at `at` as the walk from `start` finds it, the catch and finally blocks of the
// try statements it opens included (entered with the try's stack and the thrown value); false when the walk does
// not reach `at` or the paths there disagree.
bool VM_StackShapeAt(const uint8_t* code, uint32_t length, uint32_t start, uint32_t at, VMStackShape* out);

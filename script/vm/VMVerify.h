#pragma once
// The check that bytecode reads its value stack as the kinds of slots it wrote (see VMVerify.cpp).
#include <cstdint>
#include <string>

// True when every path from `start` agrees with itself; else *why and *where say what and where.
bool VM_VerifyCode(const uint8_t* code, uint32_t length, uint32_t start, std::string* why, uint32_t* where);
// The same from a catch position (caught): the stack holds the thrown value, and the code may not read below it.
bool VM_VerifyCodeFrom(const uint8_t* code, uint32_t length, uint32_t start, bool caught, std::string* why,
                       uint32_t* where);
// True with *value when the instruction starting at p, and ending at pos, pushes a constant 32-bit integer
// (push.i.e, or push.i with its operand).
bool VM_PushedConstant(const uint8_t* code, uint32_t p, uint32_t pos, int32_t* value);

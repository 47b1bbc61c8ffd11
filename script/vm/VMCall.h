#pragma once
// Calls of scripts from the interpreter (call records on the value stack, no native recursion), calls from
// native code into callable script values, and the with statement's frames.
#include <cstdint>

#include "script/Function.h"
#include "script/RValue.h"
#include "script/vm/VMFrame.h"

class CInstance;
class ScriptObject;
class ScriptRecord;
struct VMFrame;

// True for a struct holding a method, a script reference, and a number-like value naming an existing built-in
// or script.
bool RValue_IsCallable(const RValue* value);
// Calls any callable value with argc argument pointers; returns result (which the callee writes).
RValue* Method_CallValue(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* callable,
                         RValue** args);

// Enters a script call inside the running frame: argc 16-byte arguments at args (argument 0 lowest), a
// VMCallRecord written below them, the frame switched to the callee. Returns the callee's (empty) stack
// pointer; on a refused call (error while suppressed, no bytecode) the stack pointer with the call's result
// in place of the arguments.
uint8_t* VM_CallScript(ScriptRecord* record, int32_t argc, uint8_t* args, VMFrame* frame, ScriptObject* locals);
// Calls the callee's native function with argc 16-byte arguments at args (a null container pushed around it;
// below its declared count it reads undefined in the rest, as through Function_Call; its name is not read),
// then, unless a thrown value is being delivered, releases the arguments and leaves the result in place of them
// (pushed when there are none). Returns the new stack pointer. Six parameters: all of them travel in registers.
uint8_t* VM_CallNative(const BuiltinFunctionEntry* callee, CInstance* self, CInstance* other, int32_t argc,
                       uint8_t* args, VMFrame* frame);
// Leaves the innermost script call: restores the caller and releases the callee's arguments and Locals.
// Returns the position just above the callee's arguments.
uint8_t* VM_PopCallFrame(uint8_t* sp, VMFrame* frame);
// Ends a script call whose code ran off its end (its result is the number 0); false when none is open.
bool VM_PopRanOffCall(VMFrame* frame, uint8_t** sp);
// Closes every script call still open in the frame (an error or a throw caught elsewhere ends it), releasing
// their arguments and Locals, and frees the tries the frame's code left open.
void VM_UnwindCalls(VMFrame* frame);

// When a script call of the frame outside the innermost one has a try with a catch or finally, ends the calls
// inside it so that its record is the innermost; true when one was found.
bool VM_UnwindToHandler(VMFrame* frame);

// The outer link of a Locals object: the environment struct of the method whose call made it, or null. It
// is kept in the object's recycle back link, which a live object does not otherwise use.
ScriptObject* Locals_Outer(const ScriptObject* locals);
void Locals_SetOuter(ScriptObject* locals, ScriptObject* environment);
// The argument k of an enclosing function that argument scope -13 names at depth >= 1: from the frame's
// Locals the outer link is followed `depth` times; slot 0 of the object reached holds an object whose slot 1
// holds the argument holder (an array, or an object's slots); its slot k. Null when a link is missing.
RValue* VM_EnclosingArgument(VMFrame* frame, int32_t k, int32_t depth);

// (Both hidden: the push handlers before a call compare a handler with their addresses, which a hidden function
// gives as an immediate offset rather than a load.)
// push.i K; conv.i.v; push.l.v L; callv.v n in one handler when the local names a script by number.
__attribute__((visibility("hidden"))) uint8_t* VM_CallLocalValue(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                                 VMFrame* frame);
// The same for a local at slot 0 to 3 of the code's own layout (the running facts' layout): where the frame views
// that layout the local is read at its slot's offset after one compare, else VM_CallLocalValue runs.
constexpr int32_t kVMCallLocalValueSlots = 4;
__attribute__((visibility("hidden"))) uint8_t* VM_CallLocalValueSlot0(uint32_t word, uint8_t* sp,
                                                                      const uint8_t* operand, VMFrame* frame);
__attribute__((visibility("hidden"))) uint8_t* VM_CallLocalValueSlot1(uint32_t word, uint8_t* sp,
                                                                      const uint8_t* operand, VMFrame* frame);
__attribute__((visibility("hidden"))) uint8_t* VM_CallLocalValueSlot2(uint32_t word, uint8_t* sp,
                                                                      const uint8_t* operand, VMFrame* frame);
__attribute__((visibility("hidden"))) uint8_t* VM_CallLocalValueSlot3(uint32_t word, uint8_t* sp,
                                                                      const uint8_t* operand, VMFrame* frame);
// push.l.v F (or push.v local.F); callv.v n in one handler when the local names a script by number or by
// reference and the self value below it is one that callv takes as it is (a number, or a struct for a reference):
// the callable is never pushed.
__attribute__((visibility("hidden"))) uint8_t* VM_CallLocalCallable(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                                    VMFrame* frame);

// A handler for the argument read, or the run of instructions around a call or return, that starts at pos;
// null when none applies (the predecoder then picks another). layout: the bytecode's slot layout (null when none),
// in which a handler of a local may take the local's slot as found there.
VMHandler VM_CallFusedHandler(const uint8_t* code, uint32_t length, uint32_t pos, const LocalsLayout* layout);
// The handler of a run of pushes before a call that starts at pos (locals, arguments, whole constants made values),
// or null; the predecoder asks when no other fused form starts there.
VMHandler VM_ArgumentRunHandler(const uint8_t* code, uint32_t length, uint32_t pos);
// Forgets what argument runs found of their code (its arrays are freed, or its words change).
void VM_ForgetArgumentRunPlans();

// Permit counter of constructor code: raised by "new" around the constructor's call.
extern int32_t g_VMNewDepth;

/*
 * Implements the script's string builtins and enters them under their script names. A typical
 * function reads its arguments as text views, has the String_ helpers turn character positions
 * into byte ranges, and writes the result either as a slice of the view or through a StringBuffer
 * finished into the result. Splitting first gathers byte ranges and then stores them as an array;
 * joining first measures the texts and then fills one string of exact size.
 * StringFunctions_Register ties it together and has to run before scripts can call these functions
 * by name.
 */
#include "builtins/StringFunctions.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "script/BuiltinAdd.h"
#include "builtins/String.h"
#include "core/UTF8.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptCallback.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"
#include "script/vm/VMRegister.h"

namespace {

// begin and end are byte offsets, not character positions, and need begin <= end <= t.bytes: the
// difference is unsigned and would wrap if they were swapped.
void SetSlice(RValue& result, TextView t, size_t begin, size_t end) {
    RValue_SetStringN(&result, t.text + begin, uint32_t(end - begin));
}

void SetEmpty(RValue& result) {
    RValue_SetStringN(&result, "", 0);
}

// The view is a pointer with a byte count, so the argument behind it has to stay in place for as
// long as the view is used.
TextView Text(RValue* args, int32_t i) {
    return String_ArgText(args, i);
}
// A text that positions are taken in.
TextView Indexed(RValue* args, int32_t i) {
    return String_ArgTextIndexed(args, i);
}

// ---- characters ----

void F_Chr(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Four bytes hold the longest UTF-8 sequence. Code 0 is not encoded at all and gives the empty
    // text, so bytes stays unread in that case.
    char bytes[4];
    const uint32_t c = uint32_t(Arg_GetInt32(args, 0));
    RValue_SetStringN(&result, bytes, c == 0 ? 0 : uint32_t(UTF8_Encode(bytes, c)));
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Only the low eight bits count: 321 gives byte 65, "A", while 256 gives byte 0 and therefore
    // the empty text. A value from 128 to 255 makes a single raw byte, not the UTF-8 form of that
    // code.
    const char byte = char(Arg_GetInt32(args, 0) & 0xFF);
    RValue_SetStringN(&result, &byte, byte == 0 ? 0 : 1);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Only the pointer goes to the decoder, so an empty text is decoded from its terminating 0.
    result = RValue_Real(double(UTF8_Decode(Text(args, 0).text)));
}

void F_StringLength(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(double(String_Length(Text(args, 0))));
}

// The register form's string_length of a string value.
double StringLengthOf(RValue* value) {
    return double(String_Length(Text(value, 0)));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Counts bytes where string_length counts characters: "é" in UTF-8 is 2 here.
    result = RValue_Real(double(Text(args, 0).bytes));
}

// ---- searches ----

void F_StringPos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The searches take the sought text first and the text to search second, the reverse of
    // string_copy and the other character functions. Only the searched text is read with Indexed,
    // because the positions refer to it.
    const TextView sub = Text(args, 0), t = Indexed(args, 1);
    result = RValue_Real(String_Pos(sub, t));
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView sub = Text(args, 0), t = Indexed(args, 1);
    // The third argument is handed on as the script gave it; how the start position is treated is
    // up to String_PosExt.
    result = RValue_Real(String_PosExt(sub, t, Arg_GetInt32(args, 2)));
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView sub = Text(args, 0), t = Indexed(args, 1);
    result = RValue_Real(String_LastPos(sub, t));
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView sub = Text(args, 0), t = Indexed(args, 1);
    result = RValue_Real(String_LastPosExt(sub, t, Arg_GetInt32(args, 2)));
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView sub = Text(args, 0), t = Indexed(args, 1);
    result = RValue_Real(String_Count(sub, t));
}

// ---- character access ----

void F_StringCopy(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Indexed(args, 0);
    const int32_t index = Arg_GetInt32(args, 1), count = Arg_GetInt32(args, 2);
    size_t begin, end;
    // begin and end start out uninitialised and are used only when String_CharRange returns true;
    // otherwise the result is the empty text.
    if (String_CharRange(t, index, count, &begin, &end))
        SetSlice(result, t, begin, end);
    else
        SetEmpty(result);
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Indexed(args, 0);
    size_t begin, end;
    // The same range lookup as string_copy with a count of 1, so the slice covers all bytes of the
    // one character.
    if (String_CharRange(t, Arg_GetInt32(args, 1), 1, &begin, &end))
        SetSlice(result, t, begin, end);
    else
        SetEmpty(result);
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Indexed(args, 0);
    size_t begin, end;
    // A count of 0 is enough, since only begin is needed: the character is decoded from there.
    // When the position is not reached the result is -1, which keeps it apart from a code of 0.
    const bool reached = String_CharRange(t, Arg_GetInt32(args, 1), 0, &begin, &end);
    result = RValue_Real(reached ? double(UTF8_Decode(t.text + begin)) : -1.0);
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Text(args, 0);
    // Positions are 1-based and are clamped rather than refused: in "abc", 0 gives the byte of "a"
    // and 9 that of "c". The subtraction is done in 64 bits so that the lowest int32 does not
    // overflow. The lower clamp comes first, so that an empty text ends up at -1 below.
    int64_t i = std::max<int64_t>(int64_t(Arg_GetInt32(args, 1)) - 1, 0);
    if (i >= t.bytes)
        i = int64_t(t.bytes) - 1;
    // The empty text has no byte: its terminating 0 is given.
    result = RValue_Real(i < 0 ? 0.0 : double(static_cast<unsigned char>(t.text[i])));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Text(args, 0);
    // Unlike string_byte_at, a position outside the text is not clamped but raises an error.
    const int64_t i = int64_t(Arg_GetInt32(args, 1)) - 1;
    // The value wraps into one byte: -1 becomes 255, and 256 becomes 0, which then also ends the
    // text below.
    const int32_t byte = Arg_GetInt32(args, 2) & 0xFF;
    if (i < 0 || i >= t.bytes) {
        // With errors suppressed the call goes on and gives the text unchanged.
        Error_Raise("string_set_byte_at : index beyond end of string");
        RValue_SetStringN(&result, t.text, t.bytes);
        return;
    }
    // The text goes into the result first and the byte is changed there, so the edit is written
    // through result.str and not through the argument's view.
    RValue_SetStringN(&result, t.text, t.bytes);
    char* text = const_cast<char*>(result.str->text);
    text[i] = char(byte);
    // A zero byte ends the text at that point, so the length has to follow: "abc" with position 2
    // and byte 0 becomes "a" with length 1.
    if (byte == 0)
        result.str->length = int32_t(i);
}

// ---- editing ----

void F_StringDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Indexed(args, 0);
    size_t begin, end;
    // The helper fills in a byte range on every call, with no failure value to test. It needs
    // begin <= end <= t.bytes, as both the buffer size and the tail length are computed by
    // subtraction.
    String_DeleteRange(t, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &begin, &end);
    StringBuffer out(t.bytes - uint32_t(end - begin));
    out.Append(t.text, begin);
    out.Append(t.text + end, t.bytes - end);
    out.Finish(&result);
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView sub = Text(args, 0), t = Indexed(args, 1);
    // The position is 1-based and names the character that the new text goes in front of; 0 and
    // negative positions count as 1. Inserting "x" into "abc" at 2 gives skip 1, byte offset 1 and
    // the result "axbc".
    const int64_t skip = std::max<int64_t>(int64_t(Arg_GetInt32(args, 2)) - 1, 0);
    // Turns the number of characters to skip into a byte offset, so that the cut falls between
    // characters. The tail length below relies on the offset not passing t.bytes.
    const size_t at = String_Advance(t, 0, uint32_t(skip), nullptr);
    StringBuffer out;
    // The sum is made in 64 bits because two 32-bit lengths can exceed 32 bits together. If the
    // room is refused nothing is appended, but the buffer is still finished.
    if (out.Reserve(uint64_t(t.bytes) + sub.bytes)) {
        out.Append(t.text, at);
        out.Append(sub);
        out.Append(t.text + at, t.bytes - at);
    }
    out.Finish(&result);
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    StringBuffer out;
    String_Lower(Text(args, 0), &out);
    out.Finish(&result);
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    StringBuffer out;
    String_Upper(Text(args, 0), &out);
    out.Finish(&result);
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Text(args, 0);
    const int32_t count = Arg_GetInt32(args, 1);
    // Returning here for an empty text also keeps the copy loop below from running without
    // progress, as it starts from done = t.bytes.
    if (count <= 0 || t.bytes == 0) {
        SetEmpty(result);
        return;
    }
    // A positive int32 times a 32-bit length fits in 64 bits, so the product is exact when it is
    // compared with the limit. The narrowing to uint32_t further down depends on that check.
    const uint64_t total = uint64_t(count) * t.bytes;
    if (total > String_MaxLength) {
        String_RefuseLength(total + 1);
        return;
    }
    StringBuffer out{uint32_t(total)};
    if (out.Failed())
        return;
    char* at = out.Extend(uint32_t(total));
    // Doubling copies: the text once, then what is written so far again until the total is reached.
    std::memcpy(at, t.text, t.bytes);
    for (uint64_t done = t.bytes; done < total;) {
        // n is at most done, so the source at the front and the target behind it never overlap,
        // which memcpy requires. With 2 bytes repeated 5 times, done goes 2, 4, 8, 10; the last
        // step copies just the 2 bytes that are left.
        const uint64_t n = std::min(done, total - done);
        std::memcpy(at + done, at, n);
        done += n;
    }
    out.Finish(&result);
}

// Shared body of string_letters, string_digits and string_lettersdigits; Keep decides on ASCII
// bytes alone. The result can't be longer than the input, so a buffer of t.bytes is enough. For
// example, "a1é2" with IsDigit gives "12".
template <bool (*Keep)(unsigned char)> void KeepBytes(RValue& result, RValue* args) {
    const TextView t = Text(args, 0);
    StringBuffer out(t.bytes);
    if (out.Failed())
        return;
    // Only single-byte characters can pass; any other character is stepped over whole, the bytes its first byte
    // takes with it included (an ASCII byte among them belongs to that character).
    for (uint32_t i = 0; i < t.bytes;) {
        const unsigned char c = static_cast<unsigned char>(t.text[i]);
        if (c >= 0x80) {
            i += uint32_t(UTF8_CharLength(t.text + i));
            continue;
        }
        if (Keep(c))
            out.Push(char(c));
        ++i;
    }
    out.Finish(&result);
}

bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsLetterOrDigit(unsigned char c) {
    return IsLetter(c) || IsDigit(c);
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    KeepBytes<IsLetter>(result, args);
}
void F_StringDigits(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    KeepBytes<IsDigit>(result, args);
}
void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    KeepBytes<IsLetterOrDigit>(result, args);
}

template <bool All> void Replace(RValue& result, RValue* args) {
    const TextView t = Text(args, 0), sub = Text(args, 1), replacement = Text(args, 2);
    StringBuffer out;
    // The result is written only when String_Replace returns true; otherwise it keeps the value it
    // had on entry.
    if (String_Replace(t, sub, replacement, All, &out))
        out.Finish(&result);
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Replace<false>(result, args);
}
void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Replace<true>(result, args);
}

// Turns each "#" into a carriage return and line feed, unless a backslash stands directly before
// it: "a#b" becomes a, CR, LF, b, while "a\#b" becomes "a#b".
void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Text(args, 0);
    // The input length is only a starting size: every unescaped "#" makes the result one byte
    // longer, so the buffer may have to grow, and the loop stops once that has failed.
    StringBuffer out(t.bytes);
    bool escaped = false;
    for (uint32_t i = 0; i < t.bytes && !out.Failed(); ++i) {
        const char c = t.text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A character of several bytes is copied whole: a "#" or a backslash that its first byte takes with
            // it is part of it.
            const uint32_t n = uint32_t(UTF8_CharLength(t.text + i));
            out.Append(t.text + i, n);
            // One less than the character's length, since the loop's own ++i adds the last step.
            i += n - 1;
            escaped = false;
            continue;
        }
        if (c == '#') {
            if (escaped) {
                // escaped means that the last byte written is a backslash, so Pop takes away
                // exactly that one and the "#" replaces it.
                out.Pop();
                out.Push('#');
            } else {
                out.Push('\r');
                out.Push('\n');
            }
            escaped = false;
        } else {
            out.Push(c);
            // A backslash does not escape another one: after two in a row escaped is still true,
            // so a "#" behind them removes the second and leaves the first.
            escaped = c == '\\';
        }
    }
    out.Finish(&result);
}

// ---- trimming ----

enum TrimSide { kTrimStart = 1, kTrimEnd = 2, kTrimBoth = 3 };

// Common body of the three trims. Side is a bit set, so kTrimBoth (3) passes both tests while the
// others pass one. With one argument white space is trimmed, with two the strings of the given
// array. Nothing is stored before both ends are known, so every error path leaves the result as it
// was.
template <int Side>
void Trim(RValue& result, int32_t argc, RValue* args, const char* countMessage, const char* elementMessage) {
    if (argc != 1 && argc != 2) {
        Error_Raise("%s", countMessage);
        return;
    }
    // Read only after the count check, since args[0] need not exist when argc is 0.
    const TextView t = Indexed(args, 0);
    size_t begin = 0, end = t.bytes;
    if (argc == 1) {
        if (Side & kTrimStart)
            begin = String_TrimStartWhite(t);
        // The end is trimmed after the start and is given begin as its lower bound, so a text made
        // up of nothing but trimmed characters yields an empty slice rather than end < begin.
        if (Side & kTrimEnd)
            end = String_TrimEndWhite(t, begin);
    } else {
        if (RValue_GetKind(&args[1]) != RVK_Array) {
            Error_Raise("%s :: argument %d is not an array", Function_CurrentName(), 1);
            return;
        }
        const ScriptArray* set = args[1].arr;
        if (Side & kTrimStart) {
            // A negative offset is the helper's sign for a bad array element; it must be tested
            // before the conversion to size_t, which would make it a huge position.
            const int64_t at = String_TrimStartSet(t, set, t.bytes);
            if (at < 0) {
                Error_Raise("%s", elementMessage);
                return;
            }
            begin = size_t(at);
        }
        if (Side & kTrimEnd) {
            const int64_t at = String_TrimEndSet(t, set, begin);
            if (at < 0) {
                Error_Raise("%s", elementMessage);
                return;
            }
            end = size_t(at);
        }
    }
    SetSlice(result, t, begin, end);
}

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Trim<kTrimStart>(result, argc, args, "string_trim_start:: function expects either 1 or 2 arguments",
                     "string_trim_start :: argument1 should be an array of strings");
}

void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Trim<kTrimEnd>(result, argc, args, "string_trim_end :: function expects either 1 or 2 arguments",
                   "string_trim_end :: argument1 should be an array of strings");
}

void F_StringTrim(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Trim<kTrimBoth>(result, argc, args, "string_trim :: function expects either 1 or 2 arguments",
                    "string_trim :: argument1 should be an array of strings");
}

// ---- tests ----

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Text(args, 0), prefix = Text(args, 1);
    // Compares raw bytes, so case matters. The length test has to come first, as it keeps memcmp
    // inside the text; an empty prefix matches any text.
    result = RValue_Bool(t.bytes >= prefix.bytes && std::memcmp(t.text, prefix.text, prefix.bytes) == 0);
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const TextView t = Text(args, 0), suffix = Text(args, 1);
    // The length test also guards the pointer arithmetic: with a longer suffix, t.bytes -
    // suffix.bytes would lie before the start of the text.
    result = RValue_Bool(t.bytes >= suffix.bytes &&
                         std::memcmp(t.text + t.bytes - suffix.bytes, suffix.text, suffix.bytes) == 0);
}

// ---- splitting ----

struct Part {
    size_t begin, end;
};

// result becomes an array of the parts of t, stored from the last to the first so that it grows once.
void StoreParts(RValue& result, TextView t, const std::vector<Part>& parts) {
    // The parts are only offsets into t, so t has to stay valid until the last one is stored. An
    // empty list gives an array of length 0.
    ScriptArray* array = ScriptArray_CreateLength(int32_t(parts.size()));
    RValue_SetArray(&result, array);
    for (size_t i = parts.size(); i-- > 0;)
        RValue_SetStringN(&array->items[i], t.text + parts[i].begin, uint32_t(parts[i].end - parts[i].begin));
}

// result becomes a one-element array holding the value as it was passed.
void StoreWhole(RValue& result, const RValue* value) {
    ScriptArray* array = ScriptArray_CreateLength(1);
    RValue_SetArray(&result, array);
    GCContainerScope container(array->owner);
    // The value is assigned without conversion, so splitting the number 5 with an empty delimiter
    // gives an array that holds the number 5, not the text "5".
    RValue_Assign(&array->items[0], value);
}

// The limit stays a real number because the split loops compare their counter with it as given:
// 1.5 allows two splits, as 0 and 1 are below it and 2 is not.
struct SplitOptions {
    bool removeEmpty = false;
    double maximum = 2147483647.0;
    bool maximumGiven = false;
};

// Both split functions take these options at argument indexes 2 and 3, behind the text and the
// delimiter or delimiter array. Options not passed keep their defaults.
SplitOptions ReadSplitOptions(int32_t argc, RValue* args) {
    SplitOptions o;
    if (argc > 2)
        o.removeEmpty = Arg_GetBool(args, 2);
    if (argc > 3) {
        o.maximum = Arg_GetReal(args, 3);
        o.maximumGiven = true;
    }
    return o;
}

void AddPart(std::vector<Part>& parts, size_t begin, size_t end, bool removeEmpty) {
    if (end > begin || !removeEmpty)
        parts.push_back({begin, end});
}

void F_StringSplit(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // A call without arguments (bytecode need not pass any) splits undefined.
    RValue missing = RValue_Undefined();
    if (argc < 1)
        args = &missing;
    const TextView t = Text(args, 0);
    const TextView delimiter = argc > 1 ? Text(args, 1) : TextView{"", 0};
    const SplitOptions o = ReadSplitOptions(argc, args);
    // Written as !(maximum > 0) so that NaN is caught along with zero and negative limits. An
    // empty delimiter has to leave here too, since the loop below would not move past it.
    if ((o.maximumGiven && !(o.maximum > 0)) || delimiter.bytes == 0) {
        StoreWhole(result, &args[0]);
        return;
    }
    std::vector<Part> parts;
    size_t partStart = 0;
    double splits = 0;
    while (splits < o.maximum) {
        const size_t at = String_FindAtStart(t, delimiter, partStart);
        if (at == kTextNone)
            break;
        // The split counts against the maximum even when its part is dropped as empty: ",a,b" with
        // removeEmpty and a maximum of 1 gives just "a,b".
        AddPart(parts, partStart, at, o.removeEmpty);
        partStart = at + delimiter.bytes;
        ++splits;
    }
    // Whatever follows the last split is the final part, including delimiters beyond the maximum:
    // "a,b,c" with a maximum of 1 gives "a" and "b,c". A text ending in a delimiter gives an empty
    // last part unless those are removed.
    AddPart(parts, partStart, t.bytes, o.removeEmpty);
    StoreParts(result, t, parts);
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue missing = RValue_Undefined();
    if (argc < 1)
        args = &missing;
    const TextView t = Text(args, 0);
    // Set before the second argument is checked, so that a call which goes on after the error
    // still has an empty array as its result.
    RValue_SetArray(&result, ScriptArray_Create());
    if (argc < 2 || RValue_GetKind(&args[1]) != RVK_Array) {
        Error_Raise("string_split_ext :: argument 1 is not an array");
        return;
    }
    const SplitOptions o = ReadSplitOptions(argc, args);
    if (o.maximumGiven && !(o.maximum > 0)) {
        StoreWhole(result, &args[0]);
        return;
    }
    std::vector<TextView> delimiters;
    // Declared outside the block below because the delimiter views point into the held values and
    // are used until the end of the scan.
    StringHeldRange held;
    if (ScriptArray* array = args[1].arr) {
        int64_t first = 0;
        int32_t step = 1;
        const int32_t n = array->length;
        RValue* items = held.Hold(array, &first, n, &step);
        for (int32_t i = 0; i < n; ++i) {
            const TextView d = String_ArgText(items, int32_t(first) + i);
            // Empty delimiters are left out: they would match at every position without moving p.
            // If none remain, the scan stops at once and the text becomes a single part.
            if (d.bytes > 0)
                delimiters.push_back(d);
        }
    }
    std::vector<Part> parts;
    size_t partStart = 0, p = 0;
    double splits = 0;
    // Walks the text one character at a time and tries the delimiters in array order, so the first
    // match wins and not the longest: with "a" before "ab", the text "xaby" splits into "x" and
    // "by".
    while (splits < o.maximum) {
        bool fits = false;
        const TextView* taken = nullptr;
        for (const TextView& d : delimiters) {
            if (d.bytes > t.bytes - p)
                continue;
            // Set as soon as one delimiter is short enough for the remaining text, whether it
            // matches or not. When none is, no later position can match either, and this is what
            // ends the loop at the end of the text.
            fits = true;
            if (std::memcmp(t.text + p, d.text, d.bytes) == 0) {
                taken = &d;
                break;
            }
        }
        if (!fits)
            break;
        if (!taken) {
            p += size_t(UTF8_CharLength(t.text + p));
            continue;
        }
        AddPart(parts, partStart, p, o.removeEmpty);
        p = partStart = p + taken->bytes;
        ++splits;
    }
    AddPart(parts, partStart, t.bytes, o.removeEmpty);
    StoreParts(result, t, parts);
}

// ---- joining ----

// result becomes the texts of values [first, first + count * step) (step +1 or -1) with the delimiter between
// each two, made at its exact length in a new string; false (result as it was) when that is refused. Each text
// is read once (a text form may run script code); only its pointer and length are kept.
bool JoinValues(RValue& result, RValue* values, int64_t first, int64_t count, int32_t step, TextView delimiter) {
    struct Piece {
        const char* text;
        uint32_t bytes;
    };
    constexpr int64_t kInline = 8; // joins of a few values keep their texts on the stack
    Piece inlinePieces[kInline];
    std::vector<Piece> heapPieces;
    Piece* pieces = inlinePieces;
    if (count > kInline) {
        heapPieces.resize(size_t(count));
        pieces = heapPieces.data();
    }
    // Starts with the room for the delimiters, one fewer than the values. The sum is kept in 64
    // bits so that it can't wrap before it is compared with the limit.
    uint64_t total = count > 1 ? uint64_t(count - 1) * delimiter.bytes : 0;
    for (int64_t k = 0; k < count; ++k) {
        // With step -1 the values are taken backwards: first 3 and count 2 read index 3, then 2.
        // The texts must stay in place until the second loop has copied them.
        const TextView t = String_ArgText(values, int32_t(first + k * step));
        pieces[k].text = t.text;
        pieces[k].bytes = t.bytes;
        total += t.bytes;
    }
    if (total > String_MaxLength) {
        String_RefuseLength(total + 1);
        return false;
    }
    ScriptString* s = ScriptString_New(uint32_t(total));
    if (!s)
        return false;
    char* at = const_cast<char*>(s->text);
    for (int64_t k = 0; k < count; ++k) {
        if (k > 0) {
            std::memcpy(at, delimiter.text, delimiter.bytes);
            at += delimiter.bytes;
        }
        std::memcpy(at, pieces[k].text, pieces[k].bytes);
        at += pieces[k].bytes;
    }
    // The old value is released only now, after every failing path has returned and all texts have
    // been copied. The result then takes over s directly, without a further copy.
    RValue_Free(&result);
    result.str = s;
    result.flags = 0;
    result.kind = RVK_String;
    return true;
}

void F_StringJoin(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Argument 0 is the delimiter, so the values start at index 1 and number argc - 1. A delimiter
    // alone gives the empty text.
    if (argc >= 2)
        JoinValues(result, args, 1, argc - 1, 1, Text(args, 0));
    else
        SetEmpty(result);
}

// The array argument and the selected range of the _ext forms; false when the argument is no array (raised).
bool ArrayRange(int32_t argc, RValue* args, int32_t at, const char* message, ScriptArray** array, int64_t* first,
                int64_t* count, int32_t* step) {
    // Callers must make sure that argc is greater than at, since this argument is read without a
    // check of its own.
    if (RValue_GetKind(&args[at]) != RVK_Array) {
        Error_Raise("%s", message);
        return false;
    }
    *array = args[at].arr;
    // Reading the offset or the length may run script code (a struct's valueOf) that resizes the array: its
    // length is read after them.
    const double offset = argc > at + 1 ? Arg_GetReal(args, at + 1) : 0.0;
    const bool lengthGiven = argc > at + 2;
    const double length = lengthGiven ? Arg_GetReal(args, at + 2) : 0.0;
    // A null array pointer counts as an array of length 0.
    const int64_t n = *array ? (*array)->length : 0;
    // An empty selection is not an error: count becomes 0, the function still returns true, and
    // the callers then give the empty text.
    if (!String_SelectRange(n, offset, lengthGiven ? length : double(n), first, count, step))
        *count = 0;
    return true;
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Too few arguments quietly give the empty text here, whereas string_concat_ext raises an
    // error.
    if (argc < 2) {
        SetEmpty(result);
        return;
    }
    const TextView delimiter = Text(args, 0);
    ScriptArray* array;
    int64_t first = 0, count = 0;
    int32_t step = 1;
    if (!ArrayRange(argc, args, 1, "string_join_ext :: argument 1 is not an array", &array, &first, &count, &step))
        return;
    // Keeps the elements until the join is done: making the text form of one element may run
    // script code that changes the array.
    StringHeldRange held;
    if (count > 0)
        JoinValues(result, held.Hold(array, &first, count, &step), first, count, step, delimiter);
    else
        SetEmpty(result);
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    JoinValues(result, args, 0, argc, 1, TextView{"", 0});
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("string_concat_ext :: argument 0 is not an array");
        return;
    }
    ScriptArray* array;
    int64_t first = 0, count = 0;
    int32_t step = 1;
    if (!ArrayRange(argc, args, 0, "string_concat_ext :: argument 0 is not an array", &array, &first, &count, &step))
        return;
    StringHeldRange held;
    if (count > 0)
        JoinValues(result, held.Hold(array, &first, count, &step), first, count, step, TextView{"", 0});
    else
        SetEmpty(result);
}

// ---- iteration ----

void F_StringForeach(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc < 2) {
        Error_Raise("%s :: argument %d is neither a method or a function", Function_CurrentName(), 1);
        return;
    }
    // The text walked is the one read now: a reference keeps it while the calls run.
    HeldValue held(&args[0]);
    const TextView t = Text(&held.v, 0);
    // The function is looked up with the caller's self and other, the same pair that the callback
    // is later built with.
    RValue* function = Arg_GetMethod(args, 1, self, other);
    if (!function || t.bytes == 0)
        return;
    // Held like the text, since a call may drop the script's own reference to the function while
    // the walk still needs it.
    HeldValue callee(function);
    // Byte offsets of every character start, and the end.
    std::vector<uint32_t> starts;
    // A character takes at least one byte, so there are at most t.bytes starts, plus the entry for
    // the end.
    starts.reserve(t.bytes + 1);
    for (uint32_t p = 0; p < t.bytes; p += uint32_t(UTF8_CharLength(t.text + p)))
        starts.push_back(p);
    const int64_t n = int64_t(starts.size());
    // Pushed after n is taken, so the end is not counted as a character but lets starts[i + 1]
    // work for the last one. "aé" has the starts 0 and 1 and the end 3, so n is 2 and the slices
    // are 1 and 2 bytes long.
    starts.push_back(t.bytes);
    double position = argc > 2 ? Arg_GetReal(args, 2) : 1.0;
    const double length = argc > 3 ? Arg_GetReal(args, 3) : double(n);
    // Turns a 1-based position into a 0-based offset. Zero and negative values go to
    // String_SelectRange unchanged, so 0 and 1 both mean the first character.
    if (position > 0)
        position -= 1;
    int64_t first, count;
    int32_t step;
    if (!String_SelectRange(n, position, length, &first, &count, &step))
        return;
    ScriptCallback callback(reinterpret_cast<ScriptObject*>(self), reinterpret_cast<ScriptObject*>(other), &callee.v);
    for (int64_t k = 0; k < count; ++k) {
        const int64_t i = first + k * step;
        // The second argument is the character's 1-based place in the whole text, not the number
        // of the call: a backward walk over three characters passes 3, 2, 1.
        RValue callArgs[2] = {RValue_Undefined(), RValue_Real(double(i + 1))};
        RValue_SetStringN(&callArgs[0], t.text + starts[i], starts[i + 1] - starts[i]);
        // Both holders live inside the loop body, so the character and the returned value last for
        // one step and do not pile up over a long text.
        HeldValue character;
        character.v = callArgs[0];
        HeldValue returned;
        callback.Call(&returned.v, 2, callArgs);
        // An exception from the function ends the walk: no character after it is handed on.
        if (g_ExceptionPending)
            return;
    }
}

} // namespace

// The functions added with Builtin_Add ignore argc and read their arguments unchecked, so the
// template number has to cover the highest index each one uses. Those added with Function_Add look
// at argc themselves.
void StringFunctions_Register() {
    Builtin_Add<F_Chr, 1>("chr");
    Builtin_Add<F_AnsiChar, 1>("ansi_char");
    Builtin_Add<F_Ord, 1>("ord");
    Builtin_Add<F_StringLength, 1>("string_length");
    // string_length is also given to the VM through g_VMLengthBuiltins, once in the usual call
    // form and once as a plain function from value to double. Both count through String_Length, so
    // a change to one has to be made to the other as well.
    g_VMLengthBuiltins.stringLength = Builtin_Padded<F_StringLength, 1>;
    g_VMLengthBuiltins.stringCount = StringLengthOf;
    Builtin_Add<F_StringByteLength, 1>("string_byte_length");
    Builtin_Add<F_StringPos, 2>("string_pos");
    Builtin_Add<F_StringPosExt, 3>("string_pos_ext");
    Builtin_Add<F_StringLastPos, 2>("string_last_pos");
    Builtin_Add<F_StringLastPosExt, 3>("string_last_pos_ext");
    Builtin_Add<F_StringCopy, 3>("string_copy");
    Builtin_Add<F_StringCharAt, 2>("string_char_at");
    Builtin_Add<F_StringOrdAt, 2>("string_ord_at");
    Builtin_Add<F_StringByteAt, 2>("string_byte_at");
    Builtin_Add<F_StringSetByteAt, 3>("string_set_byte_at");
    Builtin_Add<F_StringDelete, 3>("string_delete");
    Builtin_Add<F_StringInsert, 3>("string_insert");
    Builtin_Add<F_StringLower, 1>("string_lower");
    Builtin_Add<F_StringUpper, 1>("string_upper");
    Builtin_Add<F_StringRepeat, 2>("string_repeat");
    Builtin_Add<F_StringLetters, 1>("string_letters");
    Builtin_Add<F_StringDigits, 1>("string_digits");
    Builtin_Add<F_StringLettersDigits, 1>("string_lettersdigits");
    Builtin_Add<F_StringReplace, 3>("string_replace");
    Builtin_Add<F_StringReplaceAll, 3>("string_replace_all");
    Builtin_Add<F_StringCount, 2>("string_count");
    Builtin_Add<F_StringHashToNewline, 1>("string_hash_to_newline");
    // The trims take one or two arguments and check the count themselves.
    Function_Add("string_trim_start", F_StringTrimStart, 1);
    Function_Add("string_trim_end", F_StringTrimEnd, 1);
    Function_Add("string_trim", F_StringTrim, 1);
    Builtin_Add<F_StringStartsWith, 2>("string_starts_with");
    Builtin_Add<F_StringEndsWith, 2>("string_ends_with");
    // Added with -1 in place of a count, as each of these functions handles a varying argc in its
    // own body.
    Function_Add("string_split", F_StringSplit, -1);
    Function_Add("string_split_ext", F_StringSplitExt, -1);
    Function_Add("string_join", F_StringJoin, -1);
    Function_Add("string_join_ext", F_StringJoinExt, -1);
    Function_Add("string_concat", F_StringConcat, -1);
    Function_Add("string_concat_ext", F_StringConcatExt, -1);
    Function_Add("string_foreach", F_StringForeach, -1);
}

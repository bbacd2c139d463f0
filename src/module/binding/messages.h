// The fixed texts of the binding's error messages, one constant each, in one
// place so that a text is written once and read as JavaScript sees it. A
// text with a part filled in per call is a Framed pair: the text before that
// part and the text after it.
#pragma once

#include <string>
#include <string_view>

namespace packspan::binding::messages {

// `before`, the filled-in part, then `after`.
struct Framed {
  std::string_view before;
  std::string_view after;

  std::string with(std::string_view part) const {
    std::string out;
    out.reserve(before.size() + part.size() + after.size());
    out.append(before).append(part).append(after);
    return out;
  }
};

// Reading a call and its arguments.
inline constexpr char kReadCall[] = "Failed to initialize napi function call.";
inline constexpr char kTypeOf[] = "Failed to get the type of a napi value";
inline constexpr char kTypedArrayInfo[] = "Get TypedArray info failed";
inline constexpr Framed kNotUint8Array = {"Expected $name, got ", ""};  // the typed array's type number
inline constexpr char kReadString[] = "Failed to read a napi string";
inline constexpr Framed kNotAString = {"Expected a string, got ", ""};  // a rendering of the value
inline constexpr char kIsArray[] = "Failed to check given napi value is array";
inline constexpr char kNotAnArray[] = "Given napi value is not an array";
inline constexpr char kArrayLength[] = "Failed to get Array length";
inline constexpr Framed kGetElement = {"Failed to get element with index `", "`"};
inline constexpr char kJoinStrings[] = "Failed to read the elements of an array of strings";
inline constexpr char kEmptyPath[] = "paths should not be empty array";

// Rendering a value for a message.
inline constexpr char kCoerceToString[] = "Failed to convert a napi value to string";
inline constexpr char kGetGlobal[] = "Failed to get the global object";
inline constexpr char kGetJson[] = "Failed to get `JSON`";
inline constexpr char kGetStringify[] = "Failed to get `JSON.stringify`";
inline constexpr char kCallStringify[] = "Failed to call `JSON.stringify`";
inline constexpr char kGetFunctionName[] = "Failed to get `name` of a function";

// Building results.
inline constexpr Framed kConvertU32 = {"Failed to convert u32 `", "` to a napi number"};
inline constexpr Framed kConvertBool = {"Failed to convert bool `", "` to a napi boolean"};
inline constexpr Framed kConvertText = {"Failed to convert a text of ", " bytes to a napi string"};
inline constexpr Framed kTooLong = {": longer than the longest JavaScript string (", " characters)"};
inline constexpr char kCreateKey[] = "Failed to create property key with ";  // then the key, quoted
inline constexpr char kConvertNull[] = "Failed to convert an absent value to napi null";
inline constexpr char kCreateObject[] = "Failed to create napi Object";
inline constexpr char kCreateArray[] = "Failed to create napi Array";
inline constexpr char kParseText[] = "Failed to build a napi value from its JSON text";
inline constexpr char kSetField[] = "Failed to set property with field ";  // then the name, quoted
inline constexpr Framed kSetElement = {"Failed to set element with index `", "`"};
inline constexpr char kCreateArrayBuffer[] = "Failed to create napi ArrayBuffer";
inline constexpr char kCreateUint32Array[] = "Failed to create napi Uint32Array";

// The exports and the enumerations.
inline constexpr Framed kRegisterFunction = {"Failed to register function `", "`"};
inline constexpr Framed kRegisterExport = {"Failed to register export `", "`"};
inline constexpr char kCreateEnum[] = "Failed to create napi object";
inline constexpr Framed kDefineEnum = {"Failed to defined enum `", "`"};

// The `Package` class and its instances.
inline constexpr char kRegisterPackage[] = "Failed to register class `Package`";
inline constexpr char kCallWithoutNew[] = "Class constructor `Package` cannot be invoked without `new`";
inline constexpr char kUnwrapPackage[] = "Failed to unwrap exclusive reference of `Package` type from napi value";
inline constexpr char kReportMemory[] = "Failed to report the memory of `Package`";
inline constexpr char kWrapInstance[] = "Failed to initialize class `constructor`";

// The edit helpers' joined path lists.
inline constexpr char kNotKeyCounts[] = "Expected a Uint32Array of key counts";
inline constexpr char kCountsMismatch[] = "Key counts and lengths do not match";
inline constexpr char kLengthsExceedKeys[] = "Key lengths exceed the keys";
inline constexpr char kLengthsShortOfKeys[] = "Key lengths do not cover the keys";
inline constexpr char kNotDeleteMarks[] = "Expected a Uint8Array of one delete mark a path";

// napi_fatal_error's location and messages, when no exception can be thrown.
inline constexpr char kFatalLocation[] = "packspan throwModuleError";
inline constexpr char kFatalPendingUnknown[] = "cannot tell whether an exception is pending";
inline constexpr char kFatalTakePending[] = "cannot take the pending exception";
inline constexpr char kFatalRethrow[] = "cannot throw the pending exception again";
inline constexpr char kFatalThrow[] = "cannot throw an error";

}  // namespace packspan::binding::messages

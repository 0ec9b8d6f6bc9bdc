#pragma once

namespace tolvex::errors {

// The error numbers the error log writes, as the original runtime and providers numbered them.
inline constexpr long kNone = 0;                       // no number of its own
inline constexpr long kInvalidCall = 5;                // Invalid procedure call or argument
inline constexpr long kOutOfMemory = 7;                // Out of memory
inline constexpr long kSubscriptOutOfRange = 9;        // Subscript out of range
inline constexpr long kTypeMismatch = 13;              // Type mismatch
inline constexpr long kFileNotFound = 53;              // File not found
inline constexpr long kObjectNotSet = 91;              // Object variable ... not set
inline constexpr long kInvalidUseOfNull = 94;          // Invalid use of Null
inline constexpr long kItemNotFound = 3265;            // no such item in a collection (a field)
inline constexpr long kClosedObject = 3704;            // the connection is closed
inline constexpr long kProviderNotFound = 3706;        // the provider is not installed
inline constexpr long kCancelSelected = 32755;         // Cancel was selected (file dialog)
inline constexpr long kUnspecifiedError = -2147467259; // E_FAIL: a provider's failure
inline constexpr long kNoSuchTable = -2147217865;      // the provider finds no such table
inline constexpr long kMissingParameter = -2147217904; // No value given for ... parameters
inline constexpr long kCommandError = -2147217900;     // the provider rejects the command

} // namespace tolvex::errors

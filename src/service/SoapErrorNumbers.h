#pragma once

namespace tolvex::soap_errors {

// The numbers of SoapError (see SoapClient.h).
inline constexpr long kTypeMismatch = 13;
inline constexpr long kNotInitialised = 91;
inline constexpr long kUnknownOperation = 438;
inline constexpr long kArgumentCount = 450;
inline constexpr long kMalformed = 1001;
inline constexpr long kWsdl = 1002;
inline constexpr long kTransportBase = 10000;

} // namespace tolvex::soap_errors

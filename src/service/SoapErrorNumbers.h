#pragma once

#include "core/ErrorNumbers.h"

namespace tolvex::soap_errors {

// The numbers of SoapError (see SoapClient.h): the runtime's own and the SOAP client's.
using errors::kObjectNotSet; // the client is not initialised
using errors::kTypeMismatch;
inline constexpr long kUnknownOperation = 438;
inline constexpr long kArgumentCount = 450;
inline constexpr long kMalformed = 1001;
inline constexpr long kWsdl = 1002;
inline constexpr long kTransportBase = 10000;

} // namespace tolvex::soap_errors

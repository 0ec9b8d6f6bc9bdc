#pragma once

#include "service/SoapClient.h"

#include <string>
#include <vector>

namespace tolvex {

// Reads the service's answer to a call of op: answers the operation's result and fills the
// by-reference arguments, all of them or none. A fault, an HTTP error or an answer that is not
// the operation's response throws SoapError. The body is parsed in place.
SoapValue readSoapAnswer(const SoapOperation& op, long httpStatus, std::string& body,
                         std::vector<SoapArg>& args);

} // namespace tolvex

#pragma once

#include "service/SoapClient.h"

#include <string>
#include <vector>

namespace tolvex {

// The operations of a WSDL's first service and its first SOAP 1.1 port, document/literal
// wrapped; operations of another style are left out. Throws SoapError.
std::vector<SoapOperation> readWsdl(const std::string& text);

} // namespace tolvex

#pragma once

#include "core/MemberDocument.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tolvex {

class SoapClient;

// The program's one SOAP client; empty until Soap_Connect creates it. Every Soap_Connect
// replaces it, also with a client that could not be initialised.
std::unique_ptr<SoapClient>& soapClient();

// "http://" + the installation's SOAP host + the service's WSDL path; a host setting that
// carries its own scheme (https://...) is taken as it is.
std::string soapWsdlUrl();

// Creates and initialises a new SoapClient from the WSDL. False (one log line) when the WSDL
// cannot be read. Without the SOAP component: the installer messages, and when the installer
// is in the program folder it is started and the program ends here.
bool Soap_Connect();

// The connection check before every service call: QarinSoap_IsConnInfo("conn") must answer
// "Connected". Any other answer replaces the client, logs one line under operationName and
// answers false. When the call itself fails, SoapError reaches the caller's own error trap.
bool Connection_Check(const std::string& operationName);

// Uploads the member document under the group name. True when the service took it; then the
// accepted and refused counts are valid. The result code is emptied before the call and holds
// what the service left ("B5310": the group exists); it stays untouched when the connection
// check fails.
bool UploadData_Execute(const XmlDocumentPtr& document, const std::string& groupName,
                        std::int32_t& firstCount, std::int32_t& secondCount,
                        std::int32_t& acceptedCount, std::int32_t& refusedCount,
                        std::int32_t& thirdCount, std::string& resultCode);

// Asks the service to sign the member in. True when the service answered; the answer text
// (status code, separator, certification code) is then set, whatever it says.
bool TolvexSoap_Web_Login(const std::string& id, const std::string& password,
                          std::string& statusCode);

// Signs the member in and replaces the sign-in state. True only for R1001; the message for
// the user is always set.
bool Web_Login(const std::string& id, const std::string& password, std::string& message);

} // namespace tolvex

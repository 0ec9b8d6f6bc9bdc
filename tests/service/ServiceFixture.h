#pragma once

#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "core/MemberRowsToXml.h"
#include "core/SignInState.h"
#include "platform/SoapComponent.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tolvex::testing {

// A program folder whose SOAP host is a fresh service double on loopback.
class ServiceFixture : public ::testing::Test {
protected:
    ServiceFixture() : service(std::make_unique<SoapServiceDouble>()) {
        // A proxy of the machine must not stand between the client and the double.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        useHost(service->hostSetting());
        signInState() = {};
        soapClient().reset();
    }
    ~ServiceFixture() override {
        soapClient().reset();
        signInState() = {};
        setSoapComponentInstalledForTesting(std::nullopt);
    }

    void useHost(const std::string& host) {
        folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + host + "\r\n");
    }

    // A client on the double, as the start-up leaves it.
    void connect() { ASSERT_TRUE(Soap_Connect()); }

    // A client on the double with a short time-out.
    void connectWithTimeout(long timeoutMs) {
        soapClient() = std::make_unique<SoapClient>(timeoutMs);
        soapClient()->initialise(service->wsdlUrl());
    }

    // The log lines without their time stamp.
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        for (const auto& line : folder.logLines())
            lines.push_back(line.size() > 18 ? line.substr(18) : line);
        return lines;
    }

    static XmlDocumentPtr memberDocument(const std::vector<std::vector<std::string>>& rows) {
        ValueArray records(static_cast<long>(rows.size()) - 1,
                           rows.empty() ? 1 : static_cast<long>(rows[0].size()) - 1);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t f = 0; f < rows[r].size(); ++f)
                records.at(static_cast<long>(r), static_cast<long>(f)) = rows[r][f];
        XmlDocumentPtr document;
        EXPECT_TRUE(ArrayToXml(records, document));
        return document;
    }

    TempProgramFolder folder;
    std::unique_ptr<SoapServiceDouble> service;
};

} // namespace tolvex::testing

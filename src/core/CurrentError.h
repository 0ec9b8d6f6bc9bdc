#pragma once

#include <stdexcept>
#include <string>

namespace tolvex {

// An error that carries the number the error log writes beside its description.
class NumberedError : public std::runtime_error {
public:
    NumberedError(long number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    long errorNumber() const { return number_; }

private:
    long number_;
};

struct ErrorInfo {
    long number = 0;
    std::string description;
};

// The number and description of the exception being handled; call it inside a catch block
// only. An error without a number of its own gets otherNumber.
ErrorInfo currentError(long otherNumber = 0);

} // namespace tolvex

#pragma once

#include <chrono>
#include <string>

namespace tolvex::upload {

// The values of an upload window's search-condition controls at the moment a query runs.
struct SearchConditions {
    bool registrationDateOn = false; // the registration-date box's state text is "1"
    std::chrono::year_month_day registrationFrom{};
    bool visitDateOn = false; // the last-visit-date box's state text is "1"
    std::chrono::year_month_day visitFrom{};
    std::string remainingPoints;   // as typed
    std::string accumulatedPoints; // as typed
    std::string grade;             // as typed; only product D reads it
};

} // namespace tolvex::upload

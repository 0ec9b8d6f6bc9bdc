#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tolvex {

// One field of a query's row: null, text (UTF-8), whole number or real number.
using FieldValue = std::variant<std::monostate, std::string, std::int64_t, double>;

inline bool isNull(const FieldValue& v) {
    return std::holds_alternative<std::monostate>(v);
}

// The value as text, as the document holds it; nullopt for null.
std::optional<std::string> fieldText(const FieldValue& v);

// A two-dimensional array with both lower bounds 0, like the row block of a record set.
// An array without bounds (never dimensioned) has dims() == 0.
class ValueArray {
public:
    ValueArray() = default;
    // Upper bounds, inclusive, as the original arrays are declared.
    ValueArray(long upper1, long upper2) { redim(upper1, upper2); }

    void redim(long upper1, long upper2);
    void clear() {
        n1_ = n2_ = 0;
        values_.clear();
        values_.shrink_to_fit();
        dims_ = 0;
    }

    int dims() const { return dims_; }
    long ubound1() const { return static_cast<long>(n1_) - 1; }
    long ubound2() const { return static_cast<long>(n2_) - 1; }
    bool inBounds(long i, long j) const {
        return i >= 0 && j >= 0 && static_cast<std::size_t>(i) < n1_ &&
               static_cast<std::size_t>(j) < n2_;
    }

    // Throws std::out_of_range outside the bounds, like a subscript error.
    FieldValue& at(long i, long j);
    const FieldValue& at(long i, long j) const;

private:
    std::size_t n1_ = 0, n2_ = 0;
    int dims_ = 0;
    std::vector<FieldValue> values_;
};

} // namespace tolvex

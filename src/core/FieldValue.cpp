/*
 * Gives field values as text, and holds a two-dimensional value array as one row-major vector with
 * bounds checks.
 */
#include "core/FieldValue.h"

#include <charconv>
#include <stdexcept>

namespace tolvex {

std::optional<std::string> fieldText(const FieldValue& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[32];
        // Thirty-two bytes hold the shortest round-trip form of any double.
        auto res = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, res.ptr);
    }
    // Only null is left here.
    return std::nullopt;
}

void ValueArray::redim(long upper1, long upper2) {
    // An upper bound of 0 still gives one slot; redim(2, 3) makes 3 × 4 = 12 null fields.
    if (upper1 < 0 || upper2 < 0)
        throw std::out_of_range("Subscript out of range");
    n1_ = static_cast<std::size_t>(upper1) + 1;
    n2_ = static_cast<std::size_t>(upper2) + 1;
    dims_ = 2;
    values_.assign(n1_ * n2_, FieldValue{});
}

FieldValue& ValueArray::at(long i, long j) {
    if (!inBounds(i, j))
        throw std::out_of_range("Subscript out of range");
    // Row-major: in a 3 × 4 array, (1, 2) is at 1 × 4 + 2 = 6.
    return values_[static_cast<std::size_t>(i) * n2_ + static_cast<std::size_t>(j)];
}

const FieldValue& ValueArray::at(long i, long j) const {
    if (!inBounds(i, j))
        throw std::out_of_range("Subscript out of range");
    return values_[static_cast<std::size_t>(i) * n2_ + static_cast<std::size_t>(j)];
}

} // namespace tolvex

#include "MemberDocument.h"

#include "XmlText.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tolvex {
namespace {

const std::string kRecord = "Record";
const std::string kColumn = "Column";

std::size_t decimalDigits(std::size_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

void MemberDocument::appendProcessingInstruction(std::string target, std::string data) {
    if (hasRoot_)
        throw std::logic_error("processing instructions come before the root element");
    pis_.push_back({std::move(target), std::move(data)});
}

void MemberDocument::createRoot(std::string name) {
    if (hasRoot_)
        throw std::logic_error("the document has a root element already");
    rootName_ = std::move(name);
    hasRoot_ = true;
}

void MemberDocument::appendRecord(const std::vector<std::string>& fields) {
    appendRecord(std::vector<std::string_view>(fields.begin(), fields.end()));
}

void MemberDocument::appendRecord(const std::vector<std::string_view>& fields) {
    if (!hasRoot_)
        throw std::logic_error("records belong inside the root element");
    recordStarts_.push_back(valueEnds_.size());
    for (const auto& f : fields) {
        values_ += f;
        valueEnds_.push_back(values_.size());
    }
}

std::size_t MemberDocument::endField(std::size_t record) const {
    return record + 1 < recordStarts_.size() ? recordStarts_[record + 1] : valueEnds_.size();
}

std::size_t MemberDocument::fieldCount(std::size_t record) const {
    return endField(record) - firstField(record);
}

std::string_view MemberDocument::field(std::size_t record, std::size_t index) const {
    std::size_t i = firstField(record) + index;
    std::size_t begin = i == 0 ? 0 : valueEnds_[i - 1];
    return std::string_view(values_).substr(begin, valueEnds_[i] - begin);
}

std::string MemberDocument::text() const {
    // Measured first, so that the text is allocated once at its final size.
    std::size_t size = 0;
    for (const auto& pi : pis_)
        size += 5 + pi.target.size() + (pi.data.empty() ? 0 : 1 + pi.data.size());
    if (hasRoot_) {
        size += rootName_.size() * 2 + 5;
        for (std::size_t r = 0; r < recordCount(); ++r) {
            size += kRecord.size() * 2 + 5;
            for (std::size_t f = 0; f < fieldCount(r); ++f) {
                std::string_view value = field(r, f);
                std::size_t name = kColumn.size() + decimalDigits(f);
                if (value.empty()) {
                    size += name + 3;
                    continue;
                }
                size += name * 2 + 5 + xmlEscapedLength(value);
            }
        }
    }

    std::string out(size, '\0');
    char* p = out.data();
    auto put = [&p](std::string_view piece) { p = std::copy(piece.begin(), piece.end(), p); };
    for (const auto& pi : pis_) {
        put("<?");
        put(pi.target);
        if (!pi.data.empty()) {
            put(" ");
            put(pi.data);
        }
        put("?>");
    }
    if (!hasRoot_) {
        out.resize(static_cast<std::size_t>(p - out.data()));
        return out;
    }
    put("<");
    put(rootName_);
    put(">");
    // Element names made once, not per field.
    std::vector<std::string> columnNames;
    for (std::size_t r = 0; r < recordCount(); ++r) {
        put("<Record>");
        const std::size_t fields = fieldCount(r);
        for (std::size_t f = columnNames.size(); f < fields; ++f)
            columnNames.push_back(kColumn + std::to_string(f));
        for (std::size_t f = 0; f < fields; ++f) {
            std::string_view value = field(r, f);
            const std::string& name = columnNames[f];
            put("<");
            put(name);
            if (value.empty()) {
                put("/>");
                continue;
            }
            put(">");
            p = putXmlEscaped(p, value);
            put("</");
            put(name);
            put(">");
        }
        put("</Record>");
    }
    put("</");
    put(rootName_);
    put(">");
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

} // namespace tolvex

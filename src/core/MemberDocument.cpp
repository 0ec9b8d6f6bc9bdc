#include "MemberDocument.h"

#include "XmlText.h"

#include <stdexcept>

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

    std::string out;
    out.reserve(size);
    for (const auto& pi : pis_) {
        out += "<?";
        out += pi.target;
        if (!pi.data.empty()) {
            out += ' ';
            out += pi.data;
        }
        out += "?>";
    }
    if (!hasRoot_)
        return out;
    out += '<' + rootName_ + '>';
    for (std::size_t r = 0; r < recordCount(); ++r) {
        out += "<Record>";
        for (std::size_t f = 0; f < fieldCount(r); ++f) {
            std::string_view value = field(r, f);
            out += '<';
            out += kColumn;
            out += std::to_string(f);
            if (value.empty()) {
                out += "/>";
                continue;
            }
            out += '>';
            appendXmlEscaped(out, value);
            out += "</";
            out += kColumn;
            out += std::to_string(f);
            out += '>';
        }
        out += "</Record>";
    }
    out += "</" + rootName_ + '>';
    return out;
}

} // namespace tolvex

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

// The member document: processing instructions, then a root element holding record elements,
// each holding field elements named "Column" and the field's index, with the field's text.
// It is built, never parsed. A general DOM spends some 350 bytes a member on nodes and name
// copies; here the texts of all fields share one buffer.
class MemberDocument {
public:
    struct ProcessingInstruction {
        std::string target;
        std::string data;
    };

    void appendProcessingInstruction(std::string target, std::string data);
    void createRoot(std::string name);
    bool hasRoot() const { return hasRoot_; }
    const std::string& rootName() const { return rootName_; }

    // Appends one record element with its field elements in order, all at once.
    void appendRecord(const std::vector<std::string>& fields);
    void appendRecord(const std::vector<std::string_view>& fields);

    std::size_t recordCount() const { return recordStarts_.size(); }
    std::size_t fieldCount(std::size_t record) const;
    std::string_view field(std::size_t record, std::size_t index) const;
    const std::vector<ProcessingInstruction>& processingInstructions() const { return pis_; }

    // The standard XML serialisation, without white space between nodes.
    std::string text() const;

private:
    std::size_t firstField(std::size_t record) const { return recordStarts_[record]; }
    std::size_t endField(std::size_t record) const;

    std::vector<ProcessingInstruction> pis_;
    bool hasRoot_ = false;
    std::string rootName_;
    std::string values_;                    // every field's text, one after another
    std::vector<std::size_t> valueEnds_;    // end of each field's text in values_
    std::vector<std::size_t> recordStarts_; // index of each record's first field
};

} // namespace tolvex

/*
 * Checks how member rows become the XML text the upload sends. XmlDom_Create makes an empty
 * document, ArrayToXml turns a whole ValueArray into one Record per row with Column0, Column1…
 * children, and MemberRowsToXml builds the same document from rows fed one at a time. Each output
 * is compared as text, reparsed with pugixml or a strict external parser, or pinned by size and
 * hash. Failure paths check that a null or malformed row leaves no document and exactly one log
 * line.
 */
#include "TempProgramFolder.h"
#include "core/MemberRowsToXml.h"
#include "core/XmlText.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace tolvex;

namespace {

// ValueArray takes upper bounds, not sizes, so two rows of two fields make ValueArray(1, 1). The
// width comes from the first row and rows.begin() is dereferenced, so the list must hold at least
// one row.
ValueArray records(std::initializer_list<std::initializer_list<FieldValue>> rows) {
    ValueArray array(static_cast<long>(rows.size()) - 1,
                     static_cast<long>(rows.begin()->size()) - 1);
    long r = 0;
    for (const auto& row : rows) {
        long f = 0;
        for (const auto& value : row)
            array.at(r, f++) = value;
        ++r;
    }
    return array;
}

using Fields = std::vector<FieldValue>;

// Exact prefix of every document: the XML declaration and a stylesheet instruction, with no root
// element until records are added.
const std::string kHead =
    "<?xml version='1.0'?><?xml-stylesheet type = \"text/xml\" href = \"test.xsl\"?>";

TEST(MemberDocument, FactoryMakesTheTwoProcessingInstructionsOnly) {
    auto document = XmlDom_Create();
    EXPECT_EQ(XmlDocumentText(*document), kHead);
    EXPECT_EQ(document->recordCount(), 0u);

    // A standard parser sees the same nodes.
    pugi::xml_document parsed;
    // pugixml drops processing instructions unless parse_pi is given; "<Root/>" is appended
    // because the factory text has no element of its own.
    ASSERT_TRUE(
        parsed.load_string((kHead + "<Root/>").c_str(), pugi::parse_default | pugi::parse_pi));
    EXPECT_STREQ(parsed.first_child().name(), "xml-stylesheet"); // the declaration is not a node
    EXPECT_STREQ(parsed.first_child().value(), "type = \"text/xml\" href = \"test.xsl\"");
}

// An empty string becomes a self-closed "<Column1/>", and a successful build writes nothing to the
// log.
TEST(MemberDocument, OneRecordPerMemberWithColumnsInFieldOrder) {
    TempProgramFolder folder;
    XmlDocumentPtr document;
    ASSERT_TRUE(ArrayToXml(records({{std::string("01012345678"), std::string("홍길동")},
                                    {std::string("01098765432"), std::string("")}}),
                           document));
    ASSERT_TRUE(document);
    EXPECT_EQ(XmlDocumentText(*document),
              kHead + "<Root><Record><Column0>01012345678</Column0><Column1>홍길동</Column1>"
                      "</Record><Record><Column0>01098765432</Column0><Column1/></Record></Root>");
    EXPECT_TRUE(folder.logLines().empty());
}

// The integer and the double come out as "1012345678" and "2.5". The raw "A&B" must be absent from
// the text, which proves the ampersand was escaped rather than copied.
TEST(MemberDocument, NumbersBecomeTextAndSpecialCharactersSurviveAParse) {
    XmlDocumentPtr document;
    const std::string tricky = "A&B <C> \"D\" 'E' ]]> 김&이\t\x01\x1f\r\n x";
    ASSERT_TRUE(
        ArrayToXml(records({{std::int64_t{1012345678}, 2.5, std::string(tricky)}}), document));
    const std::string text(XmlDocumentText(*document));
    EXPECT_EQ(text.find("A&B"), std::string::npos);
    EXPECT_NE(text.find("A&amp;B &lt;C&gt;"), std::string::npos);

    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(text.c_str(), pugi::parse_default | pugi::parse_pi));
    auto record = parsed.child("Root").child("Record");
    EXPECT_STREQ(record.child_value("Column0"), "1012345678");
    EXPECT_STREQ(record.child_value("Column1"), "2.5");
    // Controls that XML 1.0 cannot carry are left out; tab, CR and LF stay.
    EXPECT_EQ(std::string(record.child_value("Column2")), "A&B <C> \"D\" 'E' ]]> 김&이\t\r\n x");
}

// The document passed in already holds the factory's content; a failed build clears it, so a
// caller is never left holding a half-filled document.
TEST(MemberDocument, NullValueFailsTheWholeDocumentWithOneLogLine) {
    TempProgramFolder folder;
    XmlDocumentPtr document = XmlDom_Create();
    EXPECT_FALSE(ArrayToXml(records({{std::string("01012345678"), std::string("a")},
                                     {std::string("01012345679"), FieldValue{}}}),
                            document));
    EXPECT_FALSE(document);
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ArrayToXml---basPublicFunction] \t"), std::string::npos) << lines[0];
}

// A default ValueArray has no bounds at all, and that fails like a null value, with one log line.
TEST(MemberDocument, ArrayWithoutBoundsFails) {
    TempProgramFolder folder;
    XmlDocumentPtr document = XmlDom_Create();
    EXPECT_FALSE(ArrayToXml(ValueArray{}, document));
    EXPECT_FALSE(document);
    EXPECT_EQ(folder.logLines().size(), 1u);
}

// Rows fed one by one as a query delivers them make the very document of the whole array.
TEST(MemberRowsToXml, RowsFedOneByOneMakeTheDocumentOfTheWholeArray) {
    // Each row is fed as its own vector in array order. ArrayToXml(fed, 2) names the column count,
    // and the bytes must equal those of the one-call build over the same array.
    TempProgramFolder folder;
    const ValueArray array = records({{std::string("01012345678"), std::string("홍 & <길동>")},
                                      {std::int64_t{1098765432}, std::string()},
                                      {std::string("01055556666"), 2.5}});
    XmlDocumentPtr whole;
    ASSERT_TRUE(ArrayToXml(array, whole));
    MemberRowsToXml rows;
    for (long r = 0; r <= array.ubound1(); ++r)
        rows.Reverse_Array(Fields{array.at(r, 0), array.at(r, 1)});
    XmlDocumentPtr fed;
    ASSERT_TRUE(rows.ArrayToXml(fed, 2));
    EXPECT_EQ(XmlDocumentText(*fed), XmlDocumentText(*whole));
    EXPECT_EQ(rows.recordCount(), 3u);
    EXPECT_TRUE(folder.logLines().empty());
}

// The length the upload sends is the text escaped once more, counted while it was written.
TEST(MemberRowsToXml, EscapedLengthIsTheTextsLengthOnceEscaped) {
    const std::string all = [] {
        std::string s;
        for (int c = 1; c < 256; ++c)
            s += static_cast<char>(c);
        return s;
    }();
    XmlDocumentPtr document;
    ASSERT_TRUE(
        ArrayToXml(records({{all, std::string("&amp; \r")}, {std::string(), all}}), document));
    // The input covers every byte from 1 to 255, including ones that are not valid UTF-8. The
    // length counted while writing must still agree with a full escape of the finished text.
    EXPECT_EQ(document->escapedLength(), xmlEscapeText(XmlDocumentText(*document)).size());
}

// A null anywhere, or a row narrower than the statement's columns, fails the whole document
// with the builder's one line; the rows after it are taken and dropped.
TEST(MemberRowsToXml, ANullOrAShortRowFailsTheWholeDocumentWithOneLine) {
    struct Case {
        const char* name;
        std::vector<Fields> rows;
        std::size_t columns;
    };
    // Every case holds a null or a row whose field count is not the stated 2. recordCount still
    // equals the number of rows fed, so later rows are taken and only dropped at build time. Each
    // kind logs the builder's tag with the "Invalid use of Null" text.
    const Case cases[] = {
        {"null",
         {{std::string("1"), std::string("a")},
          {std::string("2"), FieldValue{}},
          {std::string("3"), std::string("c")}},
         2},
        {"narrow row", {{std::string("1"), std::string("a")}, {std::string("2")}}, 2},
        {"wide row", {{std::string("1")}, {std::string("2"), std::string("b")}}, 2},
        {"more columns", {{std::string("1")}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        MemberRowsToXml rows;
        for (const Fields& row : c.rows)
            rows.Reverse_Array(row);
        XmlDocumentPtr document = XmlDom_Create();
        EXPECT_FALSE(rows.ArrayToXml(document, c.columns));
        EXPECT_FALSE(document);
        EXPECT_EQ(rows.recordCount(), c.rows.size());
        auto lines = folder.logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("[94] [ArrayToXml---basPublicFunction] \tInvalid use of Null"),
                  std::string::npos)
            << lines[0];
    }
}

} // namespace

namespace {

// carried is all minus the characters XML 1.0 cannot hold: codes 1 to 31 except tab, LF and CR.
// The reparse must find exactly two records, with each column's text equal to carried, "x" or
// empty.
TEST(MemberDocument, TextIsExactlyWhatAStandardParserReadsBack) {
    XmlDocumentPtr document;
    std::string all, carried;
    for (int c = 1; c < 128; ++c) {
        all += static_cast<char>(c);
        if (c >= 32 || c == '\t' || c == '\n' || c == '\r')
            carried += static_cast<char>(c);
    }
    all += "한글 テスト";
    carried += "한글 テスト";
    ASSERT_TRUE(ArrayToXml(records({{all, std::string()}, {std::string("x"), all}}), document));
    const std::string text(XmlDocumentText(*document));
    pugi::xml_document parsed;
    // load_buffer with an explicit size reads the text without relying on a terminating NUL.
    ASSERT_TRUE(parsed.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_pi));
    int count = 0;
    for (auto record : parsed.child("Root").children("Record")) {
        EXPECT_EQ(std::string(record.child_value("Column0")), count == 0 ? carried : "x");
        EXPECT_EQ(std::string(record.child_value("Column1")), count == 0 ? "" : carried);
        ++count;
    }
    EXPECT_EQ(count, 2);
}

// A strict XML 1.0 parser (expat, as the service's own would be) takes the whole document,
// whatever control characters the POS database held.
TEST(MemberDocument, StrictParserAcceptsTextWithControlCharacters) {
    XmlDocumentPtr document;
    std::string name = "nul";
    name += '\0';
    name += "bell\a esc\x1b cr\r tab\t";
    // The name holds an embedded NUL, a bell and an escape; the document must leave them out, or
    // the strict parser below rejects it.
    ASSERT_TRUE(ArrayToXml(records({{std::string("010\x01"), name}}), document));
    const std::string text(XmlDocumentText(*document));
    // The script exits 0 only when the parse succeeds and the root is Root, and 3 for another
    // root; a parse error raises and gives a non-zero status. The status comes back through
    // pclose.
    FILE* parser = popen("/usr/bin/python3 -c 'import sys, xml.dom.minidom; "
                         "d = xml.dom.minidom.parseString(sys.stdin.buffer.read()); "
                         "sys.exit(0 if d.documentElement.tagName == \"Root\" else 3)'",
                         "w");
    ASSERT_NE(parser, nullptr);
    fwrite(text.data(), 1, text.size(), parser);
    EXPECT_EQ(pclose(parser), 0) << text;
}

} // namespace

namespace {

// A fixed member set whose document bytes are pinned: the writer may change, its text may not.
ValueArray fixedMembers() {
    // Nine sample names with escapes, blanks, line breaks and control bytes. names[3] is empty, so
    // row 3 holds just "3" and row 30 an empty string.
    static const char* const names[] = {"홍길동",   "김철수 & 가족", "Kim <VIP>",   "",
                                        "a>b\r\nc", "탭\t끝",        "ctl\x01\x1f", "똠방각하",
                                        "\"q\" 'a'"};
    const long count = 20000;
    ValueArray members(count - 1, 1);
    for (long r = 0; r < count; ++r) {
        // Worked choices: row 0 and every multiple of 97 get an int64, such as 1000000097. Other
        // multiples of 89 get a double, such as 89.5. Every remaining row gets a string, such as
        // "01010000001" for row 1. Names get r % 13 appended unless r is a multiple of 5, so row 7
        // is names[7] + "7".
        if (r % 97 == 0)
            members.at(r, 0) = std::int64_t{1000000000} + r;
        else if (r % 89 == 0)
            members.at(r, 0) = 0.5 + static_cast<double>(r);
        else
            members.at(r, 0) = "010" + std::to_string(10000000 + r);
        members.at(r, 1) = std::string(names[r % 9]) + (r % 5 == 0 ? "" : std::to_string(r % 13));
    }
    return members;
}

// 64-bit FNV-1a over each byte, enough to notice any change in a text of about 1.5 MB without
// storing the text itself.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Size and hash together pin the writer's output for the 20000 rows; a change to escaping, number
// formatting or element layout shifts them.
TEST(MemberDocument, FixedMemberSetKeepsItsBytes) {
    XmlDocumentPtr document;
    ASSERT_TRUE(ArrayToXml(fixedMembers(), document));
    const std::string text(XmlDocumentText(*document));
    EXPECT_EQ(text.size(), 1530132u);
    EXPECT_EQ(fnv1a(text), 14290955149665290871ull);
}

} // namespace

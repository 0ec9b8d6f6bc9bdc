/*
 * Checks three helpers of the HTML workbook code. detectWorkbookFileKind sorts a file by its
 * leading bytes, htmlCharset picks the character set to read HTML in, and htmlForResave turns HTML
 * into a UTF-8 copy with a number format on each cell. Each test is a table of inputs and expected
 * results, so a new case needs only one more row. cp949 builds the legacy-encoded inputs from
 * UTF-8 literals.
 */
#include "pos_sources/workbook/HtmlWorkbook.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace tolvex::testing {
namespace {

using workbook::detectWorkbookFileKind;
using workbook::htmlCharset;
using workbook::htmlForResave;
using workbook::WorkbookFileKind;

// The optional from utf8ToCp949 is dereferenced without a check, so this suits only text known to
// convert.
std::string cp949(const std::string& utf8) {
    return *utf8ToCp949(utf8);
}

// A leading UTF-8 byte order mark and whitespace are skipped before the markup is examined. Text
// that is only whitespace counts as Blank, like an empty string.
TEST(HtmlWorkbook, WhatAnXlsFileHolds) {
    struct Case {
        std::string bytes;
        WorkbookFileKind kind;
    } cases[] = {
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest",
         WorkbookFileKind::CompoundFile},
        {"PK\x03\x04rest", WorkbookFileKind::OfficeOpenXml},
        {"\xEF\xBB\xBF  <html><body><TABLE><tr><td>1</td></tr></TABLE>", WorkbookFileKind::Html},
        {"<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n<Workbook "
         "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">",
         WorkbookFileKind::XmlSpreadsheet},
        {"<html><body>no table</body></html>", WorkbookFileKind::TablelessMarkup},
        {"a,b,c\n1,2,3\n", WorkbookFileKind::Other},
        {"", WorkbookFileKind::Blank},
        {" \r\n\t", WorkbookFileKind::Blank},
    };
    // The bytes go into the failure message, so a failing row shows which input it was.
    for (const auto& c : cases)
        EXPECT_EQ(detectWorkbookFileKind(c.bytes), c.kind) << c.bytes;
}

// A declared euc-kr or ks_c_5601-1987 is reported as CP949. Without a declaration, valid UTF-8
// (with or without a byte order mark) gives UTF-8, and the same table in CP949 gives CP949.
TEST(HtmlWorkbook, TheCharacterSetIsTheMetaTagsElseUtf8WhenValidElseCp949) {
    const std::string table = "<table><tr><td>홍길동</td></tr></table>";
    struct Case {
        std::string bytes;
        std::string charset;
    } cases[] = {
        {"<meta http-equiv='Content-Type' content='text/html; charset=euc-kr'>" + cp949(table),
         "CP949"},
        {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ks_c_5601-1987\">" +
             cp949(table),
         "CP949"},
        {"<meta charset=\"UTF-8\">" + table, "UTF-8"},
        {table, "UTF-8"},
        {cp949(table), "CP949"},
        {"\xEF\xBB\xBF" + table, "UTF-8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(htmlCharset(c.bytes), c.charset) << c.bytes;
}

// Each th and td without sdnum gains sdnum="1042;0;@" right after its tag name, keeping its other
// attributes and letter case. A cell that already has sdnum keeps its own, and cells inside a
// comment are left untouched. The output starts with a UTF-8 meta tag, and the source's meta tag
// is dropped.
TEST(HtmlWorkbook, TheCopyIsUtf8WithEveryCellMarkedAsText) {
    const std::string body = "<table><tr><th>휴대전화</th><TD class=x>01012345678</TD>"
                             "<td sdnum=\"1033;0;0\">5</td><!-- <td>skip</td> --></tr></table>";
    const std::string expected =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><html><head>"
        "</head><table><tr><th sdnum=\"1042;0;@\">휴대전화</th><TD sdnum=\"1042;0;@\" "
        "class=x>01012345678</TD><td sdnum=\"1033;0;0\">5</td><!-- <td>skip</td> --></tr></table>";
    // From EUC-KR with its meta tag, and from CP949 without one.
    auto withMeta = htmlForResave(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">"
        "</head>" +
        cp949(body));
    // ASSERT ends the test before an empty result would be dereferenced.
    ASSERT_TRUE(withMeta);
    EXPECT_EQ(*withMeta, expected);
    auto withoutMeta = htmlForResave("<html><head></head>" + cp949(body));
    ASSERT_TRUE(withoutMeta);
    EXPECT_EQ(*withoutMeta, expected);
    auto utf8 = htmlForResave("<html><head></head>" + body);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(*utf8, expected);
    // A character set that does not convert leaves nothing to give LibreOffice.
    EXPECT_FALSE(htmlForResave("<meta charset=\"no-such-set\"><table></table>"));
}

} // namespace
} // namespace tolvex::testing

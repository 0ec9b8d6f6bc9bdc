/*
 * Table tests for readNumber, dayText and formatCount. readNumber must accept decimal text with an
 * optional sign, surrounding blanks or tabs and comma separators, returning an integer when there
 * is no point and a real when there is one, and must answer nothing for any other text. dayText
 * must give zero-padded year-month-day, and formatCount must group thousands with commas.
 */
#include "upload/queries/NumberText.h"

#include <gtest/gtest.h>

#include <variant>

using namespace tolvex;
using namespace tolvex::upload;
using namespace std::chrono;

namespace {

struct NumberCase {
    const char* text;
    std::optional<FieldValue> expected;
};

class ReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, ReadsTheSystemNumberFormat) {
    const auto& c = GetParam();
    auto got = readNumber(c.text);
    // An ASSERT stops the case here, so both optionals are dereferenced below only when they hold
    // a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << "text [" << c.text << "]";
    if (got) {
        EXPECT_EQ(*got, *c.expected) << "text [" << c.text << "]";
    }
}

FieldValue whole(std::int64_t v) {
    return FieldValue{v};
}
FieldValue real(double v) {
    return FieldValue{v};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadNumber,
    ::testing::Values(NumberCase{"1234", whole(1234)}, NumberCase{"0", whole(0)},
                      NumberCase{" 1,234 ", whole(1234)}, NumberCase{"1,234,567", whole(1234567)},
                      NumberCase{"12,34", whole(1234)}, NumberCase{"+5", whole(5)},
                      NumberCase{"-5", whole(-5)}, NumberCase{"\t 300\t", whole(300)},
                      NumberCase{"007", whole(7)}, NumberCase{"1.5", real(1.5)},
                      NumberCase{"1,234.25", real(1234.25)}, NumberCase{"5.", real(5.0)},
                      NumberCase{".5", real(0.5)}, NumberCase{"-0.75", real(-0.75)},
                      NumberCase{"99999999999999999999", real(1e20)},
                      // no number: no condition
                      NumberCase{"", std::nullopt}, NumberCase{"   ", std::nullopt},
                      NumberCase{"abc", std::nullopt}, NumberCase{"1a", std::nullopt},
                      NumberCase{"a1", std::nullopt}, NumberCase{"1 2", std::nullopt},
                      NumberCase{",100", std::nullopt}, NumberCase{"100,", std::nullopt},
                      NumberCase{"1,,0", std::nullopt}, NumberCase{"1.2.3", std::nullopt},
                      NumberCase{"1.000,5", std::nullopt}, NumberCase{"--1", std::nullopt},
                      NumberCase{"+-1", std::nullopt}, NumberCase{"- 1", std::nullopt},
                      NumberCase{"+", std::nullopt}, NumberCase{".", std::nullopt},
                      NumberCase{"1e5", std::nullopt}, NumberCase{"0x10", std::nullopt},
                      NumberCase{"１２", std::nullopt}, NumberCase{"1;DROP TABLE x", std::nullopt},
                      NumberCase{"100 '", std::nullopt}));

TEST(DayText, IsYearMonthDayWithHyphens) {
    EXPECT_EQ(dayText(year{2024} / March / 5), "2024-03-05");
    EXPECT_EQ(dayText(year{2026} / December / 31), "2026-12-31");
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(dayText(year{999} / January / 1), "0999-01-01");
}

} // namespace

namespace {

TEST(FormatCount, GroupsThousandsWithoutDecimals) {
    // INT64_MIN, whose magnitude does not fit in int64, must still format in full.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1234, "1,234"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {2147483647, "2,147,483,647"},
        {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(formatCount(count), text);
}

} // namespace

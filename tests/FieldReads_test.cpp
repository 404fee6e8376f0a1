// Field reads: the field's text, one byte per character typed, cut to the field's capacity, then
// parsed as hexadecimal.
#include "fields/FieldReads.h"

#include "fields/ParseHexField.h"
#include "tests/support/DialogProbe.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr int kEdit = 600;

const platform::DialogTemplate& FieldTemplate()
{
    static const platform::DialogTemplate dialogTemplate{
        901, "Fields", 100, 40, "MS Shell Dlg", 8, /*minimizeBox*/ false, /*ownTaskbarButton*/ true,
        {{kEdit, platform::ControlKind::Edit, "", 10, 10, 80, 14}},
    };
    return dialogTemplate;
}

QString Repeated(const char* utf8, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += QString::fromUtf8(utf8);
    return text;
}

struct FieldCase {
    QString text;
    int capacity;
    uint32_t value;
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << '"' << c.text.toStdString() << "\" / " << c.capacity;
}

class ReadHexFieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReadHexFieldTable, EachTypedCharacterHoldsOnePlace)
{
    platform::Dialog dialog(FieldTemplate());
    qobject_cast<QLineEdit*>(WidgetsOf(dialog).Item(kEdit))->setText(GetParam().text); // as typed: any character
    EXPECT_EQ(ReadHexField(dialog, kEdit, GetParam().capacity), GetParam().value)
        << GetParam().text.toStdString() << " / " << GetParam().capacity;
}

const char* const kEmoji = "\U0001F600"; // two UTF-16 units

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadHexFieldTable,
    ::testing::Values(FieldCase{"7FF", kIdFieldCapacity, 0x7FF},
                      FieldCase{QString::fromUtf8("2") + QString::fromUtf8(kEmoji), kDataFieldCapacity, 0x20},
                      FieldCase{QString::fromUtf8("7") + QString::fromUtf8(kEmoji), kIdFieldCapacity, 0x70},
                      FieldCase{QString::fromUtf8(kEmoji) + "7", kIdFieldCapacity, 0x7},
                      FieldCase{QString::fromUtf8("7\u4E2D"), kIdFieldCapacity, 0x70},
                      FieldCase{QString::fromLatin1("1\xE9"), kIdFieldCapacity, 0x10},
                      // 15 characters fit a data field: the last two are the digits
                      FieldCase{Repeated(kEmoji, 13) + "AB", kDataFieldCapacity, 0xAB},
                      // 16 characters: the cut keeps the A, now on the last place
                      FieldCase{Repeated(kEmoji, 14) + "AB", kDataFieldCapacity, 0xA},
                      FieldCase{Repeated(kEmoji, 62) + "5", kIdFieldCapacity, 0x5},
                      FieldCase{Repeated(kEmoji, 63) + "5", kIdFieldCapacity, 0}));

// A text longer than its field's capacity is cut to capacity - 1 bytes before parsing, so the
// right-hand digits that count are those left after the cut.
TEST(ReadHexField, TextIsCutToTheFieldsCapacityBeforeParsing)
{
    platform::Dialog window(FieldTemplate());
    window.SetItemText(kEdit, std::string(kDataFieldCapacity - 1, '0') + "AB"); // 17 characters
    EXPECT_EQ(ReadHexField(window, kEdit, kDataFieldCapacity), 0u);
    EXPECT_EQ(ReadHexField(window, kEdit, kIdFieldCapacity), 0xABu);
}

} // namespace

// Bit rate, filter and controller commands through the real window on a fake adapter: what
// reaches the library and the status text, never the log or the counters. On both back ends.
#include "res/resource.h"
#include "tests/support/MainWindowFixture.h"

#include <array>
#include <string>
#include <vector>

namespace {

// Opens the connection before each test and checks afterwards that the log and send counters are
// unchanged, so every test here covers that rule without saying so.
class AdapterSettingsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        CreateWindow();
        OpenConnection();
        // Taken after opening, so whatever the log holds by then is part of the baseline.
        logBefore = LogLines();
    }
    void TearDown() override
    {
        EXPECT_EQ(LogLines(), logBefore) << "settings never touch the log";
        EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND), "0");
        EXPECT_EQ(Text(IDC_EDIT_TOTAL_SEND_ERROR), "0");
    }
    std::string Status() const { return Text(IDC_EDIT_STATUS); }
    std::vector<std::string> logBefore;
};

TEST_F(AdapterSettingsTest, EveryBitRatePassesItsCodeAndNamesItsEntry)
{
    for (unsigned code = 0; code < 16; ++code) {
        // Both outcomes are tried for each code, since the status names the entry in success and
        // failure alike.
        for (const int result : {1, 0}) {
            fake.speedResult = result;
            SelectCombo(IDC_COMBO_SPEED, static_cast<int>(code));
            Click(IDC_BUTTON_SET_SPEED);
            // Stops the test at the first wrong code. The code is the entry's index in the combo,
            // passed on unchanged.
            ASSERT_EQ(fake.speedCodes.back(), code);
            // The entries' own texts are the main window's test.
            const std::string entry = window->ComboText(IDC_COMBO_SPEED, static_cast<int>(code));
            // Built from the text the combo really shows, so only the wording around it is fixed
            // here.
            const std::string expected = "Set CAN baud rate (" + entry + (result == 1 ? ") success." : ") failed!!!");
            EXPECT_EQ(Status(), expected);
        }
    }
}

TEST_F(AdapterSettingsTest, TheDefaultBitRateIs250k)
{
    Click(IDC_BUTTON_SET_SPEED);
    // Comparing the whole vector also proves that one click makes exactly one call.
    EXPECT_EQ(fake.speedCodes, std::vector<unsigned>{12});
    EXPECT_EQ(Status(), "Set CAN baud rate (250   kbps) success.");
}

TEST_F(AdapterSettingsTest, NoBitRateSelectedStillCallsTheLibraryAndEmptiesTheStatus)
{
    // This text matches no entry, so nothing is selected. The code that arrives, 0xFFFFFFFF, is -1
    // seen as a 32-bit unsigned number.
    SetComboText(IDC_COMBO_SPEED, "300 kbps");
    Click(IDC_BUTTON_SET_SPEED);
    EXPECT_EQ(fake.speedCodes, std::vector<unsigned>{0xFFFFFFFF});
    EXPECT_EQ(Status(), "");
}

TEST_F(AdapterSettingsTest, TheDefaultFilterIsSlotZeroAcceptingExtendedDataFrames)
{
    Click(IDC_BUTTON_SET_FILTER);
    ASSERT_EQ(fake.filterRecords.size(), 1u);
    // Comparing raw bytes pins the record's layout and its zero gaps, not just the field values.
    // Only bytes 14 and 16 are set, each the low byte of a little-endian 16-bit field.
    const std::array<uint8_t, 20> expected{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
    EXPECT_EQ(fake.filterRecords.back(), expected);
    EXPECT_EQ(Status(), "Set CAN filter success.");
}

TEST_F(AdapterSettingsTest, AFilterRecordCarriesEveryField)
{
    // The values differ from the defaults, so a field that was not carried over would show up.
    SelectCombo(IDC_COMBO_FILTER_NUMBER, 13);
    window->SetItemText(IDC_EDIT_FILTER_ID, "12345678AB"); // ten digits: the last eight count
    window->SetItemText(IDC_EDIT_FILTER_MASK, "7ff");
    SelectCombo(IDC_COMBO_FILTER_RTR, 1);
    SelectCombo(IDC_COMBO_FILTER_IDE, 0);
    SelectCombo(IDC_COMBO_FILTER_ACTIVATION, 0);
    // The record is captured even when the library refuses it, so one click checks both the fields
    // and the failure text.
    fake.filterResult = 0;
    Click(IDC_BUTTON_SET_FILTER);

    const CAN_Filter filter = FakeAdapter::FilterRecord(fake.filterRecords.back());
    EXPECT_EQ(filter.Number, 13);
    EXPECT_EQ(filter.ID, 0x345678ABu);
    EXPECT_EQ(filter.MaskID, 0x7FFu);
    EXPECT_EQ(filter.RTR, 1);
    EXPECT_EQ(filter.IDE, 0);
    EXPECT_EQ(filter.Activation, 0);
    EXPECT_EQ(filter.gap1, 0);
    EXPECT_EQ(filter.gap2, 0);
    EXPECT_EQ(Text(IDC_EDIT_FILTER_ID), "12345678AB"); // neither masked nor rewritten
    EXPECT_EQ(Status(), "Set CAN filter failed!!!");
}

TEST_F(AdapterSettingsTest, NoFilterSlotSelectedIsStoredAs0xFFFF)
{
    // No entry has this text, so nothing is selected; 0xFFFF is -1 cut to the 16 bits of Number.
    SetComboText(IDC_COMBO_FILTER_NUMBER, "14");
    Click(IDC_BUTTON_SET_FILTER);
    EXPECT_EQ(FakeAdapter::FilterRecord(fake.filterRecords.back()).Number, 0xFFFF);
}

TEST_F(AdapterSettingsTest, ControllerCommandsReportTheirOutcome)
{
    // Points into the fake, so one loop can set each command's result and read its call count.
    struct Case {
        int button;
        int* result;
        int* calls;
        const char* success;
        const char* failure;
    };
    const Case cases[] = {
        {IDC_BUTTON_STOP_TRANSMIT, &fake.stopTransmitResult, &fake.stopTransmitCalls, "Stop Transmit success.",
         "Stop Transmit failed!!!"},
        {IDC_BUTTON_CLEAR_FIFO, &fake.clearFifoResult, &fake.clearFifoCalls, "Clear Receive FIFO success.",
         "Clear Receive FIFO failed!!!"},
    };
    for (const Case& c : cases) {
        *c.result = 1;
        Click(c.button);
        EXPECT_EQ(Status(), c.success);
        *c.result = 0;
        Click(c.button);
        EXPECT_EQ(Status(), c.failure);
        // One call for the success and one for the failure: a refused command is not repeated.
        EXPECT_EQ(*c.calls, 2);
    }
}

TEST_F(AdapterSettingsTest, TheErrorCodeIsShownInWords)
{
    // 0x30 has words of its own. 0x05 has none and falls back to the general text, with the code
    // in hex without a leading zero: "0x5".
    fake.errorCode = 0x30;
    Click(IDC_BUTTON_ERROR_CODE);
    EXPECT_EQ(Status(), "ACK error!!!");
    fake.errorCode = 0x05;
    Click(IDC_BUTTON_ERROR_CODE);
    EXPECT_EQ(Status(), "Undefined error!!! (0x5).");
}

TEST_F(AdapterSettingsTest, AFailedErrorCodeReadSaysSoWhateverTheByte)
{
    fake.errorCodeResult = 0;
    // The byte must not matter once the read has failed, whether it is zero, 0x10 or 0xFF.
    for (const uint8_t code : {uint8_t{0x00}, uint8_t{0x10}, uint8_t{0xFF}}) {
        fake.errorCode = code;
        Click(IDC_BUTTON_ERROR_CODE);
        EXPECT_EQ(Status(), "Get CAN ErrorCode failed!!!");
    }
    // Each click asks the library again, even after a failed read.
    EXPECT_EQ(fake.errorCodeCalls, 3);
}

} // namespace

// The guard of QDM2600_BEX_CAN_BUS puts back exactly what was there: a value, or none.
#include "tests/adapterlib/support/BusVariableGuard.h"

#include <gtest/gtest.h>

namespace {

// gtest builds a new fixture for each test, so outer saves the process-wide variable before the
// test body and restores it afterwards, once the guards inside the body are gone.
class BusVariableGuardTest : public ::testing::Test {
protected:
    // The value the process had, whatever the test does to it.
    BusVariableGuard outer;
};

TEST_F(BusVariableGuardTest, PutsBackTheValueFromBefore)
{
    outer.set("sim:load=7");
    {
        BusVariableGuard guard("socketcan:vcan0");
        EXPECT_EQ(BusVariableGuard::current(), "socketcan:vcan0");
        // A second set() must not replace the saved value: the end of the scope brings back
        // sim:load=7, not socketcan:vcan0.
        guard.set("sim:peer=off");
        EXPECT_EQ(BusVariableGuard::current(), "sim:peer=off");
    }
    EXPECT_EQ(BusVariableGuard::current(), "sim:load=7");
}

TEST_F(BusVariableGuardTest, UnsetsAgainWhenThereWasNone)
{
    outer.unset();
    {
        BusVariableGuard guard("sim");
        EXPECT_EQ(BusVariableGuard::current(), "sim");
    }
    EXPECT_EQ(BusVariableGuard::current(), std::nullopt);
}

TEST_F(BusVariableGuardTest, UnsetIsUndoneToo)
{
    outer.set("sim:flood");
    {
        BusVariableGuard guard;
        EXPECT_EQ(BusVariableGuard::current(), "sim:flood") << "changes nothing until told";
        guard.unset();
        EXPECT_EQ(BusVariableGuard::current(), std::nullopt);
    }
    EXPECT_EQ(BusVariableGuard::current(), "sim:flood");
}

TEST_F(BusVariableGuardTest, RestoreBeforeTheEnd)
{
    outer.set("sim");
    BusVariableGuard guard("sim:load=100");
    guard.restore();
    // guard is still in scope here, so the old value comes from restore() and not from the
    // destructor.
    EXPECT_EQ(BusVariableGuard::current(), "sim");
}

} // namespace

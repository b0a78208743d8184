// The port named on the monitor's command line.
#include "app/PortArgument.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

// The switch is matched in either case, while the port keeps the case it was typed in:
// "/PORT:com2" gives "com2". A device prefix, with backslashes or slashes, is taken off.
TEST(PortArgument, NoArgumentMeansCom1AndBothFormsNameAPort)
{
    const struct {
        Arguments arguments;
        const char* port;
    } cases[] = {
        {{}, "COM1"},
        {{"/port:COM3"}, "COM3"},
        {{"-port", "COM3"}, "COM3"},
        {{"/PORT:com2"}, "com2"},
        {{"-Port", "COM2"}, "COM2"},
        {{"/port:COM10"}, "COM10"},
        {{"/port:COM256"}, "COM256"},
        {{"/port:\\\\.\\COM12"}, "COM12"},   // the device path is the port's own business
        {{"-port", "//./COM12"}, "COM12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const std::optional<std::string> port = PortFromArguments(c.arguments);
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(port.has_value());
        EXPECT_EQ(*port, c.port);
    }
}

// The slash form needs its colon and the dash form a separate word. The number runs from 1 to 256
// without leading zeros, and a doubled device prefix is refused.
TEST(PortArgument, AnythingElseIsRefused)
{
    const Arguments cases[] = {
        {""},
        {"/port:"},
        {"/port"},
        {"-port"},
        {"/port", "COM3"},
        {"-port:COM3"},
        {"/port:COM3", "COM4"},
        {"-port", "COM3", "extra"},
        {"/baud:9600"},
        {"COM3"},
        {"/port:COM0"},
        {"/port:COM01"},
        {"/port:COM257"},
        {"/port:COM3x"},
        {"/port:COM-3"},
        {"/port:LPT1"},
        {"/port:C:\\Windows\\win.ini"},
        {"-port", "\\\\.\\C:"},
        {"/port:\\\\.\\\\\\.\\COM3"},
    };
    for (const Arguments& arguments : cases) {
        // Prints the argument list with a failure, which tells the rows apart.
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_FALSE(PortFromArguments(arguments).has_value());
    }
}

}  // namespace

// The remote-session facts of the start-up log, read from the SSH variables.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/common/TestSupport.h"
#include "platform/ZyOsInfo.h"

using namespace testsupport;

// Sets SSH_CLIENT and SSH_CONNECTION to the pair in each table row and checks the address read
// back: the text before the first blank, taken from SSH_CLIENT if that is not empty, otherwise
// from SSH_CONNECTION.
TEST(ZyOsInfo, RemoteClientAddressIsTheFirstWordOfTheSshVariables) {
    struct Case {
        std::optional<std::string> client, connection;
        const char* expected;
    };
    const Case cases[] = {
        {"192.0.2.7 50122 22", "198.51.100.1 50122 192.0.2.1 22", "192.0.2.7"},   // SSH_CLIENT first
        {std::nullopt, "2001:db8::5 50122 2001:db8::1 22", "2001:db8::5"},
        {"", "198.51.100.9 1 2 3", "198.51.100.9"},                                // empty counts as unset
        {"host-without-port", std::nullopt, "host-without-port"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Both variables are set in every row, nullopt meaning unset, so an SSH session the tests
        // run in cannot leak into the result.
        ScopedEnv client("SSH_CLIENT", c.client);
        ScopedEnv connection("SSH_CONNECTION", c.connection);
        EXPECT_EQ(RemoteClientAddress(), c.expected) << c.client.value_or("<unset>");
    }
}

#include "browser_control/connection_security.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HostCase {
  const char* host;
  bool local;
};

class LocalHost : public testing::TestWithParam<HostCase> {};

// Plain http to this machine never crosses the network, so it gets no
// open lock; anything else might.
TEST_P(LocalHost, IsThisMachineOnly)
{
  EXPECT_EQ(is_local_host(GetParam().host), GetParam().local) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LocalHost,
    testing::Values(HostCase{"localhost", true}, HostCase{"LocalHost.", true}, HostCase{"app.localhost", true},
                    HostCase{"127.0.0.1", true}, HostCase{"127.8.9.10", true}, HostCase{"[::1]", true},
                    HostCase{"::1", true},
                    // Names that only look local.
                    HostCase{"localhost.example", false}, HostCase{"notlocalhost", false},
                    HostCase{".localhost.evil", false}, HostCase{"128.0.0.1", false}, HostCase{"[::2]", false},
                    HostCase{"", false}));

}  // namespace

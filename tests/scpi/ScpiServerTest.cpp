#include "CManualWallClock.h"
#include "CScpiServer.h"
#include "CTarvikAppAutoProxy.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ListenCase {
    const char* text;
    const char* address;  // nullptr: refused
    int port;
};

class ScpiListen : public ::testing::TestWithParam<ListenCase> {};

// Every refused case must also fill in the error text.
TEST_P(ScpiListen, ReadsAddressAndPort)
{
    std::string error;
    const auto endpoint = CScpiServer::ParseListen(GetParam().text, error);
    if (GetParam().address == nullptr) {
        EXPECT_FALSE(endpoint.has_value());
        EXPECT_FALSE(error.empty());
        return;
    }
    ASSERT_TRUE(endpoint.has_value()) << error;
    EXPECT_EQ(endpoint->first, QHostAddress(QString::fromLatin1(GetParam().address)));
    EXPECT_EQ(endpoint->second, GetParam().port);
}

// Host names, ports above 65535, a signed port and a bracket with no colon are all refused; port 0
// is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, ScpiListen,
    ::testing::Values(ListenCase{"5025", "127.0.0.1", 5025}, ListenCase{"0.0.0.0:5025", "0.0.0.0", 5025},
                      ListenCase{"[::1]:6000", "::1", 6000}, ListenCase{"192.168.10.5:0", "192.168.10.5", 0},
                      ListenCase{"labpc:5025", nullptr, 0}, ListenCase{"1.2.3.4:99999", nullptr, 0},
                      ListenCase{"1.2.3.4:+5", nullptr, 0}, ListenCase{"[::1]5025", nullptr, 0},
                      ListenCase{"", nullptr, 0}));

std::unique_ptr<CScpiServer> MakeServer(const CScpiServer::Config& config, const IWallClock& wallClock)
{
    return std::make_unique<CScpiServer>(std::make_unique<CTarvikAppAutoProxy>(nullptr, wallClock), config,
                                         CScpiDispatcher::Identity{}, nullptr);
}

TEST(ScpiServer, BeyondLoopbackOnlyWithAnAllowList)
{
    CManualWallClock wallClock;
    CScpiServer::Config config;
    config.address = QHostAddress(QHostAddress::AnyIPv4);
    config.port = 0;
    // Start returns an error text, and the empty text means it is listening.
    EXPECT_NE(MakeServer(config, wallClock)->Start().find("--scpi-allow"), std::string::npos);

    std::string error;
    // ParseAllow needs a prefix length and a numeric address.
    EXPECT_FALSE(CScpiServer::ParseAllow("192.168.10.0", error).has_value());
    EXPECT_FALSE(CScpiServer::ParseAllow("lab/24", error).has_value());
    config.allow.push_back(*CScpiServer::ParseAllow("10.0.0.0/8", error));
    const auto server = MakeServer(config, wallClock);
    EXPECT_EQ(server->Start(), "");
    // Port 0 was requested, so Port reports the port actually bound.
    EXPECT_NE(server->Port(), 0);
    EXPECT_TRUE(server->Allowed(QHostAddress(QStringLiteral("10.1.2.3"))));
    EXPECT_TRUE(server->Allowed(QHostAddress(QStringLiteral("::ffff:10.1.2.3"))));
    EXPECT_TRUE(server->Allowed(QHostAddress(QStringLiteral("127.0.0.1"))));
    EXPECT_FALSE(server->Allowed(QHostAddress(QStringLiteral("192.168.1.1"))));
    EXPECT_FALSE(server->Allowed(QHostAddress(QStringLiteral("fe80::1"))));
}

}  // namespace

// config.ini settings of the connection layer, and their effect on stored passwords.
#include "connection/UConnectionSettings.h"

#include <gtest/gtest.h>

#include "connection/UMysqlDBLogonOption.h"
#include "connection/UPasswordCrypt.h"
#include "persistence/UIniFile.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// Restores the process-wide settings after each test.
class ConnectionSettingsTest : public testing::Test {
protected:
    // Each load changes the one process-wide record that all tests share. Saving it here and
    // restoring it in the destructor keeps one test's values out of the next.
    ConnectionSettingsTest() : m_saved(ConnectionSettings()) {}
    ~ConnectionSettingsTest() override { ConnectionSettings() = m_saved; }
    TConnectionSettings m_saved;
    test::TTempDir m_temp;
};

TEST_F(ConnectionSettingsTest, DefaultsWithoutSection) {
    // Loading starts from the current record. So the defaults seen here rely on earlier tests
    // having restored theirs.
    LoadConnectionSettings(TIniFile(m_temp.Write("config.ini", "[DBImport]\r\nDefaultFieldType=text\r\n")));
    EXPECT_EQ(ConnectionSettings().PasswordPassPhrase, kDefaultPasswordPassPhrase);
    EXPECT_FALSE(ConnectionSettings().AcceptNewSSHHostKeys);
    EXPECT_EQ(ConnectionSettings().MysqlTls, TMysqlTlsMode::Off);
    EXPECT_EQ(ConnectionSettings().MysqlTimeoutSeconds, 3600u);
    EXPECT_EQ(ConnectionSettings().ReconnectSeconds, 60u);
    EXPECT_FALSE(ConnectionSettings().RaiseMaxAllowedPacket);
}

TEST_F(ConnectionSettingsTest, ValuesAreReadAndUsed) {
    // Covers the mixed-case "Verify" and the blank-padded " 30 ", which trimming turns into 30.
    LoadConnectionSettings(TIniFile(m_temp.Write(
        "config.ini", "[Connection]\r\nPasswordPassPhrase=54321\r\nAcceptNewSSHHostKeys=1\r\nMysqlSSL=Verify\r\n"
                      "MysqlSSLCA=/etc/ca.pem\r\nMysqlTimeout= 30 \r\nReconnectSeconds=0\r\nRaiseMaxAllowedPacket=1\r\n")));
    EXPECT_EQ(ConnectionSettings().ReconnectSeconds, 0u);
    EXPECT_TRUE(ConnectionSettings().RaiseMaxAllowedPacket);
    EXPECT_EQ(ConnectionSettings().PasswordPassPhrase, "54321");
    EXPECT_TRUE(ConnectionSettings().AcceptNewSSHHostKeys);
    EXPECT_EQ(ConnectionSettings().MysqlTls, TMysqlTlsMode::Verify);
    EXPECT_EQ(ConnectionSettings().MysqlTlsCaFile, "/etc/ca.pem");
    // A session file written now holds the password under the configured pass phrase.
    TMysqlDBLogonOption option;
    option.Password = "secret";
    option.Port = "3306";
    const auto file = (m_temp.Path() / "s.xif").string();
    option.SaveToSessionFile(file, "TargetDB");
    // The stored password is encrypted with the loaded pass phrase "54321", not the default one.
    EXPECT_EQ(TIniFile(file).ReadString("TargetDB", "Password", ""), EncryptPassword("secret", "54321"));
    TMysqlConnection connection;
    // Applying the option carries the TLS mode, the CA file and the timeout from the settings into
    // the connection. The single timeout fills both the read and the write timeout.
    option.ApplyToConnection(connection);
    EXPECT_EQ(connection.Params().tls, TMysqlTlsMode::Verify);
    EXPECT_EQ(connection.Params().tlsCaFile, "/etc/ca.pem");
    EXPECT_EQ(connection.Params().readTimeoutSeconds, 30u);
    EXPECT_EQ(connection.Params().writeTimeoutSeconds, 30u);
}

// `messageTail` is the expected message after the file's path, which every message starts with.
struct TBadCase {
    const char* content;
    const char* messageTail;
};
class ConnectionSettingsBad : public ConnectionSettingsTest, public testing::WithParamInterface<TBadCase> {};
TEST_P(ConnectionSettingsBad, NamesFileAndKey) {
    const auto file = m_temp.Write("config.ini", GetParam().content);
    try {
        LoadConnectionSettings(TIniFile(file));
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), file.string() + GetParam().messageTail);
    }
    // A failed load must leave the record unchanged, which the copy in LoadConnectionSettings
    // ensures.
    EXPECT_EQ(ConnectionSettings().PasswordPassPhrase, m_saved.PasswordPassPhrase);
}
// The cases: an unknown TLS word, an empty pass phrase, a timeout below its minimum of 1, a
// non-numeric timeout, and a negative reconnect time. Each case is named by its file content.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionSettingsBad,
    testing::Values(TBadCase{"[Connection]\r\nMysqlSSL=sometimes\r\n",
                             ": [Connection] MysqlSSL \"sometimes\" is not one of off, require, verify"},
                    TBadCase{"[Connection]\r\nPasswordPassPhrase=\r\n", ": [Connection] PasswordPassPhrase must not be empty"},
                    TBadCase{"[Connection]\r\nMysqlTimeout=0\r\n",
                             ": [Connection] MysqlTimeout \"0\" is not a number of seconds from 1 to 86400"},
                    TBadCase{"[Connection]\r\nMysqlTimeout=ten\r\n",
                             ": [Connection] MysqlTimeout \"ten\" is not a number of seconds from 1 to 86400"},
                    TBadCase{"[Connection]\r\nReconnectSeconds=-1\r\n",
                             ": [Connection] ReconnectSeconds \"-1\" is not a number of seconds from 0 to 86400"}),
    test::RowNameBy([](const TBadCase& c) { return std::string(c.content); }));

}  // namespace
}  // namespace ostrella

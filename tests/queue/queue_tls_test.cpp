// The queue over TLS with sslmode=verify-full, against a server certificate the test makes:
// a server on 127.0.0.1 of a network namespace of the test's own, a role that logs in with a
// password from PGPASSFILE, and the connections that must be refused.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>

#include "queue_fixture.h"
#include "test_certificates.h"

namespace {

constexpr const char* kPassword = "Tls-Pa55-word";

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class QueueTlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string cannot = PrivatePgServer::CannotRun(); !cannot.empty())
            GTEST_SKIP() << cannot;
        std::string why;
        ASSERT_TRUE(EnterPrivateNetwork(&why)) << why;
        ASSERT_TRUE(certificates.isValid());
        dir = certificates.path().toStdString();
        ASSERT_TRUE(MakeTestCertificates(dir, &why)) << why;
        ASSERT_TRUE(server.Init(&why)) << why;
        // TLS with a password over TCP, nothing else over TCP; the test's own setup over the
        // socket.
        ASSERT_TRUE(server.PutFile("data/pg_hba.conf",
                                   "local all all trust\n"
                                   "hostssl all all 127.0.0.1/32 scram-sha-256\n",
                                   &why))
            << why;
        ASSERT_TRUE(server.PutFile("server.crt", ReadFile(dir + "/server.crt"), &why)) << why;
        ASSERT_TRUE(server.PutFile("server.key", ReadFile(dir + "/server.key"), &why)) << why;
        ASSERT_TRUE(server.Start(&why)) << why;
        auto owner = PgConnection::Open(server.Conninfo());
        ASSERT_TRUE(owner.ok()) << owner.error().message;
        // The test's own constant: a role's password cannot be a bound parameter.
        auto role =
            owner->Exec(std::string("CREATE ROLE line_owner LOGIN PASSWORD '") + kPassword + "'");
        ASSERT_TRUE(role.ok()) << role.error().message;
        auto database = owner->Exec("CREATE DATABASE line OWNER line_owner");
        ASSERT_TRUE(database.ok()) << database.error().message;
        passfile = dir + "/pgpass";
        std::ofstream(passfile) << "127.0.0.1:5432:line:line_owner:" << kPassword << "\n";
        std::filesystem::permissions(
            passfile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        setenv("PGPASSFILE", passfile.c_str(), 1);
    }
    void TearDown() override { unsetenv("PGPASSFILE"); }

    std::string Uri(const std::string& user, const std::string& query) const {
        return "postgresql://" + user + "@127.0.0.1:5432/line?" + query;
    }

    QTemporaryDir certificates;
    std::string dir;
    std::string passfile;
    PrivatePgServer server{{"listen_addresses=127.0.0.1", "port=5432", "ssl=on",
                            "ssl_cert_file=../server.crt", "ssl_key_file=../server.key"}};
};

TEST_F(QueueTlsTest, VerifyFullReachesTheQueueWithThePasswordFromPgpassfile) {
    auto connection =
        PgConnection::Open(Uri("line_owner", "sslmode=verify-full&sslrootcert=" + dir + "/ca.crt"));
    ASSERT_TRUE(connection.ok()) << connection.error().message;
    EXPECT_TRUE(connection->Encrypted());
    auto made = InitQueue(connection.value());
    ASSERT_TRUE(made.ok()) << made.error().message;
    EXPECT_EQ(made.value(), InitOutcome::Made);
    // The owner, no superuser, imports and claims over it.
    auto imported = ImportRows(connection.value(), {"line.csv", FileDigest("line")},
                               {Row(1, "pppoe", "", "tls@isp", "pw-tls")});
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    auto claim = ClaimRow(connection.value(), "st-a", "p1", Mac(1));
    EXPECT_EQ(Ok(claim).claimed.row.password, "pw-tls");
    auto ssl = connection->Exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    EXPECT_EQ(Ok(ssl).Text(0, 0), "t");
    // key=value words, the same.
    auto words = PgConnection::Open(
        "host=127.0.0.1 port=5432 dbname=line user=line_owner "
        "sslmode=verify-full sslrootcert=" +
        dir + "/ca.crt");
    ASSERT_TRUE(words.ok()) << words.error().message;
    EXPECT_TRUE(words->Encrypted());
}

TEST_F(QueueTlsTest, RefusesAServerItCannotVerifyAndNeverShowsThePassword) {
    const std::string root = "sslrootcert=" + dir + "/ca.crt";
    struct Refused {
        const char* why;
        std::string conninfo;
        const char* says;
    } cases[] = {
        {"another authority",
         Uri("line_owner", "sslmode=verify-full&sslrootcert=" + dir + "/other.crt"),
         "certificate verify failed"},
        {"another name",
         "host=queue.invalid hostaddr=127.0.0.1 port=5432 dbname=line "
         "user=line_owner sslmode=verify-full " +
             root,
         "does not match host name"},
        {"no TLS", Uri("line_owner", "sslmode=disable"), "no encryption"},
        {"a wrong password",
         "postgresql://line_owner:Wr0ng-Pa55@127.0.0.1:5432/line?"
         "sslmode=verify-full&" +
             root,
         "password authentication failed"},
    };
    for (const Refused& refused : cases) {
        auto connection = PgConnection::Open(refused.conninfo);
        ASSERT_FALSE(connection.ok()) << refused.why;
        EXPECT_EQ(connection.error().kind, QueueError::Kind::Connection);
        EXPECT_NE(connection.error().message.find(refused.says), std::string::npos)
            << refused.why << ": " << connection.error().message;
        EXPECT_EQ(connection.error().message.find("Pa55"), std::string::npos)
            << connection.error().message;
    }
}

}  // namespace

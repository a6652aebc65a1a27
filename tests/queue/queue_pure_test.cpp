// The queue's pure rules: passwords kept out of libpq's messages, MAC addresses in one form,
// the rows an import refuses before it sends anything.
#include <gtest/gtest.h>

#include <fstream>

#include "base/mac_address.h"
#include "queue/conninfo_secrets.h"
#include "queue/pg_session.h"
#include "queue/queue_import.h"
#include "queue/queue_schema.h"

namespace {

struct SecretCase {
    const char* name;
    const char* conninfo;
    std::vector<std::string> secrets;
};

class ConninfoPasswordsTest : public ::testing::TestWithParam<SecretCase> {};

TEST_P(ConninfoPasswordsTest, FindsEveryFormOfThePassword) {
    EXPECT_EQ(ConninfoPasswords(GetParam().conninfo), GetParam().secrets);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ConninfoPasswordsTest,
    ::testing::Values(
        SecretCase{"UriUser", "postgresql://line:s3cret@db.example/queue", {"s3cret"}},
        SecretCase{"UriEncoded", "postgres://line:p%40ss%3Aw@db/q", {"p%40ss%3Aw", "p@ss:w"}},
        SecretCase{"UriAtInPassword", "postgresql://u:a@b@host/db", {"a@b"}},
        SecretCase{"UriParameter",
                   "postgresql://host/db?sslmode=require&password=hunter%32",
                   {"hunter%32", "hunter2"}},
        SecretCase{"UriNoPassword", "postgresql://line@host/db?sslmode=verify-full", {}},
        SecretCase{"Words", "host=db user=line password=s3cret dbname=q", {"s3cret"}},
        SecretCase{
            "WordsSpaced", "host=db password = 's3 cr\\'et' dbname=q", {"s3 cr\\'et", "s3 cr'et"}},
        SecretCase{"WordsUnclosed", "password='open and", {"open and"}},
        SecretCase{"NoWords", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithoutSecrets, ReplacesEveryOccurrence) {
    EXPECT_EQ(WithoutSecrets("bad \"pw\" near pw", {"pw", ""}), "bad \"***\" near ***");
    EXPECT_EQ(WithoutSecrets("nothing here", {"x1"}), "nothing here");
}

// libpq quotes what it cannot parse, a URI whole: the error that comes back never holds the
// password, in any of its forms.
TEST(ConnectionErrors, NeverHoldThePassword) {
    for (const char* conninfo : {
             "postgresql://line:Pa55w0rd@[::1/db",         // an unclosed IPv6 address
             "postgresql://line:Pa55w0rd@host/db?x=%zz",   // a bad escape
             "postgresql://line:Pa55w0rd@ho st/db",        // a blank in the URI
             "postgresql://line:Pa55%77rd@host/db?bad=1",  // an unknown parameter
             "host=/nonexistent password=Pa55w0rd junk",   // a word without '='
             "host=/nonexistent password='Pa55w0rd",       // an unclosed quote
         }) {
        auto connection = PgConnection::Open(conninfo);
        ASSERT_FALSE(connection.ok()) << conninfo;
        EXPECT_EQ(connection.error().kind, QueueError::Kind::Connection);
        EXPECT_FALSE(connection.error().message.empty());
        EXPECT_EQ(connection.error().message.find("Pa55"), std::string::npos)
            << connection.error().message;
    }
}

TEST(NormalisedMac, OneFormForEveryWayOfWritingIt) {
    EXPECT_EQ(NormalisedMac("AA-BB-CC-0d-0E-ff"), "aa:bb:cc:0d:0e:ff");
    EXPECT_EQ(NormalisedMac(" aa:bb:cc:dd:ee:ff\t"), "aa:bb:cc:dd:ee:ff");
    for (const char* bad :
         {"", "aa:bb:cc:dd:ee", "aa:bb:cc:dd:ee:ff:00", "aa-bb:cc:dd:ee:ff", "aabbccddeeff",
          "gg:bb:cc:dd:ee:ff", "aa:bb:cc:dd:ee:f", "a:bb:cc:dd:ee:ff0"})
        EXPECT_FALSE(NormalisedMac(bad)) << bad;
}

QueueRow FileRow(int n, const char* mode, const char* mac = "") {
    QueueRow row;
    row.fileRow = n;
    row.mode = mode;
    row.mac = mac;
    return row;
}

TEST(RowsProblem, NamesTheRowNeverItsValues) {
    EXPECT_FALSE(RowsProblem({FileRow(1, "dhcp"), FileRow(2, "pppoe", "AA-BB-CC-DD-EE-01")}));
    EXPECT_EQ(RowsProblem({}), "the file has no rows");
    EXPECT_EQ(RowsProblem({FileRow(1, "dhcp"), FileRow(2, "bridge")}),
              "row 2: the mode is not dhcp, pppoe or static");
    EXPECT_EQ(RowsProblem({FileRow(1, "dhcp", "zz")}),
              "row 1: the MAC address is not six pairs of hex digits");
    // One device bound to two rows, in two spellings.
    EXPECT_EQ(RowsProblem({FileRow(1, "dhcp", "aa:bb:cc:dd:ee:01"),
                           FileRow(4, "static", "AA-BB-CC-DD-EE-01")}),
              "row 4: the MAC aa:bb:cc:dd:ee:01 is bound to another row of the file");
    EXPECT_EQ(RowsProblem({FileRow(1, "dhcp"), FileRow(1, "dhcp")}),
              "row 1: the row's number is not unique in the file");
}

}  // namespace

namespace {

// Blanks as one space, so that a statement's text is compared, not its line breaks.
std::string OneSpaced(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

// The role for stations that the manual page and queue.md give an operator to type is the one
// the queue's tests grant: every statement of StationRoleGrants, word for word.
TEST(StationRoleText, TheManualPageAndQueueMdGrantWhatTheStationsNeed) {
    for (const char* page : {"/man/tarnvex-mini-cli.1", "/docs/queue.md"}) {
        const std::string text = OneSpaced(FileText(std::string(SOURCE_DIR) + page));
        ASSERT_FALSE(text.empty()) << page;
        for (const char* grant : StationRoleGrants())
            EXPECT_NE(text.find(OneSpaced(grant) + ";"), std::string::npos)
                << page << ": " << grant;
    }
}

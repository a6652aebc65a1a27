/*
 * Checks the building and reading of ICMP echo messages byte by byte. Requests are filled in with
 * a replaced tick count and compared with a written-out layout and checksum. Received datagrams
 * are assembled by a helper, cut or altered, and passed to the reply check, whose return value and
 * printed line are both compared. Two tests rebuild raw-socket views from what a datagram socket
 * delivers, and the last one compares the check with a second statement of its rule on random
 * input.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <vector>

#include "monitor/echo_packet.h"
#include "monitor/icmp_checksum.h"
#include "monitor_fixture.h"
#include "named_rows.h"

namespace {

struct ChecksumCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t expected;
};
using named_rows::PrintTo;

class Checksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(Checksum, IsTheComplementOfTheLittleEndianSum) {
    const ChecksumCase& c = GetParam();
    // For the empty case the vector's data pointer may be null, so a length of 0 has to be handled
    // without reading.
    EXPECT_EQ(IcmpChecksum(c.bytes.data(), c.bytes.size()), c.expected);
}

// Bytes pair up low byte first and the sum is inverted: 01 02 is 0x0201, giving 0xFDFE. A carry is
// added back in, so 0xFFFF + 0x0001 becomes 0x0001 and gives 0xFFFE. An odd last byte counts as
// the low half of a word.
INSTANTIATE_TEST_SUITE_P(
    Sums, Checksum,
    ::testing::Values(ChecksumCase{"NoBytes", {}, 0xFFFF}, ChecksumCase{"OneByte", {0x01}, 0xFFFE},
                      ChecksumCase{"PairLowByteFirst", {0x01, 0x02}, 0xFDFE},
                      ChecksumCase{"CarryFolds", {0xFF, 0xFF, 0x01, 0x00}, 0xFFFE},
                      ChecksumCase{"OddTailWithCarry", {0xFF, 0xFF, 0x02}, 0xFFFD}),
    RowName);

// The words of a message summed with end-around carry, read in either byte order.
uint16_t OnesSum(const uint8_t* bytes, size_t length, bool bigEndian) {
    // The length must be even, since each step reads two bytes.
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 2) {
        sum += bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i] | bytes[i + 1] << 8);
        // Folding after each addition keeps the sum within 16 bits: the largest case, 0xFFFF +
        // 0xFFFF = 0x1FFFE, folds to 0xFFFF.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(sum);
}

// A message that contains its own correct checksum sums to 0xFFFF. Swapping the bytes of every
// word just swaps the bytes of such a sum, so a receiver may read the words in either order.
TEST(EchoRequest, VerifiesInBothByteOrders) {
    const struct {
        uint16_t identifier, sequence;
        uint32_t tick;
    } cases[] = {{0, 0, 0}, {0xABCD, 0x2345, 0x44332211}, {0xFFFF, 0xFFFF, 0xFFFFFFFF}, {1, 0, 7}};
    for (const auto& c : cases) {
        uint8_t request[kEchoRequestSize];
        ASSERT_EQ(FillEchoRequest(request, c.identifier, c.sequence, c.tick), 40);
        EXPECT_EQ(OnesSum(request, sizeof request, false), 0xFFFF) << c.identifier;
        EXPECT_EQ(OnesSum(request, sizeof request, true), 0xFFFF) << c.identifier;
    }
}

TEST_F(MonitorTest, RequestLayoutByteByByte) {
    g_echoIdentifier = 0x0001ABCD;  // only the low 16 bits go out
    MonitorSeam().tickCount = [] { return 0x44332211u; };
    // The sequence number is cut to its low 16 bits like the identifier, so 0x00012345 goes out as
    // 45 23.
    ASSERT_EQ(BuildEchoRequest(0x00012345), 40);
    // All fields are stored low byte first. The words 0x0008, 0xABCD, 0x2345, 0x2211 and 0x4433
    // add up to 0x1355E, which folds to 0x355F; its complement 0xCAA0 is stored as A0 CA. The zero
    // bytes that follow add nothing.
    std::vector<uint8_t> expected = {0x08, 0x00, 0xA0, 0xCA, 0xCD, 0xAB,
                                     0x45, 0x23, 0x11, 0x22, 0x33, 0x44};
    expected.resize(40, 0);
    EXPECT_EQ(std::vector<uint8_t>(MonitorState().request, MonitorState().request + 40), expected);
}

// A datagram as the raw socket shows it, each field given.
std::vector<uint8_t> Datagram(int headerWords, uint8_t type, std::vector<uint8_t> identifier,
                              uint16_t sequence, uint32_t stamp, size_t dataBytes = 28) {
    std::vector<uint8_t> d(static_cast<size_t>(headerWords) * 4, 0x01);  // options: NOPs
    // The high half is IP version 4, the low half the header length in 32-bit words, so five words
    // give 0x45. Byte 8 is the TTL that the reply line prints.
    d[0] = static_cast<uint8_t>(0x40 | headerWords);
    d[8] = 57;
    // The ICMP checksum stays zero, also in the datagrams that the check accepts, so acceptance
    // does not depend on it. The identifier comes as two separate bytes so that a case can swap
    // them.
    std::vector<uint8_t> icmp = {type,
                                 0,
                                 0,
                                 0,
                                 identifier[0],
                                 identifier[1],
                                 static_cast<uint8_t>(sequence),
                                 static_cast<uint8_t>(sequence >> 8),
                                 static_cast<uint8_t>(stamp),
                                 static_cast<uint8_t>(stamp >> 8),
                                 static_cast<uint8_t>(stamp >> 16),
                                 static_cast<uint8_t>(stamp >> 24)};
    // With the default of 28 the message is 40 bytes long: 8 of header, then the 4-byte stamp and
    // 28 more, printed as bytes=32.
    icmp.resize(12 + dataBytes, 0);
    d.insert(d.end(), icmp.begin(), icmp.end());
    return d;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> d, size_t length) {
    // Shortens the datagram but leaves the header length in its first byte, which may then claim
    // more than was received.
    d.resize(length);
    return d;
}

struct ReplyCase {
    const char* name;
    std::vector<uint8_t> datagram;  // its size is the received length
    uint32_t now;
    int accepted;
    const char* line;
};

const std::vector<uint8_t> kOurs = {0xCD, 0xAB};  // 0xABCD, low byte first

class ReplyCheck : public MonitorTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCheck, AcceptsOnlyThisMonitorsReplyAndPrintsItsLine) {
    const ReplyCase& c = GetParam();
    // Bits above the low 16 are set here, and the check has to ignore them to match 0xABCD.
    g_echoIdentifier = 0x5ABCD;
    MonitorState().sender.sin_addr.s_addr = inet_addr("10.1.2.3");
    MonitorSeam().tickCount = [&] { return c.now; };
    // Exactly as long as received, so that a read past the end is a fault the sanitizer sees.
    std::vector<uint8_t> exact(c.datagram);
    EXPECT_EQ(CheckEchoReply(exact.data(), static_cast<int>(exact.size())), c.accepted);
    EXPECT_EQ(out.text(), c.line);
}

// A reply needs its IP header plus 12 bytes, up to the end of the stamp: with a 20-byte header 32
// bytes pass and 31 do not, and with options 24 + 12 = 36, so 35 fail. The printed size is the
// length less the IP header and 8, so 32 bytes give 4. Times are taken modulo 2^32: from
// 0xFFFFFFF0 to 5 is 21 ms.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, ReplyCheck,
    ::testing::Values(
        ReplyCase{"PlainReply", Datagram(5, 0, kOurs, 7, 995), 1000, 1,
                  "Reply from 10.1.2.3: bytes=32 time=5ms TTL=57 icmp_seq=7\n"},
        ReplyCase{"HeaderWithOptions", Datagram(6, 0, kOurs, 8, 1000), 1000, 1,
                  "Reply from 10.1.2.3: bytes=32 time=0ms TTL=57 icmp_seq=8\n"},
        ReplyCase{"Unreachable", Datagram(5, 3, kOurs, 7, 995), 1000, 0, ""},
        ReplyCase{"OwnRequestOnLoopback", Datagram(5, 8, kOurs, 7, 995), 1000, 0, ""},
        ReplyCase{"OtherIdentifier", Datagram(5, 0, {0xCE, 0xAB}, 7, 995), 1000, 0, ""},
        ReplyCase{"IdentifierInNetworkOrder", Datagram(5, 0, {0xAB, 0xCD}, 7, 995), 1000, 0, ""},
        ReplyCase{"TickCountWrapped", Datagram(5, 0, kOurs, 1, 0xFFFFFFF0), 5, 1,
                  "Reply from 10.1.2.3: bytes=32 time=21ms TTL=57 icmp_seq=1\n"},
        ReplyCase{"HighSequence", Datagram(5, 0, kOurs, 0xFFFF, 0), 0, 1,
                  "Reply from 10.1.2.3: bytes=32 time=0ms TTL=57 icmp_seq=65535\n"},
        ReplyCase{"FieldsJustFit", Cut(Datagram(5, 0, kOurs, 2, 0), 32), 0, 1,
                  "Reply from 10.1.2.3: bytes=4 time=0ms TTL=57 icmp_seq=2\n"},
        ReplyCase{"FullBuffer", Datagram(5, 0, kOurs, 3, 0, 4096 - 32), 0, 1,
                  "Reply from 10.1.2.3: bytes=4068 time=0ms TTL=57 icmp_seq=3\n"},
        ReplyCase{"StampCutOff", Cut(Datagram(5, 0, kOurs, 7, 995), 31), 1000, 0, ""},
        ReplyCase{"OptionsCutOff", Cut(Datagram(6, 0, kOurs, 7, 995), 35), 1000, 0, ""},
        ReplyCase{"HeaderLongerThanDatagram", Cut(Datagram(15, 0, kOurs, 7, 995), 40), 1000, 0, ""},
        ReplyCase{"HeaderBelowFiveWords", Datagram(4, 0, kOurs, 7, 995), 1000, 0, ""},
        ReplyCase{"HeaderOnly", Cut(Datagram(5, 0, kOurs, 7, 995), 20), 1000, 0, ""},
        ReplyCase{"OneByte", Cut(Datagram(5, 0, kOurs, 7, 995), 1), 1000, 0, ""},
        ReplyCase{"Empty", {}, 1000, 0, ""}),
    RowName);

// A datagram socket delivers the bare ICMP message with the kernel's identifier; in front of
// its raw view the check must see what the raw socket would have shown.
TEST_F(MonitorTest, DatagramViewReadsLikeTheRawDatagram) {
    g_echoIdentifier = 0xABCD;
    MonitorState().sender.sin_addr.s_addr = inet_addr("192.168.100.1");
    MonitorSeam().tickCount = [] { return 1003u; };
    std::vector<uint8_t> raw = Datagram(5, 0, kOurs, 4, 1000);
    // Matches the TTL handed to MakeRawView below, since both lines are compared as text.
    raw[8] = 64;
    ASSERT_EQ(CheckEchoReply(raw.data(), static_cast<int>(raw.size())), 1);
    const std::string rawLine = out.text();

    for (uint16_t kernelIdentifier : {uint16_t{0xABCD}, uint16_t{0x1234}}) {
        SCOPED_TRACE(kernelIdentifier);
        // The filler is not zero, so header bytes that the function failed to write would show.
        // The message goes in at offset 20, leaving room for an IP header in front.
        std::vector<uint8_t> view(raw.size() + 8, 0xEE);
        std::copy(raw.begin() + 20, raw.end(), view.begin() + 20);
        // Offset 24 is the identifier, 4 bytes into the message. In the second round it differs
        // from the monitor's, and the view must carry 0xABCD again or the check would reject it.
        view[24] = static_cast<uint8_t>(kernelIdentifier);
        view[25] = static_cast<uint8_t>(kernelIdentifier >> 8);
        size_t length = MakeRawView(view.data(), raw.size() - 20, 64, inet_addr("192.168.100.1"),
                                    kernelIdentifier, 0xABCD);
        ASSERT_EQ(length, raw.size());
        // The output accumulates, so just the part added by this call is compared.
        const size_t before = out.text().size();
        EXPECT_EQ(CheckEchoReply(view.data(), static_cast<int>(length)), 1);
        EXPECT_EQ(out.text().substr(before), rawLine);
    }
}

// A datagram socket hears of a host-unreachable only through its error queue; laid out as the
// raw socket shows it, the error is a datagram that is not a reply, quoting the request with
// the identifier that the request carried, and verifying like any ICMP message.
TEST_F(MonitorTest, ErrorViewReadsLikeTheRawError) {
    g_echoIdentifier = 0xABCD;
    uint8_t request[kEchoRequestSize];
    FillEchoRequest(request, 0x1234, 7, 1000);  // as the kernel sent it, its identifier in
    // The prefix makes room for an outer IP header of 20 bytes, an ICMP error header of 8 and the
    // quoted IP header of 20, which puts the request at offset 48.
    std::vector<uint8_t> view(kRawErrorPrefix + sizeof request, 0xEE);
    std::copy(request, request + sizeof request, view.begin() + kRawErrorPrefix);
    const IcmpErrorReport error{
        3, 1, 0, 64, inet_addr("192.168.100.1"), inet_addr("192.168.100.1")};
    const size_t length = MakeRawErrorView(view.data(), sizeof request, error, 0x1234, 0xABCD);
    ASSERT_EQ(length, view.size());

    EXPECT_EQ(view[0], 0x45);
    EXPECT_EQ(view[8], 64);
    EXPECT_EQ(std::vector<uint8_t>(view.begin() + 20, view.begin() + 22),
              (std::vector<uint8_t>{3, 1}));
    EXPECT_EQ(view[28] & 0x0F, 5);  // the quoted request's own IPv4 header
    EXPECT_EQ(view[48], 8);
    // The request was sent with 0x1234, and the quoted copy must show the monitor's own identifier
    // instead, with its sequence number unchanged.
    EXPECT_EQ(view[52] | view[53] << 8, 0xABCD);
    EXPECT_EQ(view[54] | view[55] << 8, 7);
    // Run over a message that includes its checksum, the function returns 0 when that checksum is
    // right.
    EXPECT_EQ(IcmpChecksum(view.data() + 20, length - 20), 0);
    EXPECT_EQ(CheckEchoReply(view.data(), static_cast<int>(length)), 0);
    EXPECT_EQ(out.text(), "");
}

// Whatever arrives: random lengths and bytes, many of them shaped like replies so that the
// deeper checks run too. Each datagram sits in a buffer of exactly its length.
TEST_F(MonitorTest, AnyDatagramIsReadWithinItsLength) {
    g_echoIdentifier = 0xABCD;
    MonitorSeam().tickCount = [] { return 0u; };
    // A fixed seed repeats the same datagrams in each run, so the index printed on failure
    // identifies one.
    std::mt19937 random(12345);
    std::string expected;
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        // Every fourth datagram has up to 4096 bytes, the others up to 79, where the length limits
        // are hit more often.
        std::vector<uint8_t> d(random() % (i % 4 == 0 ? 4097 : 80));
        for (uint8_t& b : d)
            b = static_cast<uint8_t>(random());
        // The header length is whatever the random low half of the first byte says, from 0 to 60;
        // an empty datagram has no such byte to read.
        const size_t h = d.empty() ? 0 : (d[0] & 0x0F) * 4u;
        if (i % 2 == 0 && h + 5 < d.size()) {
            d[h] = 0;
            d[h + 4] = 0xCD;
            d[h + 5] = 0xAB;
        }
        // States the acceptance rule again, apart from the code under test: a header of at least
        // 20 bytes, 12 more bytes present, type 0 and the monitor's identifier.
        const bool ours =
            h >= 20 && d.size() >= h + 12 && d[h] == 0 && d[h + 4] == 0xCD && d[h + 5] == 0xAB;
        ASSERT_EQ(CheckEchoReply(d.data(), static_cast<int>(d.size())), ours ? 1 : 0) << i;
        if (ours) {
            ++accepted;
            expected += "bytes=" + std::to_string(d.size() - h - 8) + ";";
        }
    }
    // Guards against a run in which hardly anything was accepted and the comparison below would
    // say little.
    EXPECT_GT(accepted, 1000);
    std::string printed;
    const std::string text = out.text();
    const std::regex bytes(R"( (bytes=\d+) )");
    // Pulls the sizes out of the printed lines in order, so a missing, repeated or wrong line
    // makes the two strings differ.
    for (auto m = std::sregex_iterator(text.begin(), text.end(), bytes);
         m != std::sregex_iterator(); ++m)
        printed += (*m)[1].str() + ";";
    EXPECT_EQ(printed, expected);
}

}  // namespace

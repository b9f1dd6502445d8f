/*
 * Checks the text script that describes a simulated serial peer, from parsing to bytes on the
 * wire. ParseLinkScript turns the text into a PeerSetup: a framing, optional modem settings and an
 * ordered list of exchange rules. One test inspects those parts directly, and another hands them
 * to a LinkPeer and talks to it through a real SerialDevice. The last test feeds in scripts that
 * must be refused and checks that the error text says where and why.
 */
#include "platform/SerialDevice.h"
#include "tools/link/LinkPeer.h"
#include "tools/link/LinkScriptFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kx::tools {
namespace {

using testing::HasSubstr;

TEST(LinkScriptFile, ReadsFramingModemAndExchanges) {
    std::string error;
    // The raw string opens with a line break, so the parser meets a blank line and then a # line
    // before the framing; both have to be skipped. The request bytes mix AA and aa, so hex digits
    // are accepted in either case.
    const std::optional<PeerSetup> setup = ParseLinkScript(R"(
# a checksummed instrument behind a modem
framing checksummed start AA header 4 length-at 2 length-size 2 checksum sum8
modem dial CONNECT 9600
modem dial-delay 250
modem command-delay 40
modem echo on
modem reply AT&F ERROR
modem reply ATX
exchange AA 01 00 00 AB -> AA 02 01 00 07 delay 20 times 2 fault noise ff 13
exchange * -> fault hang-up
exchange aa 03 00 00 -> 01 fault flip-bit 12
)",
                                                           error);
    ASSERT_TRUE(setup) << error;
    ASSERT_TRUE(setup->modem);
    // The dial reply runs to the end of its line, so the space inside it is kept.
    EXPECT_EQ(setup->modem->dialReply, "CONNECT 9600");
    EXPECT_EQ(setup->modem->dialDelayMs, 250u);
    EXPECT_EQ(setup->modem->commandDelayMs, 40u);
    EXPECT_TRUE(setup->modem->echo);
    // A command given without a reply text is still stored, with an empty string, so ATX stays
    // distinct from a command the script never mentions.
    EXPECT_EQ(setup->modem->replies, (std::map<std::string, std::string>{{"AT&F", "ERROR"}, {"ATX", ""}}));

    ASSERT_EQ(setup->rules.size(), 3u);
    const LinkRule& first = setup->rules[0];
    EXPECT_EQ(first.request, (Bytes{0xAA, 0x01, 0x00, 0x00, 0xAB}));
    EXPECT_EQ(first.response.reply, (Bytes{0xAA, 0x02, 0x01, 0x00, 0x07}));
    EXPECT_EQ(first.response.delayMs, 20u);
    EXPECT_EQ(first.times, 2u);
    EXPECT_EQ(first.response.fault.kind, FaultKind::NoiseBefore);
    // The noise bytes run to the end of the line, so the delay and times options stand before the
    // fault here.
    EXPECT_EQ(first.response.fault.bytes, (Bytes{0xFF, 0x13}));
    // The * request is stored as an empty byte list, and the fault word straight after the arrow
    // leaves the reply empty too.
    EXPECT_TRUE(setup->rules[1].request.empty());
    EXPECT_TRUE(setup->rules[1].response.reply.empty());
    EXPECT_EQ(setup->rules[1].response.fault.kind, FaultKind::HangUp);
    EXPECT_EQ(setup->rules[2].response.fault.kind, FaultKind::FlipBit);
    // For flip-bit, count carries the bit number from the script.
    EXPECT_EQ(setup->rules[2].response.fault.count, 12u);

    // The framing read from the file cuts and checks frames.
    const FrameScan scan = setup->framing->Scan(Bytes{0x00, 0xAA, 0x01, 0x00, 0x00, 0xAB});
    // The leading 00 is not the start byte AA, so it is skipped. The header AA 01 00 00 holds a
    // length of 0 at offset 2, which gives 4 header bytes + 0 data bytes + 1 checksum = 5; the sum
    // AA + 01 is AB.
    EXPECT_EQ(scan.skip, 1u);
    EXPECT_EQ(scan.length, 5u);
}

TEST(LinkScriptFile, EachFaultKindAndAnswerFromAFixedFramingScript) {
    std::string error;
    std::optional<PeerSetup> setup = ParseLinkScript("framing fixed 2\n"
                                                     "exchange 01 02 -> 0A 0B 0C fault short 1 times 1\n"
                                                     "exchange 01 02 -> 0A 0B 0C fault extra 00\n",
                                                     error);
    ASSERT_TRUE(setup) << error;
    // The framing and the rules are moved out of setup here, so it must not be read for them
    // afterwards.
    LinkPeer peer(std::move(setup->framing), std::make_unique<LinkScript>(std::move(setup->rules)));
    peer.Start();
    platform::SerialDevice device;
    ASSERT_TRUE(device.Open(peer.DevicePath()));
    ASSERT_TRUE(device.Configure({}));
    auto exchange = [&] {
        // Two bytes make exactly one request under "framing fixed 2".
        const uint8_t request[] = {0x01, 0x02};
        device.Write(request, sizeof request);
        Bytes reply;
        // The first wait allows 2 seconds for the reply to begin; after each chunk, 100 ms of
        // quiet ends it. A reply may therefore arrive in several pieces, and no answer at all
        // gives an empty result.
        for (uint32_t wait = 2000; device.WaitReadable(wait) == platform::SerialWait::Readable; wait = 100) {
            uint8_t chunk[64];
            const platform::SerialTransfer got = device.Read(chunk, sizeof chunk);
            reply.insert(reply.end(), chunk, chunk + got.bytes);
        }
        return reply;
    };
    // Both rules match the same request. The first is good for one use and short 1 keeps one byte
    // of its three; the second call then falls through to the next rule, which appends 00.
    EXPECT_EQ(exchange(), Bytes{0x0A});
    EXPECT_EQ(exchange(), (Bytes{0x0A, 0x0B, 0x0C, 0x00}));

    const std::pair<const char*, FaultKind> kinds[] = {
        {"flip-bit 3", FaultKind::FlipBit},     {"bad-checksum", FaultKind::BadChecksum},
        {"short 2", FaultKind::ShortReply},     {"silence", FaultKind::Silence},
        {"late 100", FaultKind::LateReply},     {"noise 01", FaultKind::NoiseBefore},
        {"extra 01 02", FaultKind::ExtraAfter}, {"hang-up", FaultKind::HangUp},
    };
    for (const auto& [text, kind] : kinds) {
        SCOPED_TRACE(text);
        const std::optional<PeerSetup> parsed =
            ParseLinkScript(std::string("framing fixed 1\nexchange 01 -> 02 fault ") + text, error);
        ASSERT_TRUE(parsed) << error;
        // at(0) throws if parsing succeeded without producing a rule, where plain indexing would
        // be undefined behaviour.
        EXPECT_EQ(parsed->rules.at(0).response.fault.kind, kind);
    }
}

TEST(LinkScriptFile, FaultyScriptsNameTheLineAndTheFault) {
    const struct {
        // Held as std::string because the last case contains a zero byte: its explicit length of
        // 30 keeps that byte and ends the text right after the arrow.
        std::string text;
        std::string error;
    } cases[] = {
        {"", "no framing line"},
        {"exchange 01 -> 02", "no framing line"},
        {"framing fixed 2\nframing fixed 3", "line 2: a second framing line"},
        {"framing fixed 0", "line 1: a fixed request length must be at least 1"},
        {"framing fixed", "line 1: missing request length"},
        {"framing fixed -4", "line 1: bad request length '-4'"},
        {"framing fixed 99999999999", "line 1: bad request length"},
        {"framing fixed 2 3", "line 1: unexpected '3'"},
        {"framing wavy", "line 1: unknown framing 'wavy'"},
        {"framing checksummed start 2", "line 1: bad start byte '2'"},
        {"framing checksummed header 1", "line 1: frame layout"},
        {"framing checksummed length-size 3 header 5", "line 1: frame layout"},
        {"framing checksummed checksum crc99", "line 1: the only checksum is sum8"},
        {"framing checksummed colour red", "line 1: unknown framing setting 'colour'"},
        {"framing fixed 1\n\n# note\nbogus", "line 4: unknown directive 'bogus'"},
        {"framing fixed 1\nexchange -> 01", "line 2: missing request bytes"},
        {"framing fixed 1\nexchange 01 02", "line 2: missing '->'"},
        {"framing fixed 1\nexchange 01 0G -> 02", "line 2: bad request byte or missing '->'"},
        {"framing fixed 1\nexchange 01 -> 02 0x3", "line 2: unknown option or bad byte '0x3'"},
        {"framing fixed 1\nexchange 01 -> 02 delay", "line 2: missing delay"},
        {"framing fixed 1\nexchange 01 -> 02 times many", "line 2: bad times 'many'"},
        {"framing fixed 1\nexchange 01 -> 02 fault", "line 2: missing fault kind"},
        {"framing fixed 1\nexchange 01 -> 02 fault melt", "line 2: unknown fault 'melt'"},
        {"framing fixed 1\nexchange 01 -> 02 fault noise", "line 2: missing noise bytes"},
        {"framing fixed 1\nexchange 01 -> 02 fault flip-bit", "line 2: missing bit"},
        {"framing fixed 1\nmodem", "line 2: missing modem setting"},
        {"framing fixed 1\nmodem dial-delay soon", "line 2: bad dial delay 'soon'"},
        {"framing fixed 1\nmodem reply", "line 2: missing modem command"},
        {"framing fixed 1\nmodem hum", "line 2: unknown modem setting 'hum'"},
        {"framing fixed 1\nmodem echo loud", "line 2: echo is on or off, not 'loud'"},
        {std::string("framing fixed 1\nexchange \xff\x00 -> 01", 30), "line 2: missing request bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Declared afresh for each case, so a message left by an earlier script cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(ParseLinkScript(c.text, error));
        EXPECT_THAT(error, HasSubstr(c.error));
    }
}

} // namespace
} // namespace kx::tools

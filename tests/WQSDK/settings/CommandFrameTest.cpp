// The request forms of the command family byte for byte (direct, relay plain
// form, 880/881 envelope), the refusal of fields that would not be sent, and
// the bounded reply view.
#include "WQSDK/settings/CommandFrame.h"

#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// strDomain is left unset, so a relay request built from this device carries the name that
// relayDomain(10001) gives; a test that needs another domain sets it on its own copy.
WQDevice sampleDevice()
{
    WQDevice d;
    d.setDevID(10001);
    d.nPort = 5656;
    d.strUsername = "admin";
    d.strPassword = "pw";
    return d;
}

// Takes the slot's raw bytes with any NULs kept, so it can show a slot that is full to its last
// byte or one that is all zeros, which a text read would hide. There is no bounds check: offset +
// size must stay within the 412-byte buffer.
std::string slot(const CommandRequest &q, size_t offset, size_t size)
{
    return std::string(reinterpret_cast<const char *>(q.data()) + offset, size);
}

} // namespace

TEST(CommandRequest, HeadersOfTheThreeForms)
{
    const WQDevice d = sampleDevice();
    const CommandRequest direct(CommandRoad::Direct, RelayForm::Envelope, 142, 880, d);
    // The envelope form and its code 880 are passed in but have no effect on the direct road: all
    // 412 bytes go, and the command itself, 142, stands at offset 0.
    EXPECT_EQ(direct.sendSize(), 412u);
    EXPECT_EQ(wire::getLE32s(direct.data(), 412, 0), 142);
    EXPECT_EQ(wire::getText(direct.data(), 412, 4, 32), "admin");
    EXPECT_EQ(wire::getText(direct.data(), 412, 36, 32), "pw");

    const CommandRequest plain(CommandRoad::Relay, RelayForm::Plain, 111, 0, d);
    const CommandRequest envelope(CommandRoad::Relay, RelayForm::Envelope, 143, 881, d);
    // Both relay forms share their header from 4 to 125. The loop goes by pointer, so the trace
    // can tell the two requests apart by address.
    for (const CommandRequest *q : { &plain, &envelope }) {
        SCOPED_TRACE(q == &plain ? "plain" : "envelope");
        EXPECT_EQ(q->sendSize(), 256u);
        EXPECT_EQ(wire::getLE32s(q->data(), 412, 4), 1001);
        EXPECT_EQ(wire::getText(q->data(), 412, 8, 50), WQDevice::relayDomain(10001));
        EXPECT_EQ(wire::getLE32s(q->data(), 412, 58), 5656);
        EXPECT_EQ(wire::getText(q->data(), 412, 62, 32), "admin");
        EXPECT_EQ(wire::getText(q->data(), 412, 94, 32), "pw");
    }
    // What differs between the forms is where the command stands. Plain puts 111 at 0 and leaves
    // 130 at zero; the envelope puts its own code 881 at 0 and moves the command 143 to 130.
    EXPECT_EQ(wire::getLE32s(plain.data(), 412, 0), 111);
    EXPECT_EQ(wire::getLE32s(plain.data(), 412, 130), 0);
    EXPECT_EQ(wire::getLE32s(envelope.data(), 412, 0), 881);
    EXPECT_EQ(wire::getLE32s(envelope.data(), 412, 130), 143);
}

TEST(CommandRequest, HeaderTextsAreCutToTheirSlots)
{
    WQDevice d = sampleDevice();
    // Chosen against the slot sizes: 40 characters overrun the 32-byte name at 4, 32 fill the
    // password at 36 exactly, and 60 overrun the 50-byte domain at 8.
    d.strUsername = std::string(40, 'u');
    d.strPassword = std::string(32, 'p');
    d.strDomain = std::string(60, 'd');
    const CommandRequest direct(CommandRoad::Direct, RelayForm::Plain, 111, 0, d);
    EXPECT_EQ(slot(direct, 4, 32), std::string(32, 'u')); // no NUL when the slot is full
    EXPECT_EQ(slot(direct, 36, 32), std::string(32, 'p')); // the cut name left the password alone
    // 36 + 32 = 68 is the first body byte, so a terminating NUL or a longer copy must not be
    // counted on or spill here.
    EXPECT_EQ(direct.data()[68], 0);
    const CommandRequest relay(CommandRoad::Relay, RelayForm::Plain, 111, 0, d);
    EXPECT_EQ(slot(relay, 8, 50), std::string(50, 'd'));
    // The domain slot ends at 58, where the port starts. An uncut domain would overwrite the port
    // with letters.
    EXPECT_EQ(wire::getLE32s(relay.data(), 412, 58), 5656);

    d.strPassword = std::string();
    const CommandRequest empty(CommandRoad::Direct, RelayForm::Plain, 111, 0, d);
    EXPECT_EQ(slot(empty, 36, 32), std::string(32, '\0'));
}

TEST(CommandRequest, BodyFieldsLandAtTheirFormsOffsets)
{
    const WQDevice d = sampleDevice();
    struct Case {
        const char *what;
        CommandRoad road;
        RelayForm form;
        // The caller gives offsets as in the direct form. The envelope shifts what follows the
        // device ID by 62, not 58, because the four bytes of the wrapped command lie at 130: 68 +
        // 58 = 126 for the ID, then 72 + 62 = 134 for the next field.
        size_t direct;
        size_t expected; // 412: no place
    } cases[] = {
        { "direct keeps the offset", CommandRoad::Direct, RelayForm::Plain, 168, 168 },
        { "plain: + 58", CommandRoad::Relay, RelayForm::Plain, 68, 126 },
        { "plain device ID of the network write", CommandRoad::Relay, RelayForm::Plain, 168, 226 },
        { "envelope device ID", CommandRoad::Relay, RelayForm::Envelope, 68, 126 },
        { "envelope body after the ID: + 62", CommandRoad::Relay, RelayForm::Envelope, 72, 134 },
        { "envelope last DNS slot", CommandRoad::Relay, RelayForm::Envelope, 137, 199 },
        { "envelope: no place inside the ID", CommandRoad::Relay, RelayForm::Envelope, 70, 412 },
        { "header offsets are not body", CommandRoad::Direct, RelayForm::Plain, 36, 412 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Command and envelope code are the same in every row, so the road and the form alone
        // account for the different places.
        CommandRequest q(c.road, c.form, 143, 881, d);
        EXPECT_EQ(q.placeOf(c.direct), c.expected);
        // The write has to agree with placeOf: it fails exactly where placeOf gives 412. Four
        // different byte values make a wrong byte order or a shifted write visible.
        const bool ok = q.putInt32("field", c.direct, 0x01020304);
        EXPECT_EQ(ok, c.expected < 412);
        if (ok) {
            EXPECT_EQ(wire::getLE32s(q.data(), 412, c.expected), 0x01020304);
        }
    }
}

TEST(CommandRequest, FieldsBeyondTheBytesSentAreRefusedByName)
{
    const WQDevice d = sampleDevice();
    // Grid cells of an alarm write start at direct 139: plain relay 197, so
    // 59 cells fit in the 256 bytes sent and a 60th would be lost.
    const std::string fits(59, '\1'), spills(60, '\1');
    CommandRequest ok(CommandRoad::Relay, RelayForm::Plain, 122, 0, d);
    // The slot size of 64 is larger than both texts, so a refusal can come from the 256-byte limit
    // alone and not from the slot.
    EXPECT_TRUE(ok.putText("grid cells", 139, 64, fits));
    EXPECT_FALSE(ok.refused());
    // Built anew, so that refused() and the name it keeps come from this one field.
    CommandRequest lost(CommandRoad::Relay, RelayForm::Plain, 122, 0, d);
    EXPECT_FALSE(lost.putText("grid cells", 139, 64, spills));
    EXPECT_TRUE(lost.refused());
    // The refusal text has to name the field and the limit it broke, which lets a caller see why
    // nothing could be sent.
    EXPECT_NE(lost.refusedField().find("grid cells"), std::string::npos);
    EXPECT_NE(lost.refusedField().find("256"), std::string::npos);
    // The direct form sends 412 bytes: the same field goes.
    CommandRequest direct(CommandRoad::Direct, RelayForm::Plain, 122, 0, d);
    EXPECT_TRUE(direct.putText("grid cells", 139, 64, spills));
    // An int32 straddling the end of the relay bytes.
    CommandRequest edge(CommandRoad::Relay, RelayForm::Plain, 122, 0, d);
    EXPECT_TRUE(edge.putInt32("last", 194, 1)); // 252..255
    EXPECT_FALSE(edge.putInt32("past", 196, 1)); // 254..257
    EXPECT_EQ(edge.refusedField().substr(0, 4), "past");
}

TEST(CommandReply, ReadsAreBoundedAndMissingBytesAreZero)
{
    uint8_t buf[412] = {};
    wire::putLE32(buf, sizeof buf, 0, 211);
    wire::putLE32(buf, sizeof buf, 4, 2002);
    wire::putLE32(buf, sizeof buf, 8, 1011);
    // 348 + 64 = 412, so the text ends on the buffer's last byte and a reader looking for a NUL
    // would run out of it.
    std::memset(buf + 348, 'x', 64); // a text that fills the end without a NUL
    const CommandReply r(buf, 412);
    EXPECT_EQ(r.code(), 211);
    EXPECT_EQ(r.status(), 2002);
    EXPECT_EQ(r.reason(), 1011);
    EXPECT_EQ(r.textAt(348, 64), std::string(64, 'x'));
    // Of the 64 bytes asked for, 412 - 400 = 12 exist.
    EXPECT_EQ(r.textAt(400, 64), std::string(12, 'x')); // never past the buffer
    // Bytes 410 and 411 hold 'x' (0x78) and the two after them count as zero, which gives
    // 0x00007878, or 30840.
    EXPECT_EQ(r.int32At(410), int32_t('x' | ('x' << 8)));
    // The last valid index is 411; one past it reads as zero.
    EXPECT_EQ(r.byteAt(412), 0);
}

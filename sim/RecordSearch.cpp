// The recording protocol's handlers on camera and relay ports; see
// RecordSearch.h.
#include "sim/RecordSearch.h"

#include <cstdlib>

namespace sim {

namespace {

constexpr std::chrono::milliseconds kRequestWait{5000};
constexpr int32_t kAesLogin = 1167;
constexpr int32_t kLegacyLogin = 154;
constexpr int32_t kSearch = 150;
constexpr int32_t kRelaySearch = 1015;
constexpr int32_t kOldRelayLogin = 1017;
constexpr size_t kLegacySize = 412;
constexpr size_t kSearchSize = 128;
constexpr size_t kRelaySize = 256;
constexpr size_t kRelayLoginSize = 520;

// Fills the request up to its full size, counting the bytes already there: a 4-byte head and a
// size of 128 leave 124 to read. The request must not be longer than size, or the subtraction
// wraps. On failure the connection is closed here, so callers just return.
bool readRest(Connection &c, Bytes &request, size_t size)
{
    if (c.readExact(size - request.size(), request, kRequestWait) == ReadStatus::Ok)
        return true;
    c.close();
    return false;
}

} // namespace

int32_t deviceOfRelayDomain(const std::string &domain)
{
    const size_t dot = domain.find('.');
    const std::string digits = domain.substr(0, dot);
    // Nine digits at most keep the value within int32_t, as 999999999 is below 2147483647. Without
    // a dot the whole text is taken as the id, so "12345" and "12345.x" both give 12345.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return int32_t(std::strtol(digits.c_str(), nullptr, 10));
}

RequestHandler RecordSearch::cameraRequests(std::shared_ptr<MemoryCard> card)
{
    return [card](Connection &c, const Bytes &head) {
        Bytes request = head;
        // The head must already hold the 4-byte code; it stays at the front of the request, so
        // offsets count from the code.
        const int32_t code = wire::getLE32s(head, 0);
        if (code == kLegacyLogin) {
            if (readRest(c, request, kLegacySize)) {
                c.write(card->answerLegacy(request));
                c.close();
            }
        } else if (code == kSearch) {
            // The search body follows the code directly, from offset 4; reading all 128 bytes
            // first makes sure it is there to copy.
            if (readRest(c, request, kSearchSize))
                card->serveSearch(c, Bytes(request.begin() + 4, request.begin() + 4 + MemoryCard::kBodySize), code);
        } else {
            c.close();
        }
    };
}

RequestHandler RecordSearch::relayRequests(CardLookup cards)
{
    return [cards](Connection &c, const Bytes &head) {
        Bytes request = head;
        // Both relay requests have the same size, so the whole header is read before the code is
        // looked at. An unknown code is therefore closed only after its 256 bytes have come.
        if (!readRest(c, request, kRelaySize))
            return;
        const int32_t code = wire::getLE32s(head, 0);
        const std::shared_ptr<MemoryCard> card = cards ? cards(deviceOfRelayDomain(wire::getText(request, 8, 50))) : nullptr;
        if (!card || wire::getLE32s(request, 4) != 1001) {
            c.close(); // a header that does not check out
            return;
        }
        if (code == kOldRelayLogin) {
            c.write(card->answerOldRelay(request));
            c.close();
            return;
        }
        if (code != kRelaySearch) {
            c.close();
            return;
        }
        // The script is copied once, so a test that changes it meanwhile does not alter the number
        // of waits for this request.
        const MemoryCardScript s = card->script();
        for (int k = 0; k < s.relayWaits; ++k)
            if (!card->writeWaitHeader(c, MemoryCard::kRelayWaiting, 0, 0))
                return;
        card->serveSearch(c, Bytes(request.begin() + 62, request.begin() + 62 + MemoryCard::kBodySize), code);
    };
}

TcpServer::Handler RecordSearch::cameraHandler(CameraLogin login, std::shared_ptr<MemoryCard> card, RequestHandler others)
{
    return [login, card, others](Connection &c) {
        Bytes head;
        if (c.readExact(4, head, kRequestWait) != ReadStatus::Ok)
            return;
        // Only the code has been read at this point. Other requests differ in length, so their
        // handler gets the 4 bytes and reads the rest itself.
        if (wire::getLE32s(head, 0) != kAesLogin) {
            if (others)
                others(c, head);
            else
                c.close();
            return;
        }
        Bytes request = head;
        if (!readRest(c, request, CameraLogin::kRequestSize))
            return;
        Bytes answer = login.answerAes(request);
        // The stamp changes the answer in place and so has to come before the write. The card is
        // used without a null test here, so this handler needs a real one.
        card->stampAesAnswer(answer);
        c.write(answer);
        c.close();
    };
}

TcpServer::Handler RecordSearch::relayHandler(RelayServer relay, CardLookup cards, RequestHandler others)
{
    return [relay, cards, others](Connection &c) {
        Bytes head;
        if (c.readExact(4, head, kRequestWait) != ReadStatus::Ok)
            return;
        if (wire::getLE32s(head, 0) != kAesLogin) {
            if (others)
                others(c, head);
            else
                c.close();
            return;
        }
        Bytes request = head;
        if (!readRest(c, request, kRelayLoginSize))
            return;
        Bytes answer = relay.answerLogin(request);
        // The device id is read from offset 13 of the login request. Without a lookup function or
        // a card, the relay's answer goes out unchanged.
        if (const auto card = cards ? cards(wire::getLE32s(request, 13)) : nullptr) {
            // The relay passes the device's record fields on; it has no
            // version byte of its own.
            const int8_t version = answer.size() > 12 ? int8_t(answer[12]) : 0;
            // Stamping also sets the card's version in byte 12, so the relay's value is saved
            // before and put back after. The size tests keep an answer of 12 bytes or fewer from
            // being indexed past its end.
            card->stampAesAnswer(answer);
            if (answer.size() > 12)
                answer[12] = uint8_t(version);
        }
        c.write(answer);
        c.close();
    };
}

} // namespace sim

/*
 * Turns a list of items into the text of the keychain's file and back, without touching any file
 * itself. Writing uses the second format, closed by a count of the items; reading picks the format
 * from the header, then decodes the rest line by line. One bad line or a count that does not match
 * rejects the whole text and leaves the caller's list empty, so a partial store cannot pass for a
 * full one.
 */
#include "platform/KeychainFile.h"

#include <QByteArray>

#include <charconv>

namespace platform::keychainfile {

namespace {

constexpr std::string_view kHeaderV1 = "wqkeychain 1\n";
constexpr std::string_view kHeaderV2 = "wqkeychain 2\n";
constexpr std::string_view kEnd = "end ";

std::string enc(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size())).toBase64().toStdString();
}

bool dec(std::string_view field, std::string &out)
{
    // Leaves out as it was, so the caller must hand in an empty string; parseWhole does, with a
    // fresh Item for each line.
    if (field.empty())
        return true; // Base64 of the empty text
    auto r = QByteArray::fromBase64Encoding(QByteArray(field.data(), qsizetype(field.size())),
                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return false;
    out.assign(r.decoded.constData(), size_t(r.decoded.size()));
    return true;
}

bool parseItem(std::string_view line, Item &item)
{
    // Exactly two spaces must split the line, but a field may be empty: "YQ== Yg== " is service a,
    // account b and empty data.
    const size_t a = line.find(' ');
    const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
        return false;
    return dec(line.substr(0, a), item.service) && dec(line.substr(a + 1, b - a - 1), item.account)
        && dec(line.substr(b + 1), item.data);
}

} // namespace

namespace {

bool parseWhole(std::string_view text, std::vector<Item> &items)
{
    if (text.size() > kMaxFileBytes)
        return false;
    const bool v2 = text.substr(0, kHeaderV2.size()) == kHeaderV2;
    if (!v2 && text.substr(0, kHeaderV1.size()) != kHeaderV1)
        return false;
    // Every line ends with its newline: a file cut inside a line is not whole.
    if (text.back() != '\n')
        return false;
    size_t pos = kHeaderV2.size(); // both headers have one length
    bool ended = false;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (ended)
            return false; // nothing follows the last line
        // No item written by serialize starts like this: padded Base64 comes in groups of four
        // characters, so a first field cannot be the three letters "end".
        if (v2 && line.substr(0, kEnd.size()) == kEnd) {
            const std::string_view digits = line.substr(kEnd.size());
            size_t count = 0;
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
            if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || count != items.size())
                return false;
            ended = true;
            continue;
        }
        Item item;
        if (!parseItem(line, item))
            return false;
        items.push_back(std::move(item));
    }
    return !v2 || ended;
}

} // namespace

bool parse(std::string_view text, std::vector<Item> &items)
{
    items.clear();
    if (parseWhole(text, items))
        return true;
    items.clear(); // never half a store
    return false;
}

std::string serialize(const std::vector<Item> &items)
{
    std::string text(kHeaderV2);
    for (const Item &it : items)
        text += enc(it.service) + ' ' + enc(it.account) + ' ' + enc(it.data) + '\n';
    text += std::string(kEnd) + std::to_string(items.size()) + '\n';
    return text;
}

} // namespace platform::keychainfile

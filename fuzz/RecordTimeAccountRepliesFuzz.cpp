// Fuzzes a device's replies to the recording settings (213), date-and-time
// (215) and account (217) reads: the input is the reply as it arrived (cut or
// padded to the 412-byte buffer), judged as the exchange judges it and then
// read into each record as an accepted reply would be.
#include "WQSDK/settings/AccountInfoSetting.h"
#include "WQSDK/settings/CommandExchange.h"
#include "WQSDK/settings/DateTimeSetting.h"
#include "WQSDK/settings/RecordSetting.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::array<uint8_t, commandframe::kFrameSize> buf {};
    const size_t received = std::min(size, buf.size());
    std::copy(data, data + received, buf.begin());
    const CommandReply reply(buf.data(), received);

    CommandSpec spec;
    spec.request = DateTimeSetting::kDateTimeWrite;
    spec.reasonResults = { { 1014, -275 } };
    (void)CommandExchange::standardJudge(spec, reply);

    RecordInfo record;
    RecordSetting::fillRecordInfo(record, reply);
    DateTimeInfo time;
    DateTimeSetting::fillDateTimeInfo(time, reply);
    AccountInfo account;
    AccountInfoSetting::fillAccountInfo(account, reply);
    return 0;
}

// The common shape of a settings service built on CommandExchange: the
// entries of a read and a write (a new operation id, the missing-argument
// answers, direct road first and the relay on -257 while the operation is
// current), one road of a read that fills a fresh record, and the command
// description with the exchange's usual waits.
//
// A write copies the caller's record on the caller's thread before anything
// is sent, so both roads send the values it had when the write was called.
//
// Header only; any worker thread.
#pragma once

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/CommandExchange.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace settingsservice {

// A command of the family with five read attempts of 5 s on either road.
// What arrived is judged and the rest of the 412 bytes reads as zero: older
// firmware answers with shorter records.
inline CommandSpec wholeReplySpec(int32_t request, int32_t directWriteFailure, int32_t relayWriteFailure,
    RelayForm form = RelayForm::Plain, int32_t envelopeCode = 0)
{
    CommandSpec s;
    s.request = request;
    s.relayForm = form;
    s.envelopeCode = envelopeCode;
    s.reading = ReplyReading::Tolerant;
    s.direct = { WaitLength::FiveSeconds, WaitLength::FiveSeconds };
    s.relay = { WaitLength::FiveSeconds, WaitLength::FiveSeconds };
    s.directWriteFailure = directWriteFailure;
    s.relayWriteFailure = relayWriteFailure;
    return s;
}

// A read entry. road(device, CommandRoad, opID) runs one road and gives its
// record; the last road's record is returned. Nothing for a missing device.
template <class Record, class Road>
std::shared_ptr<Record> getEntry(
    const std::shared_ptr<WQDevice> &device, OperationCounter &counter, Road road)
{
    const uint32_t opID = counter.begin();
    if (!device)
        return nullptr;
    const std::shared_ptr<WQDevice> held = device;
    std::shared_ptr<Record> last;
    CommandExchange::runRoads(held->nDevID, counter, opID, [&](CommandRoad r) {
        last = road(held, r, opID);
        return last->nResult;
    });
    return last;
}

// A write entry. road(device, record copy, CommandRoad, opID) runs one road
// and gives its result. -274 for a missing device or record.
template <class Record, class Road>
int32_t setEntry(const std::shared_ptr<WQDevice> &device, const std::shared_ptr<Record> &record,
    OperationCounter &counter, Road road)
{
    const uint32_t opID = counter.begin();
    if (!device || !record)
        return ResultCode::BadArgument;
    const std::shared_ptr<WQDevice> held = device;
    const auto values = std::make_shared<const Record>(*record);
    return CommandExchange::runRoads(
        held->nDevID, counter, opID, [&](CommandRoad r) { return road(held, values, r, opID); });
}

// One road of a read whose request carries the device ID at 68: a fresh
// record holding -257, filled by decode from an accepted reply, its nResult
// the road's result.
template <class Record>
std::shared_ptr<Record> readRoad(const std::shared_ptr<WQDevice> &device, CommandRoad road,
    const CommandSpec &spec, const OperationCounter &counter, uint32_t opID,
    void (*decode)(Record &, const CommandReply &))
{
    auto record = std::make_shared<Record>();
    record->nResult = ResultCode::ConnectFailed;
    if (!device)
        return record;
    const int32_t devID = device->nDevID;
    CommandBody body;
    body.build = [devID](CommandRequest &q) { return q.putInt32("device ID", 68, devID); };
    body.decode = [&record, decode](const CommandReply &r) { decode(*record, r); };
    record->nResult = CommandExchange::runRoad(*device, road, spec, body, counter, opID).result;
    return record;
}

// One road of a write: -274 for a missing argument, else the road's result.
inline int32_t writeRoad(const std::shared_ptr<WQDevice> &device, bool hasRecord, CommandRoad road,
    const CommandSpec &spec, const OperationCounter &counter, uint32_t opID,
    std::function<bool(CommandRequest &)> build)
{
    if (!device || !hasRecord)
        return ResultCode::BadArgument;
    CommandBody body;
    body.build = std::move(build);
    return CommandExchange::runRoad(*device, road, spec, body, counter, opID).result;
}

} // namespace settingsservice

// The SDK's entry class; see LibContext.h.
#include "WQSDK/connect/LibContext.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/player/FFMPEGDecoder.h"

// Forwards to two other classes and keeps nothing itself: decoder set-up goes to FFMPEGDecoder,
// the zone index to GlobleVar, while ReleaseResuorce only returns true.
bool LibContext::InitResuorce()
{
    FFMPEGDecoder::staticInitialize();
    return true;
}

bool LibContext::ReleaseResuorce()
{
    return true;
}

void LibContext::setZoneIndex(int32_t index)
{
    GlobleVar::setZoneIndex(index);
}

int32_t LibContext::getZoneIndex()
{
    return GlobleVar::getZoneIndex();
}

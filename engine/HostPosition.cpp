/*
 * Copies each field the host's play head reports into a HostPosition and keeps the struct's
 * defaults for fields it leaves out. A missing play head or position gives an empty result.
 */
#include "engine/HostPosition.h"

std::optional<HostPosition> readHostPosition (juce::AudioPlayHead* head)
{
    if (head == nullptr)
        return {};

    const auto info = head->getPosition();

    if (! info.hasValue())
        return {};

    HostPosition host;

    if (const auto bpm = info->getBpm())
        host.bpm = *bpm;

    if (const auto signature = info->getTimeSignature())
    {
        host.numerator = signature->numerator;
        host.denominator = signature->denominator;
    }

    if (const auto ppq = info->getPpqPosition())
        host.ppqPosition = *ppq;

    // Recording without playing also sets the flag.
    host.playingOrRecording = info->getIsPlaying() || info->getIsRecording();
    return host;
}

#include "base/AudioProcessorBrevoxa.h"
#include "base/StateTextGuard.h"

namespace juce
{

void AudioProcessorBrevoxa::ensureProgramList()
{
    if (programs.empty())
        programs.emplace_back ("Default", String());
}

int AudioProcessorBrevoxa::getNumPrograms()
{
    ensureProgramList();
    return (int) programs.size();
}

int AudioProcessorBrevoxa::getCurrentProgram()
{
    return currentProgram;
}

const String AudioProcessorBrevoxa::getProgramName (int index)
{
    ensureProgramList();

    if (isPositiveAndBelow (index, (int) programs.size()))
        return programs[(size_t) index].first;

    return {};
}

void AudioProcessorBrevoxa::changeProgramName (int, const String&)
{
    ensureProgramList();
}

void AudioProcessorBrevoxa::setCurrentProgram (int index)
{
    currentProgram = index;

    if (updatePending.load (std::memory_order_relaxed)
        || getNumPrograms() <= 1
        || currentProgram == lastAppliedProgram)
        return;

    if (! isPositiveAndBelow (currentProgram, (int) programs.size()))
        return;

    lastAppliedProgram = currentProgram;

    const auto text = String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + " <settings "
                      + programs[(size_t) currentProgram].second + " />";

    // A settings text that does not parse, or that the state text check refuses, leaves nothing
    // to apply: the index stays stored, and the parameters and settings stay as they are. The
    // element is gone before the load, which hands back the names that nothing holds.
    {
        const auto element = brevoxa::parseStateText ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });

        if (element == nullptr)
        {
            brevoxa::releaseUnheldNames();
            return;
        }

        copyXmlToBinary (*element, programStateBlock);
    }

    setStateInformation (programStateBlock.getData(), (int) programStateBlock.getSize());
}

} // namespace juce

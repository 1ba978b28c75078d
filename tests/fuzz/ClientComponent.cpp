/*
 * Creates the first audio-effect class that the VST3 factory compiled into this program offers, as
 * an IComponent, and initializes it with no host context. Teardown runs in reverse: terminate,
 * release the component, then release the factory. setState copies the caller's bytes into a
 * MemoryStream and hands it to the component; getState returns whatever the component writes.
 * Callers check isCreated first, since setState and getState use the component without a null
 * test.
 */
#include "ClientComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

// The client's entry point, compiled into this program.
extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace tarnwick::testing
{

using namespace Steinberg;

struct ClientComponent::Impl
{
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;

    Impl()
    {
        factory = GetPluginFactory();

        if (factory == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;

            if (factory->getClassInfo (i, &info) == kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                void* object = nullptr;

                if (factory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk)
                    component = static_cast<Vst::IComponent*> (object);

                // Stops at the first audio-effect class even if its instance could not be made, so
                // later classes are never tried.
                break;
            }
        }

        // Initialized only when an instance exists; teardown pairs it with terminate.
        if (component != nullptr)
            component->initialize (nullptr);
    }

    ~Impl()
    {
        if (component != nullptr)
        {
            // terminate comes before release, the reverse of creation then initialize.
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();
    }
};

ClientComponent::ClientComponent() : impl (std::make_unique<Impl>()) {}
ClientComponent::~ClientComponent() = default;

bool ClientComponent::isCreated() const
{
    return impl->component != nullptr;
}

bool ClientComponent::setState (const void* data, size_t size)
{
    // The stream owns a copy of exactly the given bytes, as a host's stream would.
    MemoryStream stream;
    // The size is set before the copy so getData has room; a size of 0 skips the copy, so data may
    // then be null.
    stream.setSize ((TSize) size);

    if (size > 0)
        std::memcpy (stream.getData(), data, size);

    return impl->component->setState (&stream) == kResultOk;
}

juce::MemoryBlock ClientComponent::getState()
{
    MemoryStream stream;

    if (impl->component->getState (&stream) != kResultOk)
        return {};

    // A failed getState yields an empty block rather than partial bytes.
    return { stream.getData(), (size_t) stream.getSize() };
}

} // namespace tarnwick::testing

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tarnwick::testing
{

/** The plug-in's VST3 component, created through the factory of the framework's VST3 client
    compiled into this program (not loaded from the bundle), so that sanitizers see the client's
    own reading of component states. States go in and out through IComponent::setState and
    IComponent::getState as exact bytes. */
class ClientComponent
{
public:
    ClientComponent();
    ~ClientComponent();

    bool isCreated() const;

    /** Hands exactly these bytes to IComponent::setState; returns whether it answered kResultOk. */
    bool setState (const void* data, size_t size);

    /** The bytes that IComponent::getState writes. */
    juce::MemoryBlock getState();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tarnwick::testing

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::resources
{

/** A resource's type or name: a number (ordinal) or a text. */
struct ResourceId
{
    std::optional<uint16_t> ordinal;
    std::u16string text;

    bool operator== (uint16_t number) const { return ordinal == number; }
};

/** One resource of a compiled resource (.res) file. */
struct Resource
{
    ResourceId type;
    ResourceId name;
    uint16_t memoryFlags = 0;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

/** Reads a 32-bit compiled resource file: a sequence of entries, each a header (data size, header
    size, type, name, data version, memory flags, language, version, characteristics) followed by
    the data, every header and every data block starting on a 4-byte boundary. The first entry of
    such a file is an empty marker entry and is left out. Throws std::runtime_error on malformed
    input. */
std::vector<Resource> readResourceFile (const std::vector<uint8_t>& bytes);

/** One node of a version resource: VS_VERSIONINFO, StringFileInfo, a string table, a string,
    VarFileInfo or a Var. Each node is (length, value length, type, key, padding, value, padding,
    children); the value length counts 16-bit characters for text values (type 1), bytes otherwise. */
struct VersionNode
{
    std::u16string key;
    uint16_t type = 0;
    std::vector<uint8_t> value;
    std::vector<VersionNode> children;

    /** The child with this key, or null. */
    const VersionNode* child (const std::u16string& childKey) const;

    /** A text value up to its terminator. */
    std::u16string text() const;
};

/** Reads a VERSIONINFO resource's data. Throws std::runtime_error on malformed input. */
VersionNode readVersionInfo (const std::vector<uint8_t>& data);

/** The fixed file information (VS_FIXEDFILEINFO) at the head of a version resource. */
struct FixedFileInfo
{
    uint32_t signature, structVersion;
    uint32_t fileVersionMS, fileVersionLS, productVersionMS, productVersionLS;
    uint32_t fileFlagsMask, fileFlags, fileOS, fileType, fileSubtype, fileDateMS, fileDateLS;
};

/** Reads the fixed file information from the VS_VERSION_INFO node's value. */
FixedFileInfo readFixedFileInfo (const VersionNode& root);

} // namespace tarnwick::resources

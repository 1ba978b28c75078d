/*
 * Reads Windows resource data and version information from bytes with bounds checks, throwing
 * std::runtime_error for any field that runs past its range. Reader is a little-endian cursor over
 * a byte range of a vector it references, so that vector must outlive it. readResourceFile walks
 * entries made of size fields, an id pair, padding and data. readVersionInfo builds a VersionNode
 * tree by recursion, and readFixedFileInfo decodes a root value of 13 dwords.
 */
#include "ResourceFile.h"

#include <algorithm>
#include <stdexcept>

namespace tarnwick::resources
{

namespace
{
/** Little-endian reads with bounds checks over one byte range. */
class Reader
{
public:
    Reader (const std::vector<uint8_t>& bytesIn, size_t beginIn, size_t endIn)
        : bytes (bytesIn), position (beginIn), end (endIn)
    {
        if (endIn > bytesIn.size() || beginIn > endIn)
            throw std::runtime_error ("range outside the data");
    }

    uint16_t word()
    {
        need (2);
        const auto value = uint16_t (bytes[position] | (bytes[position + 1] << 8));
        position += 2;
        return value;
    }

    uint32_t dword()
    {
        // Reading the low word into its own variable fixes the order of the two reads; in a single
        // expression the two word() calls could run in either order.
        const uint32_t low = word();
        return low | (uint32_t (word()) << 16);
    }

    std::u16string text()
    {
        std::u16string result;

        for (auto c = word(); c != 0; c = word())
            result += char16_t (c);

        return result;
    }

    ResourceId id()
    {
        ResourceId result;
        need (2);

        // Two 0xFF bytes introduce a 16-bit ordinal; otherwise the id is a zero-terminated UTF-16
        // string.
        if (bytes[position] == 0xFF && bytes[position + 1] == 0xFF)
        {
            position += 2;
            result.ordinal = word();
        }
        else
        {
            result.text = text();
        }

        return result;
    }

    std::vector<uint8_t> take (size_t count)
    {
        need (count);
        std::vector<uint8_t> result (bytes.begin() + long (position), bytes.begin() + long (position + count));
        position += count;
        return result;
    }

    /** Moves to the next multiple of 4, counted from the given origin. The padding after the last
        item of a range may lie outside the range's length: the position then stops at its end. */
    void align (size_t origin = 0)
    {
        // For example, origin 0 and position 10 give offset 2, so the position moves to 12.
        const auto offset = (position - origin) % 4;

        if (offset != 0)
            position = std::min (position + 4 - offset, end);
    }

    void skip (size_t count)
    {
        need (count);
        position += count;
    }

    void seek (size_t to)
    {
        if (to > end)
            throw std::runtime_error ("position outside the data");

        position = to;
    }

    size_t tell() const { return position; }
    bool atEnd() const { return position >= end; }

private:
    void need (size_t count) const
    {
        if (position + count > end)
            throw std::runtime_error ("data ends inside a field");
    }

    const std::vector<uint8_t>& bytes;
    size_t position, end;
};

VersionNode readNode (const std::vector<uint8_t>& data, size_t begin, size_t origin)
{
    // This first reader is bounded only by the data, since it reads the length word before the
    // node's own bounds are known.
    Reader header (data, begin, data.size());
    const auto length = header.word();

    // Six bytes hold the three header words. Requiring at least that many also makes every child
    // advance the parent's loop.
    if (length < 6 || begin + length > data.size())
        throw std::runtime_error ("version node length outside the data");

    Reader reader (data, begin, begin + length);
    reader.skip (2);
    const auto valueLength = reader.word();

    VersionNode node;
    node.type = reader.word();
    node.key = reader.text();
    reader.align (origin);

    if (valueLength > 0)
    {
        // For type 1 the value length counts 16-bit characters, so 5 means 10 bytes; for other
        // types it counts bytes.
        node.value = reader.take (node.type == 1 ? size_t (valueLength) * 2 : size_t (valueLength));
        reader.align (origin);
    }

    while (! reader.atEnd())
    {
        const auto childStart = reader.tell();
        node.children.push_back (readNode (data, childStart, origin));

        // readNode returns no end position, so the child's length word is read again, bounded by
        // the parent's end, and the cursor jumps past the child. seek throws if the child claims
        // more than the parent holds.
        Reader childHeader (data, childStart, begin + length);
        reader.seek (childStart + childHeader.word());

        reader.align (origin);
    }

    return node;
}
} // namespace

std::vector<Resource> readResourceFile (const std::vector<uint8_t>& bytes)
{
    std::vector<Resource> resources;
    Reader reader (bytes, 0, bytes.size());
    bool first = true;

    while (! reader.atEnd())
    {
        const auto start = reader.tell();
        const auto dataSize = reader.dword();
        const auto headerSize = reader.dword();

        Resource resource;
        resource.type = reader.id();
        resource.name = reader.id();
        reader.align();
        reader.dword(); // data version
        resource.memoryFlags = reader.word();
        resource.language = reader.word();
        reader.dword(); // version
        reader.dword(); // characteristics

        // The header size must equal exactly what the fields used, including the padding after the
        // ids.
        if (reader.tell() != start + headerSize)
            throw std::runtime_error ("resource header size does not match its fields");

        resource.data = reader.take (dataSize);

        reader.align();

        // Only the first entry may be the empty marker, with no data and both ids equal to 0; it
        // is dropped.
        const auto isMarker = first && dataSize == 0 && resource.type == 0 && resource.name == 0;
        first = false;

        if (! isMarker)
            resources.push_back (std::move (resource));
    }

    return resources;
}

const VersionNode* VersionNode::child (const std::u16string& childKey) const
{
    for (const auto& c : children)
        if (c.key == childKey)
            return &c;

    return nullptr;
}

std::u16string VersionNode::text() const
{
    std::u16string result;

    // Stops at a zero character or at the last full pair, so an odd trailing byte is ignored.
    for (size_t i = 0; i + 1 < value.size(); i += 2)
    {
        const auto c = char16_t (value[i] | (value[i + 1] << 8));

        if (c == 0)
            break;

        result += c;
    }

    return result;
}

VersionNode readVersionInfo (const std::vector<uint8_t>& data)
{
    // The whole buffer is the root node, with alignment counted from its start.
    return readNode (data, 0, 0);
}

FixedFileInfo readFixedFileInfo (const VersionNode& root)
{
    // 52 bytes are the 13 dwords read below.
    if (root.value.size() != 52)
        throw std::runtime_error ("fixed file information is not 52 bytes long");

    Reader reader (root.value, 0, root.value.size());
    FixedFileInfo info {};

    for (auto* field : { &info.signature, &info.structVersion, &info.fileVersionMS, &info.fileVersionLS,
                         &info.productVersionMS, &info.productVersionLS, &info.fileFlagsMask, &info.fileFlags,
                         &info.fileOS, &info.fileType, &info.fileSubtype, &info.fileDateMS, &info.fileDateLS })
        *field = reader.dword();

    return info;
}

} // namespace tarnwick::resources

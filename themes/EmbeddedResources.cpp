/*
 * Finds embedded resources by identifier with a linear, exact, case-sensitive strcmp scan over
 * EmbeddedResources::entries. Both getters share findEmbeddedResource, and a null or unknown
 * identifier gives nullptr.
 */
#include "themes/EmbeddedResources.h"

#include <cstring>
#include <span>

namespace
{
const EmbeddedResources::Entry* findEmbeddedResource (const char* identifier)
{
    if (identifier == nullptr)
        return nullptr;

    for (const auto& entry :
         std::span (EmbeddedResources::entries, static_cast<size_t> (EmbeddedResources::entryCount)))
        if (std::strcmp (entry.identifier, identifier) == 0)
            return &entry;

    return nullptr;
}
} // namespace

const char* getEmbeddedResource (const char* identifier, int& sizeInBytes)
{
    if (const auto* entry = findEmbeddedResource (identifier))
    {
        sizeInBytes = entry->size;
        return reinterpret_cast<const char*> (entry->data);
    }

    // The size is written on every path, so a failed lookup sets the caller's int to 0 instead of
    // leaving its old value.
    sizeInBytes = 0;
    return nullptr;
}

const char* getEmbeddedResourceFileName (const char* identifier)
{
    const auto* entry = findEmbeddedResource (identifier);
    return entry != nullptr ? entry->fileName : nullptr;
}

#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <juce_core/juce_core.h>

namespace fileSystemTesting
{
/** Every entry directly inside a folder, hidden ones included, sorted; what a
    failed write must not add to. */
inline std::vector<std::string> namesIn (const juce::File& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator (folder.getFullPathName().toStdString(), error))
        names.push_back (entry.path().filename().string());
    std::sort (names.begin(), names.end());
    return names;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** A block's bytes as they are, valid UTF-8 or not. */
inline std::string stringOf (const juce::MemoryBlock& block)
{
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

inline juce::MemoryBlock blockOf (const std::string& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

/** Raw bytes as they come in a file name or a plugin state, valid UTF-8 or not. */
inline juce::String rawText (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}

/** Writes the bytes as the whole file, making its folder when missing. */
inline bool writeBytes (const juce::File& file, const std::string& bytes)
{
    return file.getParentDirectory().createDirectory().wasOk() &&
           file.replaceWithData (bytes.data(), bytes.size());
}

inline std::filesystem::path pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

/** The file's permission bits; 0 when it is missing. */
inline mode_t permissionsOf (const juce::File& file)
{
    struct stat status;
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

/** Lowers the process's file-size limit for its lifetime, as a nearly full
    disk would: a write past it comes back short, and the next one fails.
    SIGXFSZ is ignored meanwhile, so that such a write fails instead of the
    process being killed. It holds for every file the process writes, a log
    file too: report nothing while it lasts. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto lowered = saved;
        lowered.rlim_cur = maxBytes;
        ::setrlimit (RLIMIT_FSIZE, &lowered);
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler) (int) = SIG_DFL;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
};
} // namespace fileSystemTesting

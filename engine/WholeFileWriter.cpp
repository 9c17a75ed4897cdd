#include "engine/WholeFileWriter.h"

#include <cstdio>

namespace
{
/** Chains of symbolic links are followed no deeper than the system follows them. */
constexpr int maxLinksFollowed = 40;

class FileStreamOutput final : public WholeFileOutput
{
public:
    // Without a buffer JUCE hands every write straight to the system and
    // reports a short one; with one, a short write while it empties the buffer
    // on flush goes unnoticed.
    explicit FileStreamOutput (const juce::File& file) : stream (file, 0) {}

    /** A file that was already there would be appended to. */
    bool openedEmpty() { return stream.openedOk() && stream.getPosition() == 0; }

    bool write (const void* data, size_t numBytes) override
    {
        // The system may take fewer bytes than offered, as when the disk fills
        // up; the rest is offered again, and a write that takes none fails.
        const auto* bytes = static_cast<const char*> (data);
        while (numBytes > 0)
        {
            const auto before = stream.getPosition();
            if (stream.write (bytes, numBytes))
                return true;

            const auto taken = static_cast<size_t> (stream.getPosition() - before);
            if (taken == 0 || taken >= numBytes)
                return false;

            bytes += taken;
            numBytes -= taken;
        }
        return true;
    }

    bool flush() override
    {
        stream.flush();
        return stream.getStatus().wasOk();
    }

private:
    juce::FileOutputStream stream;
};

bool isAbsoluteLinkText (const juce::String& text)
{
#if JUCE_WINDOWS
    return juce::File::isAbsolutePath (text);
#else
    // JUCE would take a leading "~" for a home folder; to the system it is
    // part of a name relative to the link's folder.
    return text.startsWithChar ('/');
#endif
}

/** A name of its own beside the target: hidden, and without the target's
    extension, so that no listing of "*.xml" shows one a crash left behind. It
    is short whatever the target's name, which may be as long as a name can be. */
juce::File temporaryFileBeside (const juce::File& target)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto candidate = target.getSiblingFile (
            ".tamborix-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
        if (!candidate.exists() && !candidate.isSymbolicLink())
            return candidate;
    }
    return {};
}

bool writeAndFlush (const juce::File& temporary, const void* data, size_t numBytes,
                    const WholeFileOutputOpener& openOutput)
{
    // The output closes the file as this returns, before it is renamed or removed.
    const auto output = openOutput (temporary);
    return output != nullptr && (numBytes == 0 || output->write (data, numBytes)) && output->flush();
}

bool moveOver (const juce::File& temporary, const juce::File& target)
{
    // An empty folder in the target's place counts as no file; it goes only
    // once the new file is complete. rmdir refuses a folder with contents.
    if (target.isDirectory() && !target.deleteFile())
        return false;

    return renameInOneStep (temporary, target);
}
} // namespace

std::unique_ptr<WholeFileOutput> openFileOutput (const juce::File& file)
{
    auto output = std::make_unique<FileStreamOutput> (file);
    if (!output->openedEmpty())
        return nullptr;
    return output;
}

juce::File resolveWriteTarget (const juce::File& file)
{
    auto target = file;
    for (int followed = 0; target.isSymbolicLink(); ++followed)
    {
        if (followed == maxLinksFollowed)
            return {};

        const auto linkText = target.getNativeLinkedTarget();
        target = isAbsoluteLinkText (linkText) ? juce::File (linkText)
                                               : juce::File (target.getParentDirectory().getFullPathName() +
                                                             juce::File::getSeparatorString() + linkText);
    }
    return target;
}

bool replaceFileWhole (const juce::File& file, const void* data, size_t numBytes,
                       const WholeFileOutputOpener& openOutput)
{
    const auto target = resolveWriteTarget (file);
    if (target == juce::File())
        return false;

    const auto temporary = temporaryFileBeside (target);
    if (temporary == juce::File())
        return false;

    if (writeAndFlush (temporary, data, numBytes, openOutput) && moveOver (temporary, target))
        return true;

    temporary.deleteFile();
    return false;
}

bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return replaceFileWhole (file, bytes.getData(), bytes.getSize());
}

bool renameInOneStep (const juce::File& from, const juce::File& to)
{
    if (to == juce::File())
        return false;

#if JUCE_WINDOWS
    return from.replaceFileIn (to);
#else
    // rename replaces what is there in one step; JUCE's own moves delete it
    // first, or copy over it when renaming fails.
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
#endif
}

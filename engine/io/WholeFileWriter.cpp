#include "engine/io/WholeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Chains of symbolic links are followed no deeper than the system follows them. */
constexpr int maxLinksFollowed = 40;

// Temporary files are named prefix, up to 16 hexadecimal digits, suffix.
const juce::String temporaryPrefix{".tamborix-"};
const juce::String temporarySuffix{".tmp"};
constexpr int maxTemporaryDigits = 16;

/** Far longer than any write takes, even of a process the system holds up. */
const auto temporaryFileLifetime = juce::RelativeTime::hours (1);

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
            temporaryPrefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) +
            temporarySuffix);
        if (!candidate.exists() && !candidate.isSymbolicLink())
            return candidate;
    }
    return {};
}

bool isTemporaryFileName (const juce::String& name)
{
    if (!name.startsWith (temporaryPrefix) || !name.endsWith (temporarySuffix))
        return false;

    const auto digits = name.substring (temporaryPrefix.length(), name.length() - temporarySuffix.length());
    return digits.isNotEmpty() && digits.length() <= maxTemporaryDigits &&
           digits.containsOnly ("0123456789abcdef");
}

/** A process killed during a write leaves its temporary file behind, and
    nothing else would ever remove it. Only files of this writer's own name
    that no write can still be busy with go. */
void removeStaleTemporaryFiles (const juce::File& folder)
{
    const auto staleBefore = juce::Time::getCurrentTime() - temporaryFileLifetime;
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, temporaryPrefix + "*" + temporarySuffix, juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (isTemporaryFileName (file.getFileName()) && !file.isSymbolicLink() &&
            entry.getModificationTime() < staleBefore)
            file.deleteFile();
    }
}

/** Gives the new file the permissions of the one it replaces before any byte
    is in it, so that a file its owner keeps private stays private. Nothing to
    do where there is no such file. */
bool keepPermissions (const juce::File& permissionsOf, const juce::File& temporary)
{
    struct stat replaced;
    if (::stat (permissionsOf.getFullPathName().toRawUTF8(), &replaced) != 0 || !S_ISREG (replaced.st_mode))
        return true;

    return ::chmod (temporary.getFullPathName().toRawUTF8(), replaced.st_mode & 07777) == 0;
}

bool writeAndFlush (const juce::File& permissionsOf, const juce::File& temporary, const void* data,
                    size_t numBytes, const WholeFileOutputOpener& openOutput)
{
    // The output closes the file as this returns, before it is renamed or removed.
    const auto output = openOutput (temporary);
    return output != nullptr && keepPermissions (permissionsOf, temporary) &&
           (numBytes == 0 || output->write (data, numBytes)) && output->flush();
}

/** The real path of a folder, every link on the way resolved; empty when it is missing. */
juce::String realPathOf (const juce::String& folder)
{
    char* const real = ::realpath (folder.isEmpty() ? "/" : folder.toRawUTF8(), nullptr);
    if (real == nullptr)
        return {};

    const auto path = juce::String::fromUTF8 (real);
    std::free (real);
    return path;
}

/** Where the system finds what one link names. juce::File would drop "dir/.."
    as text, while the system steps out of the folder a link in the path
    really leads to, so the folder part is left to the system to resolve. */
juce::File followLink (const juce::File& link)
{
    const auto text = link.getNativeLinkedTarget();
    const auto path =
        isAbsoluteLinkText (text) ? text : link.getParentDirectory().getFullPathName() + "/" + text;

    auto name = path.fromLastOccurrenceOf ("/", false, false);
    auto folder = path.upToLastOccurrenceOf ("/", false, false);
    if (name.isEmpty() || name == "." || name == "..")
    {
        // Text that names a folder: the whole of it is resolved.
        folder = path;
        name = {};
    }

    const auto realFolder = realPathOf (folder);
    if (realFolder.isEmpty())
        return {};

    return juce::File (name.isEmpty() ? realFolder : realFolder.trimCharactersAtEnd ("/") + "/" + name);
}

bool moveOver (const juce::File& temporary, const juce::File& target)
{
    // An empty folder in the target's place counts as no file; it goes only
    // once the new file is complete. rmdir refuses a folder with contents.
    if (target.isDirectory() && !target.deleteFile())
        return false;

    return renameInOneStep (temporary, target);
}
bool replaceWhole (const juce::File& target, const juce::File& permissionsOf, const void* data,
                   size_t numBytes, const WholeFileOutputOpener& openOutput, const FolderSync& syncFolder)
{
    if (target == juce::File())
        return false;

    removeStaleTemporaryFiles (target.getParentDirectory());

    const auto temporary = temporaryFileBeside (target);
    if (temporary == juce::File())
        return false;

    if (writeAndFlush (permissionsOf, temporary, data, numBytes, openOutput) && moveOver (temporary, target))
        return syncFolder (target.getParentDirectory());

    temporary.deleteFile();
    return false;
}

} // namespace

std::unique_ptr<WholeFileOutput> openFileOutput (const juce::File& file)
{
    auto output = std::make_unique<FileStreamOutput> (file);
    if (!output->openedEmpty())
        return nullptr;
    return output;
}

bool syncFolderToDisk (const juce::File& folder)
{
    // A folder its owner lets us write in but not read cannot be synced: the
    // rename stands as it would on a system that never syncs.
    const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == EACCES;

    const auto synced = ::fsync (descriptor) == 0;
    ::close (descriptor);
    return synced;
}

juce::File resolveWriteTarget (const juce::File& file)
{
    auto target = file;
    for (int followed = 0; target.isSymbolicLink(); ++followed)
    {
        if (followed == maxLinksFollowed)
            return {};

        target = followLink (target);
    }
    return target;
}

bool replaceFileWhole (const juce::File& file, const void* data, size_t numBytes,
                       const WholeFileOutputOpener& openOutput, const FolderSync& syncFolder)
{
    const auto target = resolveWriteTarget (file);
    return replaceWhole (target, target, data, numBytes, openOutput, syncFolder);
}

bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return replaceFileWhole (file, bytes.getData(), bytes.getSize());
}

bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes,
                       const juce::File& permissionsOf)
{
    return replaceWhole (resolveWriteTarget (file), permissionsOf, bytes.getData(), bytes.getSize(),
                         openFileOutput, syncFolderToDisk);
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

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Replaces a file whole or not at all. The new contents go to a temporary file in the target's own folder
// (so that the rename stays inside one file system), are flushed and synced to the storage device, and only
// then is the temporary renamed over the target; the folder is synced last so that the rename itself
// survives a power cut. A reader, or a writer killed half-way, sees the old or the new contents, never a
// mix. On any failure, and when a replacement is abandoned, the temporary is removed and the target stays
// exactly as it was.
//
// The temporary is made with O_CREAT | O_EXCL under a name no one can have prepared: it is never an
// existing file and never reached through a symbolic link. A writer killed half-way leaves its temporary
// (<name>.tmp.<random>) behind; the target is untouched.
//
// Permissions: a replaced file passes its permission bits on to the new one; a new file gets 0666 less the
// umask, unless the options give its mode. The new file belongs to the writer.
//
// Only a regular file, or nothing, is replaced. A target that is a symbolic link is refused unless the options
// ask for it to be followed: the link is never replaced, so a link a user made on purpose is not silently
// turned into a plain file. A folder, a device or a pipe in the target's place is refused as well.
//
// Failures keep the system error code (platform/SystemError.h), a text that names the file and the system's
// reason, and the path the failure is about: the file, or its folder when the folder refused the temporary.
namespace kx::platform {

struct AtomicFileOptions {
    // The mode of a file that does not exist yet, set exactly (the umask does not trim it). Nothing: 0666
    // less the umask. A replaced file always keeps its own bits.
    std::optional<mode_t> newFileMode;
    // The temporary is <name>.tmp instead of a unique name. Only for a caller that holds a lock keeping every
    // other writer of the target out: a temporary left there by a writer that died is then removed and made
    // anew (never written through), so leftovers do not pile up.
    bool fixedTemporaryName = false;
    // A target that is a symbolic link (or a chain of them) is followed: the file it leads to is replaced, with
    // the temporary in that file's own folder, and the link stays as it is. A link pointing nowhere makes the
    // file where it points. A link in a folder that anyone may write in and that keeps its entries to their
    // owners (the sticky bit, as /tmp has) is followed only when the writer or the folder's owner made it, so
    // that a link planted there by someone else cannot lead a write elsewhere. Without this, a link is refused.
    bool followLinks = false;
    // A target whose permission bits do not let the writer write it is refused with "access denied" and left
    // as it is: the owner's bits count for its owner, the group's for a member of its group, the others' for
    // everyone else. The superuser, whom the system lets write anything, is judged by the same bits, so a file
    // made read-only stays so whoever replaces it. Without this, a replaced file's bits are only passed on.
    bool refuseWriteProtected = false;
};

// The outcome of a one-shot replacement.
struct AtomicFileResult {
    uint32_t error = 0;    // 0 when the file was replaced, else the system error code
    std::string errorText; // names the file and the system's reason
    std::string errorPath; // what the failure is about: the file, or its folder when that refused
    bool Ok() const { return error == 0; }
};

// A pending replacement of one file: Begin, write the contents (through Write or straight to Descriptor(),
// for a writer with its own buffered stream), then Commit. Destroyed or abandoned without a successful
// Commit, it removes its temporary and leaves the target as it was.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { Abandon(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Checks the target and makes the temporary beside it. A replacement still pending is abandoned first.
    bool Begin(const std::string& path, const AtomicFileOptions& options = {});
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // The temporary's descriptor, open for reading and writing and positioned where the writes so far ended;
    // -1 when nothing is pending. Bytes written to it directly count as written; a writer that fails on it
    // calls Abandon. A writer that reads back what it wrote (or a duplicate of the descriptor) reads here.
    int Descriptor() const { return fd_; }
    // Writes all the bytes (interrupted writes are carried on). A failed write abandons the replacement
    // at once: the temporary is removed and Commit refuses.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

    // Gives the temporary its permission bits, syncs and closes it, renames it over the target and syncs
    // the folder. On false the target is as it was and the temporary is gone. Either way nothing is pending
    // afterwards.
    bool Commit();
    // Removes the temporary; the target is not touched. Nothing happens when nothing is pending.
    void Abandon();

    // The most recent failure: the system error code and a text naming the file.
    uint32_t LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    // What the most recent failure is about: the path given to Begin, or the folder the temporary goes in
    // (the target's own, or that of the file a followed link leads to) when that folder refused it.
    const std::string& LastErrorPath() const { return lastErrorPath_; }

    // Replaces the file at path with exactly these bytes.
    static AtomicFileResult WriteFile(const std::string& path, std::string_view bytes,
                                      const AtomicFileOptions& options = {});

private:
    bool Fail(uint32_t code, const std::string& what);
    bool FailErrno(int error, const std::string& what);
    // A failure of the folder the temporary goes in: the text and the error path name the folder.
    bool FailInFolder(int error, const std::string& what);
    // Follows the symbolic link at targetName_ in folderFd_ (made by linkOwner) to the entry it names, moving
    // folderFd_, folder_ and targetName_ there. False with the failure recorded.
    bool FollowLink(uid_t linkOwner);

    std::string path_;
    std::string folder_;        // the folder of the file replaced, as a path for messages
    std::string targetName_;    // the target's name inside its folder
    std::string temporaryName_; // set while a temporary of ours exists
    int folderFd_ = -1;
    int fd_ = -1;
    std::optional<mode_t> mode_; // given by Commit; nothing: left as created (0666 less the umask)
    bool failed_ = false;
    uint32_t lastError_ = 0;
    std::string lastErrorText_;
    std::string lastErrorPath_;
};

} // namespace kx::platform

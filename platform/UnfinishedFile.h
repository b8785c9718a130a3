// A file (a recording, a download, the album's copy of a video) written
// under a name that says it is not finished, "<name>.part" beside the name
// it gets when it ends, so that a run cut short (killed, its display lost)
// never leaves behind a file that looks whole, and the album and the
// documents folder never show one.
//
// While the object lives it holds an advisory lock on the unfinished file;
// removeLeftBehind, run at the program's start, removes only the unfinished
// files no running program holds (a second running copy of the program
// keeps what it writes).
//
// Any thread; one object is used by one thread at a time.
#pragma once

#include <string>

namespace platform {

class UnfinishedFile {
public:
    // Makes the unfinished file, empty and private, and locks it. held() is
    // false when it cannot be made or another writer holds it.
    explicit UnfinishedFile(std::string finalPath);
    // A file neither finished nor kept as partial is removed.
    ~UnfinishedFile();
    UnfinishedFile(const UnfinishedFile &) = delete;
    UnfinishedFile &operator=(const UnfinishedFile &) = delete;

    bool held() const { return fd_ >= 0; }
    // Where the writer writes (it may open the file again by this name).
    const std::string &path() const { return path_; }
    const std::string &finalPath() const { return finalPath_; }

    // The writer closed a whole file: it gets its final name (replacing a
    // file of that name). False when that rename failed: the file is then
    // named partial as finishPartial names it (it stays unfinished only
    // when that fails too).
    bool finish();
    // The writer closed a file that holds part of what it was for: it is
    // named partial (partialPath). True too when finish() named it so;
    // false when the rename failed.
    bool finishPartial();
    // Nothing worth keeping was written: the file goes.
    void discard();

    // "<finalPath>.part".
    static std::string unfinishedPath(const std::string &finalPath);
    // "<base>-partial<.ext>" for "<base><.ext>".
    static std::string partialPath(const std::string &finalPath);
    // Removes the unfinished files directly in the folder that no running
    // program holds; returns how many went.
    static int removeLeftBehind(const std::string &folder);

private:
    bool renameTo(const std::string &target);
    void release();

    const std::string finalPath_;
    const std::string path_;
    int fd_ = -1;
    bool keptPartial_ = false; // finish() could not name it whole
};

} // namespace platform

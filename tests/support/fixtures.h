// Small fixtures shared by the suites: temporary card trees and recording fake programs.
#ifndef CAROUSEL_TEST_FIXTURES_H
#define CAROUSEL_TEST_FIXTURES_H

#include <string>

namespace fixtures {

// A fresh empty directory under TMPDIR (or /tmp), removed with everything in it on
// destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path() joined with a relative name.
    std::string operator/(const std::string &relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Creates the parent directories of path as needed, then the file with the given bytes.
void writeFile(const std::string &path, const std::string &bytes, int mode = 0644);

// Creates a directory and its parents.
void makeDirs(const std::string &path);

// Reads a whole file; empty if missing.
std::string readFile(const std::string &path);

// Installs a recording fake program at path: when run it appends its argument 0, its
// argument count and its working directory, one per line, to path + ".log".
void writeRecordingProgram(const std::string &path);

// What the recording fake program at path has logged so far.
std::string recordOf(const std::string &path);

// A size as the card check says it: whole megabytes or kilobytes where it is one.
std::string byteAmount(long bytes);

}  // namespace fixtures

#endif

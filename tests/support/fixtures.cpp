// Small fixtures shared by the suites.
#include "support/fixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixtures {

TempDir::TempDir()
{
    const char *base = getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one; mkdtemp replaces the XXXXXX in place, writing
    // into the string's own buffer.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/carousel-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overloads and increment(ignored) keep the destructor from throwing partway
    // through the cleanup.
    std::error_code ignored;
    // Restore permissions a test may have taken away so that removal can descend.
    std::filesystem::recursive_directory_iterator it(
        path_, std::filesystem::directory_options::skip_permission_denied, ignored);
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinks are skipped because chmod follows them and would change their targets, which
        // may lie outside the tree.
        if (!it->is_symlink(ignored))
            chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ignored);
}

void makeDirs(const std::string &path)
{
    std::filesystem::create_directories(path);
}

void writeFile(const std::string &path, const std::string &bytes, int mode)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    // Applied after the file is closed, so the requested mode holds whatever the umask took away
    // at creation.
    chmod(path.c_str(), mode);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // If the file is missing, nothing is copied and the result stays empty.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeRecordingProgram(const std::string &path)
{
    const char *binaryDir = getenv("CAROUSEL_TEST_BINARY_DIR");
    if (binaryDir == nullptr)
        throw std::runtime_error("CAROUSEL_TEST_BINARY_DIR is not set");
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::filesystem::copy_file(std::string(binaryDir) + "/tests/carousel_recorder", path,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(path.c_str(), 0755);
}

std::string recordOf(const std::string &path)
{
    return readFile(path + ".log");
}

std::string byteAmount(long bytes)
{
    // Whole megabytes are tried first: 2097152 gives "2 MB", 3072 gives "3 KB", 1536 gives "1536
    // bytes", and 0 gives "0 MB".
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MB";
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace fixtures

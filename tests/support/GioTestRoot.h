#pragma once
// The folder a program of GIO tests works in: ctest names it, with the XDG
// folders below it, before the program starts, since GIO reads them once
// per process. Empty when the program was not started by ctest.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace giotest {

inline std::filesystem::path testRoot() {
    const char* root = std::getenv("FRELT_GIO_TEST_ROOT");
    return root ? std::filesystem::path(root) : std::filesystem::path();
}

// Writes `contents` to `file`, making its folders.
inline void write(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

}  // namespace giotest

#include "platform/foundation/LinkingTables.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Memory.h"

using platform::memory::linking::pagesToRelease;
using platform::memory::linking::Range;
using platform::memory::linking::releaseUnchangedPages;

namespace {

ElfW(Phdr) segment(ElfW(Word) type, ElfW(Addr) at, ElfW(Xword) size, ElfW(Word) flags = PF_R) {
    ElfW(Phdr) header{};
    header.p_type = type;
    header.p_flags = flags;
    header.p_offset = at;
    header.p_vaddr = at;
    header.p_filesz = size;
    header.p_memsz = size;
    return header;
}

// The file-backed part of this process's resident memory, in bytes.
long long residentFileBytes() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    long long value = 0, rss = -1, anonymous = -1, shared = 0;
    rollup.ignore(1024, '\n');  // the line naming the whole address space
    while (rollup >> key >> value) {
        if (key == "Rss:") rss = value;
        if (key == "Anonymous:") anonymous = value;
        if (key == "Shmem:") shared = value;
        rollup.ignore(64, '\n');
    }
    return rss < 0 || anonymous < 0 ? -1 : (rss - anonymous - shared) * 1024;
}

struct Shape {
    virtual ~Shape() = default;
    virtual int corners() const = 0;
};
struct Square : Shape {
    int corners() const override { return 4; }
};

}  // namespace

// A library laid out as the linkers lay them out: its tables in its first,
// read-only segment, then its code, then its writable data. Only whole pages
// of tables in read-only data go, never its first page (its headers), its
// unwinding tables, nor anything in its code or writable data, whatever the
// section headers claim lies there.
TEST(LinkingTablesTest, OnlyWholePagesOfTablesInReadOnlyDataAreReleased) {
    constexpr std::uintptr_t base = 0x7f0000000000;
    const std::vector<ElfW(Phdr)> segments{
        segment(PT_PHDR, 0x40, 0x230),
        segment(PT_LOAD, 0, 0x10000),
        segment(PT_NOTE, 0x300, 0x40),
        segment(PT_GNU_EH_FRAME, 0xE000, 0x800),
        segment(PT_LOAD, 0x10000, 0x10000, PF_R | PF_X),
        segment(PT_LOAD, 0x20000, 0x3000, PF_R | PF_W),
        segment(PT_GNU_RELRO, 0x20000, 0x1000),
        segment(PT_DYNAMIC, 0x21000, 0x200, PF_R | PF_W),
    };
    const std::vector<Range> tables{
        {base + 0x3000, base + 0x6010},   // .dynstr
        {base + 0x400, base + 0x3000},    // .dynsym, sharing the headers' page
        {base + 0x6020, base + 0x9000},   // .rela.dyn, after its alignment
        {base + 0xD000, base + 0xF000},   // around the unwinding tables
        {base + 0x11000, base + 0x13000}, // in the code
        {base + 0x20000, base + 0x22000}, // in the writable data
        {base + 0x30000, base + 0x32000}, // outside the object
    };
    const std::vector<Range> expected{{base + 0x1000, base + 0x9000}, {base + 0xD000, base + 0xE000}};
    EXPECT_EQ(pagesToRelease(base, segments, tables, 0x1000), expected);
}

// Released in this process: its libraries' tables are no longer mapped, and
// everything that reads the linker's work still works: calls into the
// libraries, virtual calls, exceptions, a symbol looked up by name.
TEST(LinkingTablesTest, TheProcessRunsOnAfterItsTablesAreReleased) {
    const long long before = residentFileBytes();
    if (before < 0) GTEST_SKIP() << "the resident memory is not reported here (/proc/self/smaps_rollup)";
    const std::size_t released = platform::memory::releaseLinkingTables();
    const long long after = residentFileBytes();
    EXPECT_GT(released, std::size_t{64} * 1024);
    EXPECT_LT(after, before - 64 * 1024) << "the tables are still mapped";

    std::unique_ptr<Shape> shape = std::make_unique<Square>();
    EXPECT_EQ(shape->corners(), 4);
    std::function<std::size_t(const char*)> length = [](const char* text) { return std::strlen(text); };
    EXPECT_EQ(length("tables"), 6u);
    EXPECT_THROW(throw std::runtime_error("after the release"), std::runtime_error);
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "_ZSt9terminatev"), reinterpret_cast<void*>(&std::terminate));
    // Released again, where the look-up above mapped some of them back.
    EXPECT_EQ(platform::memory::releaseLinkingTables(), released);
}

// A page the process wrote to in a private mapping of a file holds its only
// copy of what was written: it stays, whatever range it lies in. The pages
// around it, the file's own, are unmapped and read back from the file.
TEST(LinkingTablesTest, APageTheProcessChangedIsNeverReleased) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    char path[] = "/tmp/frelt-linking-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    const std::string contents(3 * page, 'f');
    ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    auto* mapped = static_cast<char*>(::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    EXPECT_EQ(mapped[0], 'f');      // the file's own page, mapped
    mapped[page] = 'w';             // a private copy
    EXPECT_EQ(mapped[2 * page], 'f');
    ASSERT_EQ(::mprotect(mapped, 3 * page, PROT_READ), 0);

    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    EXPECT_EQ(releaseUnchangedPages({begin, begin + 3 * page}, page), 2 * page);
    EXPECT_EQ(mapped[page], 'w') << "the written page was thrown away";
    EXPECT_EQ(mapped[0], 'f');
    EXPECT_EQ(mapped[2 * page], 'f');
    ::munmap(mapped, 3 * page);
}

namespace {

// The resident bytes of the code of the loaded library whose file name
// starts with `library`; -1 when it is not mapped.
long long residentCodeOf(const std::string& library) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inCode = false, found = false;
    long long bytes = 0;
    while (std::getline(smaps, line)) {
        char permissions[5] = {};
        char path[512] = {};
        if (std::sscanf(line.c_str(), "%*x-%*x %4s %*x %*s %*u %511s", permissions, path) >= 1 &&
            line.find(':') > line.find(' ')) {
            const std::string name = path, file = name.substr(name.rfind('/') + 1);
            inCode = permissions[2] == 'x' && file.rfind(library, 0) == 0;
            found = found || inCode;
        } else if (inCode && line.rfind("Rss:", 0) == 0) {
            bytes += std::stoll(line.substr(4)) * 1024;
        }
    }
    return found ? bytes : -1;
}

// zlib, loaded for its checksum: a library whose code runs at a call.
struct Zlib {
    using Checksum = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);
    void* handle = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    Checksum crc32 = handle ? reinterpret_cast<Checksum>(::dlsym(handle, "crc32")) : nullptr;
    ~Zlib() {
        if (handle) ::dlclose(handle);
    }
};

}  // namespace

// The code of a library the process runs now and then is unmapped; it runs
// as before afterwards, mapped again from the file. Libraries not named keep
// theirs.
TEST(LinkingTablesTest, TheCodeOfANamedLibraryIsReleasedAndRunsAgain) {
    const Zlib zlib;
    if (!zlib.crc32) GTEST_SKIP() << "no zlib to load here";
    const auto crc32 = zlib.crc32;
    const std::string text(4096, 'z');
    const auto bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned long checksum = crc32(0, bytes, static_cast<unsigned>(text.size()));
    const long long before = residentCodeOf("libz.so");
    if (before < 0) GTEST_SKIP() << "the library's mappings are not reported here (/proc/self/smaps)";
    ASSERT_GT(before, 0);

    static constexpr std::string_view nothing[] = {"libnothing-by-this-name.so"};
    EXPECT_EQ(platform::memory::releaseCodeOf(nothing), 0u);
    EXPECT_EQ(residentCodeOf("libz.so"), before);

    static constexpr std::string_view named[] = {"libnothing-by-this-name.so", "libz.so"};
    EXPECT_GE(platform::memory::releaseCodeOf(named), static_cast<std::size_t>(before));
    // All but the part of a page its code may end in.
    EXPECT_LE(residentCodeOf("libz.so"), ::sysconf(_SC_PAGESIZE)) << "the code is still mapped";
    EXPECT_EQ(crc32(0, bytes, static_cast<unsigned>(text.size())), checksum);
    EXPECT_GT(residentCodeOf("libz.so"), 0);
}

// Named once, a library's code is unmapped on a worker, and again each time
// freed memory is returned after it ran.
TEST(LinkingTablesTest, AnOccasionalLibrarysCodeIsReleasedWheneverFreedMemoryIsReturned) {
    const Zlib zlib;
    if (!zlib.crc32) GTEST_SKIP() << "no zlib to load here";
    const auto crc32 = zlib.crc32;
    const unsigned char byte = 'z';
    const unsigned long checksum = crc32(0, &byte, 1);
    if (residentCodeOf("libz.so") < 0)
        GTEST_SKIP() << "the library's mappings are not reported here (/proc/self/smaps)";
    const long long page = ::sysconf(_SC_PAGESIZE);
    const auto releasedSoon = [&] {
        for (int wait = 0; wait < 500; ++wait) {
            if (residentCodeOf("libz.so") <= page) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };

    platform::memory::releaseCodeWhenIdle({"libz.so"});
    EXPECT_TRUE(releasedSoon()) << "the code was not released once named";
    EXPECT_EQ(crc32(0, &byte, 1), checksum);
    ASSERT_GT(residentCodeOf("libz.so"), 0);
    platform::memory::returnFreedMemory();
    EXPECT_TRUE(releasedSoon()) << "the code was not released with the freed memory";
    platform::memory::releaseCodeWhenIdle({});
    EXPECT_EQ(crc32(0, &byte, 1), checksum);
    platform::memory::returnFreedMemory();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(residentCodeOf("libz.so"), page) << "released though no longer named";
}

// A library whose version block has no translation table and whose string
// table lacks "ProductVersion".
#include "CModuleVersion.h"
#include "VersionBlockLayout.h"

// Each key and value ends in its own NUL, and an empty string ends the list; sizeof also counts
// the literal's implicit final NUL.
#define ENTRIES                                                                                              \
    "\\StringFileInfo\\040904E4\\CompanyName\0"                                                              \
    "Module Company\0"                                                                                       \
    "\\StringFileInfo\\040904E4\\FileVersion\0"                                                              \
    "2.5.0.7\0"                                                                                              \
    "\0"

namespace {

using Block = TarvikVersionBlock<sizeof(ENTRIES)>;

// The block's size is fixed by sizeof(ENTRIES), and its second field records the size of the whole
// block.
TARVIK_VERSION_BLOCK_ATTRIBUTES
const Block moduleVersionBlock = {
    TARVIK_VERSION_MAGIC,
    sizeof(Block),
    {0xFEEF04BDu, 0x00010000u, 0x00020005u, 0x00000007u, 0x00020005u, 0x00000007u, 0x3Fu, 0u, 0u, 2u, 0u, 0u,
     0u},
    ENTRIES,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t DllGetVersion(DLLVERSIONINFO* info)
{
    // Returns -1 and writes nothing if the caller's size field is wrong or dwMajorVersion is not 0
    // on entry.
    if (info->cbSize != sizeof(DLLVERSIONINFO) || info->dwMajorVersion != 0)
        return -1;
    info->dwMajorVersion = 2;
    info->dwMinorVersion = 5;
    info->dwBuildNumber = 7;
    info->dwPlatformID = 1;
    return 0;
}

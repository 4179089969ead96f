#pragma once

#include <cstddef>
#include <cstdint>

// Version block embedded in the ELF section ".tarvik_version" of a module,
// in the module's native byte order:
//
//   char     magic[8]    "TVKVERS1"
//   uint32_t size        bytes of the whole block
//   uint32_t fixed[13]   VS_FIXEDFILEINFO words
//   char     entries[]   pairs "query path\0value\0", ended by an empty path:
//       "\VarFileInfo\Translation"        "LLLLCCCC" (hex language and code
//                                         page; more pairs blank-separated)
//       "\StringFileInfo\LLLLCCCC\<key>"  the string value of key
//
// The string literal of the entries is best written as one literal per
// item, each ending in "\0", so no escape runs into the next item's text.

#define TARVIK_VERSION_SECTION ".tarvik_version"

// Keeps the block in the section even when nothing refers to it.
#define TARVIK_VERSION_BLOCK_ATTRIBUTES                                                                      \
    __attribute__((used, retain, section(TARVIK_VERSION_SECTION), aligned(4)))

#define TARVIK_VERSION_MAGIC                                                                                 \
    {                                                                                                        \
        'T', 'V', 'K', 'V', 'E', 'R', 'S', '1'                                                               \
    }

template <std::size_t EntriesSize>
struct TarvikVersionBlock {
    char magic[8];
    std::uint32_t size;
    std::uint32_t fixed[13];
    char entries[EntriesSize];
};

inline constexpr std::size_t kTarvikVersionHeaderSize = 8 + 4 + 13 * 4;
